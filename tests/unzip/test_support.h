// Helpers of the reader's tests: scratch directories, files, SHA-256, and a builder of
// small archives, damaged and unusual ones included.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vlm::unzip {
class TUnZip;
}

namespace vlm::unzip::test {

using Bytes = std::vector<uint8_t>;

// Points `zip` at the host file `archive` to extract it below the host directory `out`:
// every member with its directories, existing files replaced.
void OpenHostArchive(TUnZip& zip, const std::string& archive, const std::string& out);

// A temporary directory removed with everything in it (links not followed).
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& data);
void WriteFile(const std::string& path, const std::string& text);
bool PathExists(const std::string& path);
std::string Sha256Hex(const Bytes& data);
// Runs a shell command (only fixed commands and scratch paths), returns its exit status.
int Shell(const std::string& command);
// True when the Info-ZIP programs are installed.
bool HaveInfoZip();

// Raw DEFLATE of `data` by zlib at `level`, with one of zlib's strategies (Z_FIXED gives
// blocks of the fixed code only; 0 is the default).
Bytes ZlibDeflate(const Bytes& data, int level, int strategy = 0);

// Builds an archive member by member. Each member is stored unless given compressed data.
struct Member {
  std::string name;            // stored bytes of the name
  Bytes data;                  // the member's data as stored (compressed when method != 0)
  uint16_t method = 0;
  uint32_t crc = 0;            // computed from `plain` when `plain_set`
  uint32_t usize = 0;
  uint16_t flags = 0;
  uint32_t dos = 0x21000000 | (1 << 21) | (1 << 16);  // 2000-01-01 00:00:00
  uint32_t external = 0x20;
  uint16_t made_by = 20;
  // Written as a stream writes it: flag bit 3, zeros for the sizes and CRC in the local
  // header, and a data descriptor after the data (with or without its signature).
  bool descriptor = false;
  bool descriptor_signature = true;
  // Filled by Build: where the local header went.
  uint32_t offset = 0;
};

// A member whose stored data is `plain` itself.
Member StoredMember(const std::string& name, const std::string& plain);
// A member deflated by zlib.
Member DeflatedMember(const std::string& name, const Bytes& plain, int level = 6);

struct ArchiveOptions {
  std::string comment;
  bool end_record = true;
  bool central_directory = true;
  Bytes prefix;  // bytes in front of the first local header (a stub)
  // Offsets in the directory count from the start of the archive proper, as a stub
  // prepended afterwards leaves them.
  bool offsets_without_prefix = false;
};

Bytes BuildArchive(std::vector<Member>& members, const ArchiveOptions& options = {});

// "CLASS: MESSAGE" of the exception of class E that `f` raises; "no exception" when none.
template <typename E>
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "no exception";
}

}  // namespace vlm::unzip::test
