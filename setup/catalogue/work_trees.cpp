// Making, comparing, merging and restricting the work trees derived from the catalogue.
#include <algorithm>

#include "platform/name_case.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/startup/text.h"

namespace vlm {

namespace {

std::unique_ptr<TSysNode> CopyOf(const TSysNode& node) {
  auto copy = std::make_unique<TSysNode>();
  CopyValues(copy->Info, node.Info);
  return copy;
}

// The first child of `parent` with `number`; the search stays among the children.
TSysNode* ChildWithNumber(const TCustomSysNode& parent, int32_t number) {
  for (int i = 0; i < parent.Count(); ++i) {
    if (parent.Items(i)->Info.Number == number) return parent.Items(i);
  }
  return nullptr;
}

void CopySelectedChildren(const TCustomSysNode& from, TCustomSysNode& to) {
  for (int i = 0; i < from.Count(); ++i) {
    const TSysNode& child = *from.Items(i);
    if (!child.Info.Selected || child.Info.ViewOnly) continue;
    TSysNode* copy = to.AddNode(CopyOf(child));
    CopySelectedChildren(child, *copy);
  }
}

void CopyUnselected(const TCustomSysNode& from, TSysTree& dest) {
  for (int i = 0; i < from.Count(); ++i) {
    const TSysNode& child = *from.Items(i);
    if (child.Info.Selected) {
      CopyUnselected(child, dest);
      continue;
    }
    std::unique_ptr<TSysNode> copy = CopyOf(child);
    copy->Info.Selected = false;
    TSysNode* added = dest.AddNode(std::move(copy));
    child.CopyChildrenTo(*added);
  }
}

void Merge(const TSysNode& src, TCustomSysNode& dest_parent) {
  try {
    TSysNode* target = ChildWithNumber(dest_parent, src.Info.Number);
    if (target != nullptr) {
      if (!src.Info.Selected) target->Info.Selected = false;
    } else {
      std::unique_ptr<TSysNode> copy = CopyOf(src);
      copy->Info.Selected = src.Info.Selected;
      target = dest_parent.AddNode(std::move(copy));
    }
    for (int i = 0; i < src.Count(); ++i) Merge(*src.Items(i), *target);
  } catch (const std::exception&) {
    // the rest of this subtree is skipped; its siblings still merge
  }
}

void KeepCommon(TSysNode& node, const TCustomSysNode* other_parent) {
  const TSysNode* match = nullptr;
  if (other_parent != nullptr && other_parent->Count() > 0) {
    match = ChildWithNumber(*other_parent, node.Info.Number);
  }
  if (match == nullptr) node.Info.Selected = false;
  for (int i = 0; i < node.Count(); ++i) KeepCommon(*node.Items(i), match);
}

void AppendDependents(const TSysNode& node, std::vector<std::string>& numbers) {
  for (std::string_view piece : SplitList(node.Info.DependedBy, ',')) {
    std::string number = Trim(piece);
    if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) {
      numbers.push_back(std::move(number));
    }
  }
  for (int i = 0; i < node.Count(); ++i) AppendDependents(*node.Items(i), numbers);
}

std::string JoinPresent(TSysTree& tree, const std::string& list) {
  std::string kept;
  for (int32_t number : ParseNumberList(list)) {
    if (tree.FindNode(number) == nullptr) continue;
    if (!kept.empty()) kept += ',';
    kept += std::to_string(number);
  }
  return kept;
}

}  // namespace

void TSysTree::CopySelected(TSysTree& dest) const {
  dest.Clear();
  CopySelectedChildren(*this, dest);
}

void TSysTree::CopyUnselectedTo(TSysTree& dest) const { CopyUnselected(*this, dest); }

void TSysTree::MergeInto(TSysTree& dest) const {
  for (int i = 0; i < Count(); ++i) Merge(*Items(i), dest);
}

bool TSysTree::KeepCommonWith(const TSysTree* other) {
  if (other == nullptr) return false;
  try {
    for (int i = 0; i < Count(); ++i) KeepCommon(*Items(i), other);
    RecomputeFullySelected();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::string TSysTree::DependentsText() const {
  std::vector<std::string> numbers;
  for (int i = 0; i < Count(); ++i) AppendDependents(*Items(i), numbers);
  std::string text;
  for (const std::string& number : numbers) {
    if (!text.empty()) text += ',';
    text += number;
  }
  return text;
}

void TSysTree::RestrictDependencies() {
  for (TSysNode* node : AllNodes) {
    node->Info.Depend = JoinPresent(*this, node->Info.Depend);
    node->Info.DependedBy = JoinPresent(*this, node->Info.DependedBy);
  }
}

void TSysTree::DeselectNotInstalled(const std::vector<std::string>& names) {
  auto installed = [&](const TSysNode& node) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      return platform::EqualNames(name, node.Info.ShortName);
    });
  };
  std::vector<TSysNode*> was_selected;
  for (TSysNode* node : AllNodes) {
    if (!node->Info.ViewOnly && node->Info.Selected) was_selected.push_back(node);
  }
  for (size_t i = 0; i < AllNodes.size(); ++i) {
    TSysNode& node = *AllNodes[i];
    if (node.Info.ViewOnly || !node.Info.Selected) continue;
    if (!installed(node)) node.Deselect();
  }
  // Deselecting a subsystem deselects those that depend on it; one recorded as installed
  // stays installed all the same (the library of what it depends on may have failed, and
  // the run went on without it), and is shown, changed and removed as such: otherwise its
  // library never removed what it had made.
  bool reselected = false;
  for (TSysNode* node : was_selected) {
    if (node->Info.Selected || !installed(*node)) continue;
    node->Info.Selected = true;
    if (node->Info.ViewParent > 0) {
      if (TSysNode* group = FindNode(node->Info.ViewParent)) group->Info.Selected = true;
    }
    reselected = true;
  }
  if (reselected) RecomputeFullySelected();
}

TSysNode* TSysNode::CopyWithAncestors(TSysTree& destTree) const {
  std::vector<const TSysNode*> path;
  for (const TSysNode* node = this; node != nullptr; node = node->ParentNode()) {
    path.push_back(node);
  }
  // Built from the top down, so that each copy is registered in destTree as it is added.
  TCustomSysNode* hang_under = &destTree;
  TSysNode* copy = nullptr;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    copy = hang_under->AddNode(CopyOf(**it));
    hang_under = copy;
  }
  CopyChildrenTo(*copy);
  return copy;
}

}  // namespace vlm
