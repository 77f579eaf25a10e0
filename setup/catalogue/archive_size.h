// Archive sizes: the total uncompressed size of each archive's members, read from the
// archive's directory, and the disk space a selection needs.
//
// Sizes and totals are 64-bit: a medium's archives may well pass 2 GB together, and a
// 32-bit total that wraps makes the free-space check pass on a disk that is too small.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vlm {

class TArchiveList;
class TSysTree;

// Reads the member list of an archive (the ZIP reader's directory).
class TArchiveMeasure {
 public:
  virtual ~TArchiveMeasure() = default;
  // True when a file of that name exists; a name without a directory is looked up in the
  // current directory (the source directory).
  virtual bool Exists(const std::string& archive_name) = 0;
  // The uncompressed size of every member as the archive's directory records it. Raises
  // the reader's error for an archive that is not a valid ZIP file.
  virtual std::vector<uint64_t> MemberSizes(const std::string& archive_name) = 0;
};

struct TArcSize {
  std::string Name;  // as added, untrimmed
  int64_t Size = 0;  // bytes
};

class TArchiveSize {
 public:
  TArchiveSize() = default;
  ~TArchiveSize() { Clear(); }
  TArchiveSize(const TArchiveSize&) = delete;
  TArchiveSize& operator=(const TArchiveSize&) = delete;

  int Count() const { return static_cast<int>(sizes_.size()); }
  TArcSize* Items(int index) const { return sizes_.at(index).get(); }

  // Appends an entry of size 0 unless one of that name exists.
  void AddName(const std::string& name);
  // Measures every entry; a missing file has size 0. An error of the reader passes to the
  // caller, with the sizes measured so far stored.
  void ReadSizes(TArchiveMeasure& measure);
  // The same with the ZIP reader (zip_measure.h).
  void ReadSizes();
  // The sum of the sizes of the list's archives; an archive without an entry adds nothing.
  int64_t TotalFor(const TArchiveList& archives) const;
  void Clear();

 private:
  TArcSize* Find(const std::string& name) const;
  std::vector<std::unique_ptr<TArcSize>> sizes_;
};

// Kilobytes needed for `bytes` of archives: 10% added for the file system, divided by 1024,
// rounded to the nearest integer with halves to even.
int64_t RequiredKilobytes(int64_t bytes);

// The kilobytes needed by the archives of the selected subsystems of `catalogue`.
int64_t RequiredKilobytes(const TSysTree& catalogue, const TArchiveSize& sizes);

}  // namespace vlm
