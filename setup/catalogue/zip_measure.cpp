// Archive sizes read through the ZIP reader.
#include "setup/catalogue/zip_measure.h"

#include "platform/files.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/unzip/unzip.h"

namespace vlm {

TZipArchiveMeasure::TZipArchiveMeasure() : reader_(std::make_unique<unzip::TUnZip>()) {}

// Defined here, where TUnZip is a complete type: the header only forward-declares it, and
// unique_ptr needs the full type to delete the reader.
TZipArchiveMeasure::~TZipArchiveMeasure() = default;

bool TZipArchiveMeasure::Exists(const std::string& archive_name) {
  return platform::FileExists(archive_name);
}

std::vector<uint64_t> TZipArchiveMeasure::MemberSizes(const std::string& archive_name) {
  // The reader is reused between calls, so the name is set before the directory is read.
  reader_->SetZipName(archive_name);
  reader_->ReadDirectory();
  std::vector<uint64_t> sizes;
  // One size per directory entry, in the reader's order; an archive with no entries gives an empty
  // vector.
  for (int i = 0; i < reader_->EntryCount(); ++i) {
    sizes.push_back(reader_->EntryUncompressedSize(i));
  }
  return sizes;
}

void TArchiveSize::ReadSizes() {
  TZipArchiveMeasure measure;
  ReadSizes(measure);
}

void TSysTree::ComputeArchiveSizes(TArchiveSize& sizes) const {
  TZipArchiveMeasure measure;
  ComputeArchiveSizes(sizes, measure);
}

}  // namespace vlm
