// Listing a directory by wildcard pattern: FindFirst / FindNext.
//
// Entries come sorted by name without regard to case, with "." and ".." first in every
// directory but a drive's root, as Windows lists them. A symbolic link or junction is listed
// with kAttrReparsePoint (and kAttrDirectory when it leads to a directory, as Windows lists
// it): whoever walks a tree to delete it takes such an entry as a leaf, removes the link
// itself (DeleteFile) and never descends through it, so that the target stays whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/attributes.h"

namespace vlm::platform {

struct FindData {
  std::string name;        // UTF-8
  uint32_t attributes = 0;
  int64_t size = 0;
  uint32_t dos_time = 0;   // modification time, DOS date and time
};

// Every file and directory, whatever its attributes.
inline constexpr uint32_t kAttrAnyFile = kAttrReadOnly | kAttrHidden | kAttrSystem |
                                         kAttrDirectory | kAttrArchive;

// True for an entry to descend into: a directory that is no link.
inline bool IsRealDirectory(const FindData& data) {
  return (data.attributes & kAttrDirectory) && !(data.attributes & kAttrReparsePoint);
}

// The bytes of the files in `directory` and in every folder under it, found without the
// attributes a listing reads: for a size shown to people, such as an installation's. Links
// and junctions are neither followed nor counted (one may lead back up the tree); a folder
// that cannot be listed counts nothing.
int64_t TreeBytes(const std::string& directory);

// Puts a folder's entries in the order Windows lists them: "." and ".." first, then by name
// without regard to case (UpperName), names that fold alike by their bytes.
void SortListing(std::vector<FindData>& entries);

class FileFinder {
 public:
  // Lists the directory of `pattern` ("C:\DIR\*.TXT") and yields the first match. Entries
  // with hidden, system or directory attributes are matched only when `include` holds those
  // bits; others always. False with last error kFileNotFound when nothing matches.
  bool First(const std::string& pattern, uint32_t include, FindData* data);
  bool Next(FindData* data);

 private:
  std::vector<FindData> entries_;
  size_t next_ = 0;
};

}  // namespace vlm::platform
