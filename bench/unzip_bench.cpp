// Benchmark of the archive reader against its peers, reported as time ratios (ours/peer,
// at most 1.0 is the goal):
//   1. DEFLATE decoding into memory with the CRC-32, against zlib's inflate plus its
//      crc32, on a text corpus and a binary corpus of about 100 MB each;
//   2. `vlmzip extract` of an archive of about 100 MB in a few thousand files, against
//      Info-ZIP's `unzip -qo` into the same file system;
//   3. peak resident memory of `vlmzip extract` on a 1 GB member (goal: under 32 MB).
// Usage: unzip_bench [SCRATCH_DIR]   (default /tmp)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "setup/unzip/crc32.h"
#include "setup/unzip/inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr size_t kCorpusSize = 100u << 20;
constexpr int kRuns = 3;  // best of

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Text: sentences of words drawn with a Zipf-like skew from a vocabulary of made-up words,
// which compresses about as well as prose (3:1 or so).
Bytes TextCorpus(size_t size) {
  std::mt19937 rng(1);
  std::vector<std::string> words;
  for (int i = 0; i < 8000; ++i) {
    std::string w;
    const int len = 2 + static_cast<int>(rng() % 9);
    for (int k = 0; k < len; ++k) w += static_cast<char>('a' + rng() % 26);
    words.push_back(w);
  }
  Bytes out;
  out.reserve(size);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  while (out.size() < size) {
    const int sentence = 5 + static_cast<int>(rng() % 15);
    for (int i = 0; i < sentence; ++i) {
      const size_t index = static_cast<size_t>(std::pow(u(rng), 3.0) * words.size());
      const std::string& w = words[index];
      out.insert(out.end(), w.begin(), w.end());
      out.push_back(i + 1 < sentence ? ' ' : '.');
    }
    out.push_back(rng() % 6 ? ' ' : '\n');
  }
  out.resize(size);
  return out;
}

// Binary: a mix like program files and data: tables of small integers, repeated
// instruction-like sequences with varying operands, float arrays, and some noise.
Bytes BinaryCorpus(size_t size) {
  std::mt19937 rng(2);
  Bytes out;
  out.reserve(size + 65536);
  std::vector<Bytes> snippets;
  for (int i = 0; i < 400; ++i) {
    Bytes s(8 + rng() % 40);
    for (auto& b : s) b = static_cast<uint8_t>(rng() % 7 ? rng() % 64 : rng());
    snippets.push_back(s);
  }
  while (out.size() < size) {
    switch (rng() % 4) {
      case 0:  // records of small integers
        for (int i = 0; i < 256; ++i) {
          uint32_t v = rng() % 1000;
          out.insert(out.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
        }
        break;
      case 1:  // code-like: snippets with patched operands
        for (int i = 0; i < 64; ++i) {
          Bytes s = snippets[rng() % snippets.size()];
          s[rng() % s.size()] = static_cast<uint8_t>(rng());
          out.insert(out.end(), s.begin(), s.end());
        }
        break;
      case 2:  // floats of a smooth signal
        for (int i = 0; i < 256; ++i) {
          float f = static_cast<float>(std::sin(i * 0.05) * 100.0);
          out.insert(out.end(), reinterpret_cast<uint8_t*>(&f), reinterpret_cast<uint8_t*>(&f) + 4);
        }
        break;
      default:  // noise
        for (int i = 0; i < 512; ++i) out.push_back(static_cast<uint8_t>(rng()));
        break;
    }
  }
  out.resize(size);
  return out;
}

Bytes Deflate(const Bytes& data, int level) {
  z_stream z = {};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

class MemorySource : public vlm::unzip::ByteSource {
 public:
  explicit MemorySource(const Bytes& data) : data_(data) {}
  size_t Read(uint8_t* buffer, size_t max) override {
    const size_t n = std::min(max, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  const Bytes& data_;
  size_t pos_ = 0;
};

class MemorySink : public vlm::unzip::ByteSink {
 public:
  explicit MemorySink(Bytes& out) : out_(out) {}
  void Write(const uint8_t* data, size_t size) override {
    crc = vlm::unzip::UpdateCrc32(crc, data, size);
    std::memcpy(out_.data() + pos_, data, size);
    pos_ += size;
  }
  uint32_t crc = 0xFFFFFFFFu;

 private:
  Bytes& out_;
  size_t pos_ = 0;
};

double OursDecode(const Bytes& packed, Bytes& out, uint32_t* crc) {
  double best = 1e9;
  vlm::unzip::Inflater inflater;
  for (int r = 0; r < kRuns; ++r) {
    MemorySource source(packed);
    MemorySink sink(out);
    const auto t0 = Clock::now();
    inflater.Run(source, sink);
    const auto t1 = Clock::now();
    *crc = ~sink.crc;
    best = std::min(best, Seconds(t0, t1));
  }
  return best;
}

double ZlibDecode(const Bytes& packed, Bytes& out, uint32_t* crc) {
  double best = 1e9;
  for (int r = 0; r < kRuns; ++r) {
    const auto t0 = Clock::now();
    z_stream z = {};
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    *crc = static_cast<uint32_t>(crc32(0, out.data(), static_cast<uInt>(z.total_out)));
    inflateEnd(&z);
    const auto t1 = Clock::now();
    best = std::min(best, Seconds(t0, t1));
  }
  return best;
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double TimeCommand(const std::string& command, const std::string& cleanup) {
  double best = 1e9;
  for (int r = 0; r < kRuns; ++r) {
    Shell(cleanup);
    Shell("sync");
    const auto t0 = Clock::now();
    if (Shell(command) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    const auto t1 = Clock::now();
    best = std::min(best, Seconds(t0, t1));
  }
  Shell(cleanup);
  return best;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// Peak resident memory (KB) of a command run as a child.
long PeakRssKb(const std::string& command) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

void Put16(FILE* f, uint32_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  std::fwrite(b, 1, 2, f);
}
void Put32(FILE* f, uint32_t v) {
  Put16(f, v & 0xFFFF);
  Put16(f, v >> 16);
}

// Writes an archive with one deflated member of `size` bytes of text, compressed as it is
// generated, so that the benchmark itself stays small.
void WriteBigArchive(const std::string& path, uint64_t size) {
  const Bytes block = TextCorpus(4u << 20);
  FILE* f = std::fopen(path.c_str(), "wb");
  const char name[] = "BIG.TXT";
  Bytes local(30 + sizeof name - 1);
  std::fwrite(local.data(), 1, local.size(), f);  // filled in at the end
  z_stream z = {};
  deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(1 << 20);
  uint32_t crc = 0;
  uint64_t done = 0;
  uint64_t csize = 0;
  while (done < size) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), size - done));
    crc = static_cast<uint32_t>(crc32(crc, block.data(), static_cast<uInt>(n)));
    z.next_in = const_cast<uint8_t*>(block.data());
    z.avail_in = static_cast<uInt>(n);
    done += n;
    const int flush = done == size ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      const size_t have = out.size() - z.avail_out;
      std::fwrite(out.data(), 1, have, f);
      csize += have;
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
  }
  deflateEnd(&z);
  auto header = [&](bool central) {
    Put32(f, central ? 0x02014b50 : 0x04034b50);
    if (central) Put16(f, 20);
    Put16(f, 20);
    Put16(f, 0);
    Put16(f, 8);
    Put32(f, 0x5A300000);
    Put32(f, crc);
    Put32(f, static_cast<uint32_t>(csize));
    Put32(f, static_cast<uint32_t>(size));
    Put16(f, sizeof name - 1);
    Put16(f, 0);
    if (central) {
      Put16(f, 0);
      Put16(f, 0);
      Put16(f, 0);
      Put32(f, 0x20);
      Put32(f, 0);
    }
    std::fwrite(name, 1, sizeof name - 1, f);
  };
  const long central = std::ftell(f);
  header(true);
  const long end = std::ftell(f);
  Put32(f, 0x06054b50);
  Put16(f, 0);
  Put16(f, 0);
  Put16(f, 1);
  Put16(f, 1);
  Put32(f, static_cast<uint32_t>(end - central));
  Put32(f, static_cast<uint32_t>(central));
  Put16(f, 0);
  std::fseek(f, 0, SEEK_SET);
  header(false);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scratch = std::string(argc > 1 ? argv[1] : "/tmp") + "/vlm-unzip-bench";
  Shell("rm -rf " + scratch + " && mkdir -p " + scratch);

  std::printf("1. DEFLATE decoding into memory with CRC-32 (best of %d)\n", kRuns);
  for (int which = 0; which < 2; ++which) {
    const Bytes plain = which == 0 ? TextCorpus(kCorpusSize) : BinaryCorpus(kCorpusSize);
    const Bytes packed = Deflate(plain, 6);
    Bytes out(plain.size());
    uint32_t ours_crc = 0, zlib_crc = 0;
    const double zlib_time = ZlibDecode(packed, out, &zlib_crc);
    const double ours_time = OursDecode(packed, out, &ours_crc);
    const bool same = out == plain && ours_crc == zlib_crc;
    std::printf("   %-6s %5.1f MB -> %5.1f MB  ours %.3f s (%4.0f MB/s)  zlib %.3f s (%4.0f MB/s)  ratio %.2f %s\n",
                which == 0 ? "text" : "binary", plain.size() / 1048576.0, packed.size() / 1048576.0, ours_time,
                plain.size() / 1048576.0 / ours_time, zlib_time, plain.size() / 1048576.0 / zlib_time,
                ours_time / zlib_time, same ? "" : "OUTPUT DIFFERS");
  }

  std::printf("2. Extraction of ~100 MB in a few thousand files (best of %d)\n", kRuns);
  {
    const Bytes text = TextCorpus(60u << 20);
    const Bytes binary = BinaryCorpus(40u << 20);
    std::mt19937 rng(3);
    const std::string tree = scratch + "/tree";
    size_t files = 0;
    size_t pos_t = 0, pos_b = 0;
    for (int d = 0; d < 40; ++d) {
      const std::string dir = tree + "/dir" + std::to_string(d);
      Shell("mkdir -p " + dir);
      for (int i = 0; i < 75; ++i, ++files) {
        const bool is_text = rng() % 5 < 3;
        const Bytes& src = is_text ? text : binary;
        size_t& pos = is_text ? pos_t : pos_b;
        const size_t size = std::min<size_t>(1000 + rng() % 65000, src.size() - pos);
        WriteFile(dir + "/f" + std::to_string(i) + (is_text ? ".txt" : ".bin"), src.data() + pos, size);
        pos += size;
      }
    }
    const std::string archive = scratch + "/tree.zip";
    Shell("cd " + tree + " && zip -q -r " + archive + " .");
    const std::string out = scratch + "/out";
    const double unzip_time = TimeCommand("unzip -qo " + archive + " -d " + out, "rm -rf " + out);
    const double ours_time = TimeCommand(std::string(VLMZIP_PATH) + " extract " + archive + " " + out, "rm -rf " + out);
    std::printf("   %zu files, %.1f MB: vlmzip %.3f s  unzip %.3f s  ratio %.2f\n", files,
                (pos_t + pos_b) / 1048576.0, ours_time, unzip_time, ours_time / unzip_time);
  }

  std::printf("3. Peak resident memory extracting a 1 GB member\n");
  {
    const std::string archive = scratch + "/big.zip";
    WriteBigArchive(archive, uint64_t{1} << 30);
    const std::string out = scratch + "/big";
    const auto t0 = Clock::now();
    const long ours = PeakRssKb(std::string(VLMZIP_PATH) + " extract " + archive + " " + out);
    const auto t1 = Clock::now();
    struct stat st = {};
    stat((out + "/BIG.TXT").c_str(), &st);
    Shell("rm -rf " + out);
    const long peer = PeakRssKb("unzip -qo " + archive + " -d " + out);
    std::printf("   vlmzip peak RSS %.1f MB (goal < 32 MB), wrote %.0f MB in %.2f s; unzip peak RSS %.1f MB\n",
                ours / 1024.0, st.st_size / 1048576.0, Seconds(t0, t1), peer / 1024.0);
  }
  Shell("rm -rf " + scratch);
  return 0;
}
