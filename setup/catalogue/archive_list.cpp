// The archive list of a tree.
#include "setup/catalogue/archive_list.h"

#include "setup/catalogue/sys_tree.h"
#include "setup/startup/text.h"

namespace vlm {

// Groups the subsystems of a tree by the archive they name. CollectArchives walks the tree and
// feeds each name to AddArchive, which finds or creates the entry and appends the subsystem's
// record. The list owns its entries but only points to records inside the tree's nodes, so those
// nodes must outlive any use of the records.
bool SameArchiveName(std::string_view a, std::string_view b) {
  return SameTextAZ(TrimView(a), TrimView(b));
}

TArchive* TArchiveList::ArchiveAt(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return archives_[index].get();
}

void TArchiveList::AddArchive(const std::string& name, TSubsystemInfo* info) {
  TArchive* archive = nullptr;
  for (const auto& entry : archives_) {
    if (SameArchiveName(entry->Name, name)) {
      archive = entry.get();
      break;
    }
  }
  if (archive == nullptr) {
    archives_.push_back(std::make_unique<TArchive>(name));
    archive = archives_.back().get();
  }
  archive->Add(info);
}

void TArchiveList::RemoveDuplicates() {
  // Going from the end, an erase at i moves only entries already checked, and the earliest entry
  // of a name survives.
  for (int i = Count() - 1; i >= 1; --i) {
    for (int j = 0; j < i; ++j) {
      if (SameArchiveName(archives_[j]->Name, archives_[i]->Name)) {
        archives_.erase(archives_.begin() + i);
        break;
      }
    }
  }
}

void TArchiveList::Clear() {
  while (!archives_.empty()) archives_.pop_back();
}

void TSysTree::CollectArchives(TArchiveList& list, int value) const {
  const bool wanted = value != 0;
  ForEachPreOrder([&](TSysNode& node) {
    if (node.Info.Selected != wanted) return;  // its children are still visited
    // One subsystem may name several archives separated by commas; its record is then added to
    // each of them.
    for (std::string_view piece : SplitList(node.Info.Archive, ',')) {
      list.AddArchive(Trim(piece), &node.Info);
    }
  });
}

}  // namespace vlm
