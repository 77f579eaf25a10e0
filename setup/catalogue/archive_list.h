// The distinct archives of a subsystem tree, each with the subsystems that use it.
//
// Archive names are compared trimmed and with a-z upper-cased, so "base.zip" and
// "BASE.ZIP " are one archive.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "setup/catalogue/subsystem_info.h"

namespace vlm {

bool SameArchiveName(std::string_view a, std::string_view b);

class TArchive {
 public:
  explicit TArchive(std::string name) : Name(std::move(name)) {}

  std::string Name;  // as written in "Archive", trimmed

  // The records of the subsystems that use the archive, in the order met; not owned.
  int Count() const { return static_cast<int>(subsystems_.size()); }
  TSubsystemInfo* Items(int index) const { return subsystems_.at(index); }
  void Add(TSubsystemInfo* info) { subsystems_.push_back(info); }

 private:
  std::vector<TSubsystemInfo*> subsystems_;
};

class TArchiveList {
 public:
  TArchiveList() = default;
  ~TArchiveList() { Clear(); }
  TArchiveList(const TArchiveList&) = delete;
  TArchiveList& operator=(const TArchiveList&) = delete;

  int Count() const { return static_cast<int>(archives_.size()); }
  // None for an index outside the list.
  TArchive* ArchiveAt(int index) const;
  // Appends `info` to the archive of that name, adding the archive when it is new; a
  // subsystem already listed is listed again.
  void AddArchive(const std::string& name, TSubsystemInfo* info);
  // Drops, last first, every entry whose name an earlier entry already has.
  void RemoveDuplicates();
  void Clear();

 private:
  std::vector<std::unique_ptr<TArchive>> archives_;
};

}  // namespace vlm
