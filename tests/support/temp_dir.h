// A temporary directory for one test, removed with everything in it afterwards.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vlm::testing {

class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp on Windows: a name of the clock's ticks, taken once it is free.
    for (auto n = std::chrono::steady_clock::now().time_since_epoch().count();; ++n) {
      const auto dir = std::filesystem::temp_directory_path() / ("vlm-test-" + std::to_string(n));
      if (std::filesystem::create_directory(dir)) {
        path_ = dir.string();
        break;
      }
    }
#else
    std::string tmpl = (std::filesystem::temp_directory_path() / "vlm-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
#endif
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace vlm::testing
