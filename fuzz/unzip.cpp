// Fuzzes the archive reader: ReadDirectory, Test and Extract of the input as an archive,
// into a scratch directory, as the installer configures the reader (damaged archives
// rebuilt from their local headers, every member extracted with its directories).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>

#include "setup/unzip/inflate.h"
#include "setup/unzip/legacy_decoders.h"
#include "setup/unzip/unzip.h"

namespace {

std::string Scratch() {
  static std::string dir = [] {
    char pattern[] = "/tmp/vlm-fuzz-unzip-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return dir;
}

void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* dir = opendir(path.c_str())) {
      while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") RemoveTree(path + "/" + name);
      }
      closedir(dir);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// The raw input through one decoder, chosen by its first byte, in memory: reaches the
// decoders far more often than whole archives do.
class MemorySource : public vlm::unzip::ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Read(uint8_t* buffer, size_t max) override {
    size_t n = max < size_ - pos_ ? max : size_ - pos_;
    if (n > 700) n = 700;  // pieces, so that input ends are met everywhere
    std::copy_n(data_ + pos_, n, buffer);
    pos_ += n;
    return n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class CountingSink : public vlm::unzip::ByteSink {
 public:
  explicit CountingSink(uint64_t limit) : limit_(limit) {}
  void Write(const uint8_t* data, size_t size) override {
    written_ += size;
    if (written_ > limit_) throw vlm::unzip::EBiggerThanUncompressed("too big");
    volatile uint8_t sink = size ? data[size - 1] : 0;  // the bytes must be readable
    (void)sink;
  }

 private:
  uint64_t limit_;
  uint64_t written_ = 0;
};

void DecodeRaw(const uint8_t* data, size_t size) {
  if (size < 1) return;
  static vlm::unzip::Inflater inflater;
  const uint8_t mode = data[0];
  MemorySource source(data + 1, size - 1);
  CountingSink sink(1 << 20);
  try {
    switch (mode % 4) {
      case 0: inflater.Run(source, sink); break;
      case 1: vlm::unzip::Unshrink(source, sink); break;
      case 2: vlm::unzip::Unreduce(source, sink, 1 << 16, 1 + (mode >> 2) % 4); break;
      default: vlm::unzip::Explode(source, sink, 1 << 16, mode & 4, mode & 8); break;
    }
  } catch (const vlm::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodeRaw(data, size);
  const std::string archive = Scratch() + "/input.zip";
  const std::string out = Scratch() + "/out";
  if (FILE* f = std::fopen(archive.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  vlm::unzip::TUnZip zip;
  zip.HostPaths = true;
  zip.SetZipName(archive);
  zip.SetDestDir(out);
  zip.IncompleteZipMode = vlm::unzip::TIncompleteZipMode::izAssumeBad;
  zip.RecreateDirs = true;
  zip.OverwriteMode = vlm::unzip::TUZOverwriteMode::Always;
  zip.DoAll = true;
  // Split and spanned archives ask for parts that are not there.
  zip.OnGetNextDisk = [](vlm::unzip::TUnZip&, int, std::string& name) { name.clear(); };
  try {
    zip.ReadDirectory();
    zip.Test();
  } catch (const vlm::Exception&) {
    // Every refusal of bad input is an exception of the reader's classes.
  }
  try {
    zip.Extract();
  } catch (const vlm::Exception&) {
  }
  RemoveTree(out);
  return 0;
}
