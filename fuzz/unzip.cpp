// Fuzzes the archive reader: ReadDirectory and Extract of the input as an archive, into a
// scratch directory, as the installer configures the reader (damaged archives rebuilt from
// their local headers, every member extracted with its directories).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    zip.Extract();
  } catch (const vlm::Exception&) {
    // Every refusal of bad input is an exception of the reader's classes.
  }
  RemoveTree(out);
  return 0;
}
