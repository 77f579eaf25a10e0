// Measuring archives with the installer's ZIP reader: the sizes come from the archive's
// directory only, no member is decompressed.
#pragma once

#include <memory>

#include "setup/catalogue/archive_size.h"

namespace vlm {

namespace unzip {
class TUnZip;
}

// One reader for every archive of a measurement. Names are paths of the machine (a name
// without a directory is looked up in the current directory) or host paths.
class TZipArchiveMeasure : public TArchiveMeasure {
 public:
  TZipArchiveMeasure();
  ~TZipArchiveMeasure() override;

  bool Exists(const std::string& archive_name) override;
  // Raises the reader's error for a file that is not a valid ZIP archive.
  std::vector<uint64_t> MemberSizes(const std::string& archive_name) override;

 private:
  std::unique_ptr<unzip::TUnZip> reader_;
};

}  // namespace vlm
