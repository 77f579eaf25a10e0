// Helpers of the reader's tests.
#include "test_support.h"

#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#endif
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "setup/unzip/crc32.h"
#include "setup/unzip/unzip.h"

namespace vlm::unzip::test {

ScratchDir::ScratchDir() {
#ifdef _WIN32
  // No mkdtemp on Windows: the process and a count make the name unique.
  static std::atomic<int> count{0};
  // The atomic count gives each object its own number even when several threads create them, so
  // one process never makes the same name twice.
  path_ = (std::filesystem::temp_directory_path() /
           ("vlm-unzip-" + std::to_string(_getpid()) + "-" + std::to_string(++count)))
              .string();
  std::filesystem::create_directories(path_);
#else
  // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/vlm-unzip-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

ScratchDir::~ScratchDir() {
  // With an error code remove_all reports failure without throwing; an exception leaving a
  // destructor would end the whole test run.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);  // removes links themselves, never their targets
}

// A file that cannot be opened gives an empty result, the same as an empty file; PathExists tells
// the two apart.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The directory must already exist, as ofstream does not create
// it.
void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

void WriteFile(const std::string& path, const std::string& text) {
  WriteFile(path, Bytes(text.begin(), text.end()));
}

bool PathExists(const std::string& path) {
  std::error_code ec;  // a link counts itself, wherever it points
  // symlink_status does not follow the last link, so a dangling link gives true. A failed lookup
  // gives false.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
#ifdef _WIN32
  return status;
#else
  // On POSIX, system() returns a wait status and not the exit code: a command that exits with 3
  // gives 3 here, and one ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

bool HaveInfoZip() {
  // The shell runs on the first call only; later calls return the stored answer. Both tools must
  // be found.
  static const bool have = Shell("command -v zip >/dev/null 2>&1 && command -v unzip >/dev/null 2>&1") == 0;
  return have;
}

Bytes ZlibDeflate(const Bytes& data, int level, int strategy) {
  z_stream z = {};
  // Negative window bits make a raw stream, without zlib's header and checksum, which is the form
  // a zip member holds; 15 is the 32 KB window.
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
  // deflateBound is asked after the init because its answer depends on the level and window set
  // there. With room for the worst case, a single deflate call with Z_FINISH can complete the
  // stream.
  Bytes out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<Bytes::value_type*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

namespace {

// SHA-256 (FIPS 180-4), enough to compare files with the fixtures' digests.
struct Sha256 {
  // The running state: each Block call starts from what the previous one left, so blocks must be
  // fed in order and a new message needs a new object.
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // n must be from 1 to 31, since a shift by 32 would be undefined; the calls here use 2 to 25.
  static uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
  void Block(const uint8_t* p) {
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    uint32_t w[64];
    // Words are read high byte first. The top byte is widened to unsigned before the shift,
    // because as an int it could run into the sign bit.
    for (int i = 0; i < 16; ++i) w[i] = uint32_t(p[4 * i]) << 24 | p[4 * i + 1] << 16 | p[4 * i + 2] << 8 | p[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The eighth working variable is hh because h is the state array, which must stay unchanged
    // until the sums at the end.
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = hh + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
  }
};

// Low byte first, as zip records need; bits above the sixteenth are dropped. Through Put32,
// 0x04034b50 comes out as 50 4b 03 04, the "PK" mark of a local header.
void Put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

std::string Sha256Hex(const Bytes& data) {
  Sha256 s;
  Bytes padded = data;
  // One 0x80 byte, then zeros up to 56 modulo 64, leaves exactly eight bytes for the length. 3
  // bytes of data pad to 64, one block; 56 bytes no longer fit and pad to 128, two blocks.
  padded.push_back(0x80);
  while (padded.size() % 64 != 56) padded.push_back(0);
  // Widened before the multiplication so the bit count cannot overflow a 32-bit size_t. The loop
  // below appends it high byte first.
  const uint64_t bits = uint64_t{data.size()} * 8;
  for (int i = 7; i >= 0; --i) padded.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  for (size_t i = 0; i < padded.size(); i += 64) s.Block(padded.data() + i);
  char hex[65];
  // Each call writes eight digits and a terminator, which the next call overwrites; the last
  // terminator takes the 65th byte.
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 8 * i, 9, "%08x", s.h[i]);
  return hex;
}

void OpenHostArchive(TUnZip& zip, const std::string& archive, const std::string& out) {
  zip.HostPaths = true;
  zip.SetZipName(archive);
  zip.SetDestDir(out);
  zip.DoAll = true;
  zip.RecreateDirs = true;
  zip.OverwriteMode = TUZOverwriteMode::Always;
}

// The method keeps Member's default, and the data is the plain text itself, so both sizes in the
// archive come out equal.
Member StoredMember(const std::string& name, const std::string& plain) {
  Member m;
  m.name = name;
  m.data.assign(plain.begin(), plain.end());
  m.crc = Crc32(m.data.data(), m.data.size());
  m.usize = static_cast<uint32_t>(m.data.size());
  return m;
}

// The checksum and usize describe the plain bytes, while data holds the compressed ones;
// BuildArchive takes the compressed size from data.
Member DeflatedMember(const std::string& name, const Bytes& plain, int level) {
  Member m;
  m.name = name;
  m.data = ZlibDeflate(plain, level);
  m.method = 8;
  m.crc = Crc32(plain.data(), plain.size());
  m.usize = static_cast<uint32_t>(plain.size());
  return m;
}

// Checksums, usize and names are written as the members give them, without checking, so altered
// fields reach the archive. The flags and offset are stored back into the members, where the
// central directory loop and the caller can read them.
Bytes BuildArchive(std::vector<Member>& members, const ArchiveOptions& options) {
  Bytes out = options.prefix;
  // Subtracted from every stored offset. With a 100-byte prefix the first member is recorded at 0
  // if the option is set, and at 100 otherwise.
  const uint32_t base = options.offsets_without_prefix ? static_cast<uint32_t>(options.prefix.size()) : 0;
  for (Member& m : members) {
    // Bit 3 says that the checksum and sizes follow the data. It is set in the member so that the
    // central entry carries it too.
    if (m.descriptor) m.flags |= 0x0008;
    m.offset = static_cast<uint32_t>(out.size()) - base;
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, m.flags);
    Put16(out, m.method);
    Put32(out, m.dos);
    // With a descriptor the local header holds zeros here, and the real values appear after the
    // data and in the central directory.
    Put32(out, m.descriptor ? 0 : m.crc);
    Put32(out, m.descriptor ? 0 : static_cast<uint32_t>(m.data.size()));
    Put32(out, m.descriptor ? 0 : m.usize);
    Put16(out, static_cast<uint32_t>(m.name.size()));
    Put16(out, 0);
    out.insert(out.end(), m.name.begin(), m.name.end());
    out.insert(out.end(), m.data.begin(), m.data.end());
    if (m.descriptor) {
      // The format lets a descriptor go without its signature, so both forms can be built.
      if (m.descriptor_signature) Put32(out, 0x08074b50);
      Put32(out, m.crc);
      Put32(out, static_cast<uint32_t>(m.data.size()));
      Put32(out, m.usize);
    }
  }
  const uint32_t central = static_cast<uint32_t>(out.size()) - base;
  if (options.central_directory) {
    for (const Member& m : members) {
      Put32(out, 0x02014b50);
      Put16(out, m.made_by);
      Put16(out, 20);
      Put16(out, m.flags);
      Put16(out, m.method);
      Put32(out, m.dos);
      Put32(out, m.crc);
      Put32(out, static_cast<uint32_t>(m.data.size()));
      Put32(out, m.usize);
      Put16(out, static_cast<uint32_t>(m.name.size()));
      // Four empty fields: extra length, comment length, starting disk and internal attributes.
      Put16(out, 0);
      Put16(out, 0);
      Put16(out, 0);
      Put16(out, 0);
      Put32(out, m.external);
      Put32(out, m.offset);
      out.insert(out.end(), m.name.begin(), m.name.end());
    }
  }
  // Zero when the central directory is left out; the end record still gives the full member count
  // then.
  const uint32_t central_size = static_cast<uint32_t>(out.size()) - base - central;
  if (options.end_record) {
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // Entries on this disk and entries in total, which are equal in a single-part archive.
    Put16(out, static_cast<uint32_t>(members.size()));
    Put16(out, static_cast<uint32_t>(members.size()));
    Put32(out, central_size);
    Put32(out, central);
    Put16(out, static_cast<uint32_t>(options.comment.size()));
    out.insert(out.end(), options.comment.begin(), options.comment.end());
  }
  return out;
}

}  // namespace vlm::unzip::test
