// The lists the worker reads out of a work tree: names, links and file names of the
// subsystems still to process (Selected clear).
#include "setup/catalogue/sys_tree.h"
#include "setup/startup/text.h"

namespace vlm {

namespace {

// The text without its last `count` characters; empty when it has no more than that.
std::string_view DropLast(std::string_view text, size_t count) {
  return text.size() > count ? text.substr(0, text.size() - count) : std::string_view();
}

void AppendTrimmedPieces(const std::string& list, std::vector<std::string>& out) {
  for (std::string_view piece : SplitList(list, ',')) {
    std::string name = Trim(piece);
    if (!name.empty()) out.push_back(std::move(name));
  }
}

}  // namespace

void TSysTree::CollectUnselectedNames(std::vector<std::string>& names) const {
  ForEachPreOrder([&](const TSysNode& node) {
    if (!node.Info.Selected) names.push_back(node.Info.ShortName);
  });
}

void TSysTree::CollectLinks(std::vector<std::string>& list, int kind) const {
  ForEachPreOrder([&](const TSysNode& node) {
    if (node.Info.Selected) return;
    for (std::string_view piece : SplitList(node.Info.Links, '*')) {
      const bool menu = piece.ends_with(kMenuLinkSuffix);
      if (kind == 0 && menu) list.emplace_back(DropLast(piece, kMenuLinkSuffix.size()));
      if (kind == 1 && !menu) list.emplace_back(DropLast(piece, kDesktopLinkSuffix.size()));
    }
  });
}

void TSysTree::CollectCheckFiles(std::vector<std::string>& list) const {
  ForEachPreOrder([&](const TSysNode& node) {
    if (!node.Info.Selected) AppendTrimmedPieces(node.Info.CheckFiles, list);
  });
}

void TSysTree::CollectReqFiles(std::vector<std::string>& list) const {
  ForEachPreOrder([&](const TSysNode& node) {
    if (!node.Info.Selected) AppendTrimmedPieces(node.Info.ReqFiles, list);
  });
}

}  // namespace vlm
