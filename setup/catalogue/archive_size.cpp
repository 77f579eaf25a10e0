// Measuring archives and the space a selection needs.
#include "setup/catalogue/archive_size.h"

#include <cmath>

#include "setup/catalogue/archive_list.h"
#include "setup/catalogue/sys_tree.h"

namespace vlm {

// Keeps one size per archive name and turns the sizes of the selected archives into kilobytes.
// ComputeArchiveSizes must fill the table before RequiredKilobytes is asked about a tree, since an
// archive with no entry counts as nothing. Names match as in the archive list, ignoring case and
// outer blanks.
TArcSize* TArchiveSize::Find(const std::string& name) const {
  for (const auto& entry : sizes_) {
    if (SameArchiveName(entry->Name, name)) return entry.get();
  }
  return nullptr;
}

void TArchiveSize::AddName(const std::string& name) {
  if (Find(name) != nullptr) return;
  auto entry = std::make_unique<TArcSize>();
  entry->Name = name;
  sizes_.push_back(std::move(entry));
}

void TArchiveSize::ReadSizes(TArchiveMeasure& measure) {
  for (const auto& entry : sizes_) {
    // Reset first, so a missing file or an error of the reader leaves 0 here and not an older
    // size.
    entry->Size = 0;
    if (!measure.Exists(entry->Name)) continue;
    int64_t size = 0;
    for (uint64_t member : measure.MemberSizes(entry->Name)) size += static_cast<int64_t>(member);
    entry->Size = size;
  }
}

int64_t TArchiveSize::TotalFor(const TArchiveList& archives) const {
  int64_t total = 0;
  for (int i = 0; i < archives.Count(); ++i) {
    if (const TArcSize* entry = Find(archives.ArchiveAt(i)->Name)) total += entry->Size;
  }
  return total;
}

void TArchiveSize::Clear() {
  while (!sizes_.empty()) sizes_.pop_back();
}

void TSysTree::ComputeArchiveSizes(TArchiveSize& sizes, TArchiveMeasure& measure) const {
  TArchiveList archives;
  // Unselected and selected subsystems are both collected, so a later change of the selection
  // needs no new measuring.
  CollectArchives(archives, 0);
  CollectArchives(archives, 1);
  archives.RemoveDuplicates();
  for (int i = 0; i < archives.Count(); ++i) sizes.AddName(archives.ArchiveAt(i)->Name);
  sizes.ReadSizes(measure);
}

int64_t RequiredKilobytes(int64_t bytes) {
  // nearbyint rounds halves to even in the default rounding mode.
  return static_cast<int64_t>(std::nearbyint(static_cast<double>(bytes) * 1.1 / 1024.0));
}

int64_t RequiredKilobytes(const TSysTree& catalogue, const TArchiveSize& sizes) {
  TArchiveList selected;
  catalogue.CollectArchives(selected, 1);
  selected.RemoveDuplicates();
  return RequiredKilobytes(sizes.TotalFor(selected));
}

}  // namespace vlm
