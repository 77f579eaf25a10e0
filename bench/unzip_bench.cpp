// Benchmark of the archive reader against its peers, reported as ratios (ours/peer), each
// with its goal and whether it is met:
//   1. DEFLATE decoding with the CRC-32 of the output, on a text corpus and a binary corpus of
//      40 MB each: our decoder in memory (straight into the output buffer) and streaming
//      (through its window into a sink that takes the CRC, as the reader's does before its
//      write), against libdeflate's whole-buffer decoder and zlib's inflate, each with its
//      own CRC-32. The decoders take turns within each round and the median of the rounds
//      counts, since the machine is shared. Goals: in memory at most 1.15 times libdeflate's
//      time, streaming at most 1.05 on the text;
//   2. `vlmzip extract` with one thread and with two against `bsdtar -xf` and Info-ZIP's
//      `unzip -qo`, into the same file system, in interleaved rounds (medians): 3,000 files in
//      one folder (goal with two threads: at most 0.5 times bsdtar's time), a tree of 5,000
//      real files, the first of /usr/include unless --tree names another folder (goal 0.35),
//      and one member of 1 GB (goal 0.45); the peak resident memory of `vlmzip` with eight
//      threads on the tree and the large member (goal: at most 64 MB);
//   3. with --windows EXE, the Windows build's `vlmzip.exe extract` of the same archives
//      under wine64 beside the floor program (bench/windows_floor.cpp, windows_floor.exe
//      beside EXE), which makes the same files with nothing but CreateFileW, WriteFile,
//      SetFileTime and CloseHandle (goals: the folder and the tree at most 1.3 times the
//      floor's time, the large member 1.1); each figure also without Wine's start-up, taken
//      as the time of `vlmzip.exe --version` in the same rounds.
// Instructions, which unlike time repeat exactly, are counted by bench/instructions.sh with
// the two modes at the end of the usage (goal: streaming at most 1.0 times libdeflate's on
// the text).
// Usage: unzip_bench [--decoding-only | --extraction-only] [--tree DIR] [--windows EXE]
//                    [SCRATCH_DIR]                      (default /tmp)
//        unzip_bench --prepare DIR                      writes the corpora and their streams
//        unzip_bench --once DECODER text|binary DIR      decodes once, for counting
//        unzip_bench --big-archive FILE                 writes the 1 GB archive, for profiling
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <string>
#include <vector>

#if VLM_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "setup/unzip/crc32.h"
#include "setup/unzip/inflate.h"
#include "setup/unzip/unzip.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr size_t kCorpusSize = 40u << 20;
constexpr int kRounds = 11;           // median of, for decoding
constexpr int kExtractionRounds = 5;  // median of, for extraction
constexpr int kWineRounds = 3;        // median of, for the Windows build under Wine

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Every goal checked, for the summary at the end.
struct Goals {
  int checked = 0;
  std::vector<std::string> missed;
  // "met" or "NOT met" for `value` against the most it may be.
  const char* Check(const std::string& what, double value, double most) {
    ++checked;
    if (value <= most) return "met";
    char text[160];
    std::snprintf(text, sizeof text, "%s: %.2f, goal %.2f", what.c_str(), value, most);
    missed.push_back(text);
    return "NOT met";
  }
} g_goals;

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

// What the reader's sink does with each block in its own process: the CRC, then the block
// goes to the file by a write, whose copy is the kernel's. The size is kept to check.
class CrcSink : public vlm::unzip::ByteSink {
 public:
  void Write(const uint8_t* data, size_t size) override {
    crc = vlm::unzip::UpdateCrc32(crc, data, size);
    total += size;
  }
  uint32_t crc = 0xFFFFFFFFu;
  size_t total = 0;
};

// A sink that keeps the output, to compare it byte for byte outside the timed runs.
class CopySink : public vlm::unzip::ByteSink {
 public:
  explicit CopySink(Bytes& out) : out_(out) {}
  void Write(const uint8_t* data, size_t size) override {
    std::memcpy(out_.data() + pos_, data, size);
    pos_ += size;
  }

 private:
  Bytes& out_;
  size_t pos_ = 0;
};

// Each decoder decodes `packed` into `out` (sized for the whole output) and returns the
// CRC-32 of what it decoded.
uint32_t OursInMemory(const Bytes& packed, Bytes& out) {
  static vlm::unzip::Inflater inflater;
  size_t written = 0;
  inflater.Run(std::span<const uint8_t>(packed), std::span<uint8_t>(out), &written);
  return vlm::unzip::Crc32(out.data(), written);
}

// The output stays in the inflater's window: a wrong size makes the CRC wrong too.
uint32_t OursStreaming(const Bytes& packed, Bytes& out) {
  static vlm::unzip::Inflater inflater;
  MemorySource source(packed);
  CrcSink sink;
  inflater.Run(source, sink);
  return ~sink.crc ^ (sink.total == out.size() ? 0u : 1u);
}

// The streaming decoder's bytes themselves, compared outside the timed rounds.
bool StreamingOutputIs(const Bytes& packed, const Bytes& plain) {
  vlm::unzip::Inflater inflater;
  MemorySource source(packed);
  Bytes out(plain.size() + 1);
  CopySink sink(out);
  inflater.Run(source, sink);
  out.resize(plain.size());
  return out == plain;
}

#if VLM_HAVE_LIBDEFLATE
uint32_t Libdeflate(const Bytes& packed, Bytes& out) {
  static libdeflate_decompressor* const d = libdeflate_alloc_decompressor();
  size_t written = 0;
  libdeflate_deflate_decompress(d, packed.data(), packed.size(), out.data(), out.size(), &written);
  return libdeflate_crc32(0, out.data(), written);
}
#endif

uint32_t Zlib(const Bytes& packed, Bytes& out) {
  z_stream z = {};
  inflateInit2(&z, -15);
  z.next_in = const_cast<uint8_t*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  inflate(&z, Z_FINISH);
  const uint32_t crc = static_cast<uint32_t>(crc32(0, out.data(), static_cast<uInt>(z.total_out)));
  inflateEnd(&z);
  return crc;
}

struct Decoder {
  const char* name;
  uint32_t (*decode)(const Bytes& packed, Bytes& out);
  bool fills_out = true;  // else its output is checked by StreamingOutputIs
};

const Decoder kDecoders[] = {
    {"memory", OursInMemory},
    {"streaming", OursStreaming, false},
#if VLM_HAVE_LIBDEFLATE
    {"libdeflate", Libdeflate},
#endif
    {"zlib", Zlib},
};

const Decoder* FindDecoder(const std::string& name) {
  for (const Decoder& d : kDecoders) {
    if (name == d.name) return &d;
  }
  return nullptr;
}

// Kept out of line so that an instruction count can be limited to it.
__attribute__((noinline)) uint32_t DecodeOnce(const Decoder& d, const Bytes& packed, Bytes& out) {
  return d.decode(packed, out);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BenchDecoding() {
  std::printf("1. DEFLATE decoding with CRC-32, median of %d interleaved rounds\n", kRounds);
  for (int which = 0; which < 2; ++which) {
    const Bytes plain = which == 0 ? TextCorpus(kCorpusSize) : BinaryCorpus(kCorpusSize);
    const Bytes packed = Deflate(plain, 6);
    const uint32_t expected = vlm::unzip::Crc32(plain.data(), plain.size());
    Bytes out(plain.size());
    constexpr size_t n = std::size(kDecoders);
    std::vector<double> times[n];
    bool wrong[n] = {};
    for (size_t i = 0; i < n; ++i) {
      if (!kDecoders[i].fills_out && !StreamingOutputIs(packed, plain)) wrong[i] = true;
    }
    for (int round = 0; round < kRounds; ++round) {
      // Each round starts with another decoder, so none always follows the same one.
      for (size_t k = 0; k < n; ++k) {
        const size_t i = (k + static_cast<size_t>(round)) % n;
        // The first round compares the whole output, which must not be left from another.
        if (round == 0) std::fill(out.begin(), out.end(), 0);
        const auto t0 = Clock::now();
        const uint32_t crc = DecodeOnce(kDecoders[i], packed, out);
        const auto t1 = Clock::now();
        times[i].push_back(Seconds(t0, t1));
        if (crc != expected || (round == 0 && kDecoders[i].fills_out && out != plain)) wrong[i] = true;
      }
    }
    const double mb = plain.size() / 1048576.0;
    const char* const corpus = which == 0 ? "text" : "binary";
    std::printf("   %s: %.1f MB -> %.1f MB\n", corpus, mb, packed.size() / 1048576.0);
    double median[n];
    for (size_t i = 0; i < n; ++i) {
      median[i] = Median(times[i]);
      std::printf("     %-10s %.3f s %5.0f MB/s%s\n", kDecoders[i].name, median[i], mb / median[i],
                  wrong[i] ? "  OUTPUT DIFFERS" : "");
      if (wrong[i]) g_goals.missed.push_back(std::string(kDecoders[i].name) + ": output differs");
    }
    for (const char* peer : {"libdeflate", "zlib"}) {
      const Decoder* p = FindDecoder(peer);
      if (!p) continue;
      const double t = median[p - kDecoders];
      std::printf("     ratio to %-10s memory %.2f  streaming %.2f\n", peer, median[0] / t, median[1] / t);
      if (std::string(peer) != "libdeflate") continue;
      const std::string what = std::string("decoding ") + corpus;
      std::printf("       goal: memory <= 1.15 %s", g_goals.Check(what + " in memory", median[0] / t, 1.15));
      if (which == 0) std::printf(", streaming <= 1.05 %s", g_goals.Check(what + " streaming", median[1] / t, 1.05));
      std::printf("\n");
    }
  }
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

Bytes ReadFile(const std::string& path) {
  Bytes data;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    data.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(data.data(), 1, data.size(), f) != data.size()) data.clear();
    std::fclose(f);
  }
  return data;
}

// The corpora and their streams in files, so that a counting run only decodes.
int Prepare(const std::string& dir) {
  for (const char* which : {"text", "binary"}) {
    const Bytes plain = std::string(which) == "text" ? TextCorpus(kCorpusSize) : BinaryCorpus(kCorpusSize);
    const Bytes packed = Deflate(plain, 6);
    WriteFile(dir + "/" + which + ".raw", plain.data(), plain.size());
    WriteFile(dir + "/" + which + ".deflate", packed.data(), packed.size());
  }
  return 0;
}

int Once(const std::string& decoder, const std::string& which, const std::string& dir) {
  const Decoder* d = FindDecoder(decoder);
  if (!d) {
    std::fprintf(stderr, "unknown decoder %s\n", decoder.c_str());
    return 2;
  }
  const Bytes plain = ReadFile(dir + "/" + which + ".raw");
  const Bytes packed = ReadFile(dir + "/" + which + ".deflate");
  Bytes out(plain.size());
  const uint32_t crc = DecodeOnce(*d, packed, out);
  if (plain.empty() || (d->fills_out && out != plain) || crc != vlm::unzip::Crc32(plain.data(), plain.size())) {
    std::fprintf(stderr, "%s: wrong output for %s\n", decoder.c_str(), which.c_str());
    return 1;
  }
  return 0;
}

int Shell(const std::string& command) {
  std::fflush(stdout);
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Run {
  double seconds = 0;
  bool ok = false;
};

// Runs a program (no shell) with its output thrown away, and times it.
Run RunProgram(const std::vector<std::string>& argv) {
  std::fflush(stdout);  // else the child would write our buffered lines once more
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Run run;
  run.seconds = Seconds(t0, Clock::now());
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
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

struct Timing {
  double median = 0;
  bool failed = false;
};

// Runs the commands in `rounds` rounds, each into an empty `out` after the dirty pages of
// the round before are written; each round starts with another command, so that none
// always follows the same one. The median of each command's rounds.
std::vector<Timing> Interleaved(const std::vector<std::vector<std::string>>& commands, int rounds,
                                const std::string& out) {
  const size_t n = commands.size();
  std::vector<std::vector<double>> times(n);
  std::vector<Timing> result(n);
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < n; ++k) {
      const size_t i = (k + static_cast<size_t>(round)) % n;
      Shell("rm -rf " + out + " && mkdir -p " + out + " && sync");
      const Run run = RunProgram(commands[i]);
      times[i].push_back(run.seconds);
      if (!run.ok) result[i].failed = true;
    }
  }
  Shell("rm -rf " + out);
  for (size_t i = 0; i < n; ++i) result[i].median = Median(times[i]);
  return result;
}

// The name Wine gives a host path: drive Z: is the host's root.
std::string WinePath(const std::string& host) {
  std::string path = "Z:" + host;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

struct Workload {
  const char* name;
  std::string archive;
  std::string what;
  double goal;          // with two threads, at most this times bsdtar's time
  double windows_goal;  // vlmzip.exe under Wine, at most this times the floor program's
  std::string manifest;  // its files, for the floor program
};

// The files of an archive as the floor program takes them: "SIZE<TAB>PATH" a line.
std::string WriteManifest(const std::string& archive) {
  vlm::unzip::TUnZip zip;
  zip.HostPaths = true;
  zip.SetZipName(archive);
  zip.ReadDirectory();
  std::string text;
  for (int i = 0; i < zip.EntryCount(); ++i) {
    const vlm::unzip::TZipHeaderInfo& e = zip.Entry(i);
    if (e.file_name.empty()) continue;  // a folder, made with its files
    text += std::to_string(e.uncompressed_size) + "\t" + e.name_utf8 + "\n";
  }
  const std::string manifest = archive + ".files";
  WriteFile(manifest, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return manifest;
}

// The Windows vlmzip.exe on the same archives, beside the floor program, in rounds of their
// own. Both pay Wine's start-up, which is part of what a user pays; for comparing the work
// itself the figures are also shown without it.
void BenchWindows(const std::string& exe, const std::string& floor, const std::vector<Workload>& workloads,
                  const std::string& out) {
  auto wine = [](const std::string& program, std::vector<std::string> args) {
    std::vector<std::string> argv = {VLM_WINE_RUN, program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  };
  // The prefix the wrapper would take, set so that the interpreter below shares it.
  if (!std::getenv("WINEPREFIX")) {
    const std::string bin = exe.substr(0, exe.find_last_of('/'));
    setenv("WINEPREFIX", (bin.substr(0, bin.find_last_of('/')) + "/wine-prefix").c_str(), 1);
  }
  // The first run may make the prefix and starts Wine's server and services: not counted.
  // Wine stops them a few seconds after its last program ends, sooner than a big member
  // takes to extract, so a command interpreter left waiting on a pipe keeps them up; each
  // figure then holds the start-up a user meets on a warm Wine.
  if (!RunProgram(wine(exe, {"--version"})).ok) {
    std::printf("3. Windows build: %s does not run under Wine, skipped\n", exe.c_str());
    return;
  }
  std::fflush(stdout);
  FILE* const keeper = popen((std::string(VLM_WINE_RUN) + " cmd >/dev/null 2>&1").c_str(), "w");
  RunProgram(wine(exe, {"--version"}));
  std::printf("3. Extraction by the Windows build under wine64 against the floor program (the same files made\n"
              "   with CreateFileW, WriteFile, SetFileTime and CloseHandle alone), median of %d interleaved\n"
              "   rounds; Wine's start-up taken as the time of vlmzip.exe --version in the same rounds\n",
              kWineRounds);
  for (const Workload& w : workloads) {
    const std::vector<std::vector<std::string>> commands = {
        wine(exe, {"--version"}),
        wine(exe, {"extract", WinePath(w.archive), WinePath(out)}),
        wine(floor, {WinePath(w.manifest), WinePath(out)}),
    };
    const std::vector<Timing> t = Interleaved(commands, kWineRounds, out);
    const double start = t[0].median, exe_time = t[1].median, floor_time = t[2].median;
    std::printf("   %s: vlmzip.exe %.3f s%s, floor %.3f s%s, Wine's start-up %.3f s\n", w.name, exe_time,
                t[1].failed ? " (FAILED)" : "", floor_time, t[2].failed ? " (FAILED)" : "", start);
    if (t[1].failed) g_goals.missed.push_back(std::string(w.name) + ": vlmzip.exe failed");
    const double ratio = exe_time / floor_time;
    std::printf("     ratio to the floor %.2f (goal: <= %.1f %s), %.2f without the start-up\n", ratio,
                w.windows_goal, g_goals.Check(std::string("Windows ") + w.name, ratio, w.windows_goal),
                (exe_time - start) / (floor_time - start));
  }
  if (keeper) {
    std::fputs("exit\r\n", keeper);
    pclose(keeper);
  }
}

void PrintSummary() {
  std::printf("   %d of %d goals met\n", g_goals.checked - static_cast<int>(g_goals.missed.size()), g_goals.checked);
  for (const std::string& missed : g_goals.missed) std::printf("   NOT met: %s\n", missed.c_str());
}

// The peak resident memory of one extraction, by GNU time, a small parent (a child's peak
// counts what its parent held when it was started); 0 when it cannot be measured.
double PeakMegabytes(const std::string& scratch, const std::string& archive, const std::string& out) {
  const std::string file = scratch + "/peak";
  Shell("rm -rf " + out + " && mkdir -p " + out);
  const bool measured = Shell("/usr/bin/time -f %M -o " + file + " " + std::string(VLMZIP_PATH) +
                              " extract --threads 8 " + archive + " " + out + " > /dev/null") == 0;
  const Bytes text = ReadFile(file);
  Shell("rm -rf " + out);
  return measured ? std::atol(std::string(text.begin(), text.end()).c_str()) / 1024.0 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--prepare") return Prepare(args[1]);
  if (args.size() == 4 && args[0] == "--once") return Once(args[1], args[2], args[3]);
  if (args.size() == 2 && args[0] == "--big-archive") {
    WriteBigArchive(args[1], uint64_t{1} << 30);
    return 0;
  }
  bool decoding_only = false, extraction_only = false;
  std::string tree_source = "/usr/include";
  std::string scratch_parent = "/tmp";
  std::string windows_exe;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--decoding-only") {
      decoding_only = true;
    } else if (args[i] == "--extraction-only") {
      extraction_only = true;
    } else if (args[i] == "--tree" && i + 1 < args.size()) {
      tree_source = args[++i];
    } else if (args[i] == "--windows" && i + 1 < args.size()) {
      windows_exe = args[++i];
    } else {
      scratch_parent = args[i];
    }
  }
  const std::string scratch = scratch_parent + "/vlm-unzip-bench";

  if (!extraction_only) BenchDecoding();
  if (decoding_only) {
    PrintSummary();
    return 0;
  }
  Shell("rm -rf " + scratch + " && mkdir -p " + scratch);

  std::printf("2. Extraction, median of %d interleaved rounds (ratio: vlmzip / peer), vlmzip with 1 and 2 threads\n",
              kExtractionRounds);
  std::vector<Workload> workloads;
  {
    // Small files as programs ship them: one to eight kilobytes of text or binary.
    const Bytes text = TextCorpus(16u << 20);
    const Bytes binary = BinaryCorpus(8u << 20);
    std::mt19937 rng(3);
    const std::string flat = scratch + "/flat";
    Shell("mkdir -p " + flat);
    size_t bytes = 0, pos_t = 0, pos_b = 0;
    for (int i = 0; i < 3000; ++i) {
      const bool is_text = rng() % 5 < 3;
      const Bytes& src = is_text ? text : binary;
      size_t& pos = is_text ? pos_t : pos_b;
      const size_t size = 1000 + rng() % 7000;
      WriteFile(flat + "/file" + std::to_string(i) + (is_text ? ".txt" : ".bin"), src.data() + pos, size);
      pos += size;
      bytes += size;
    }
    Shell("cd " + flat + " && zip -q -r -X ../flat.zip . && cd .. && rm -rf " + flat);
    workloads.push_back({"flat", scratch + "/flat.zip",
                         "3000 files in one folder, " + std::to_string(bytes >> 20) + " MB", 0.5, 1.3, ""});
  }
  {
    // Real files in their folders: the first 5,000 of the tree, in name order.
    Shell("cd '" + tree_source + "' && find . -type f | LC_ALL=C sort | head -n 5000 | zip -q -X -@ " + scratch +
          "/tree.zip");
    struct stat st = {};
    stat((scratch + "/tree.zip").c_str(), &st);
    workloads.push_back({"tree", scratch + "/tree.zip",
                         "5,000 files of " + tree_source + ", " + std::to_string(st.st_size >> 20) + " MB packed",
                         0.35, 1.3, ""});
  }
  WriteBigArchive(scratch + "/big.zip", uint64_t{1} << 30);
  workloads.push_back({"big", scratch + "/big.zip", "one member of 1024 MB", 0.45, 1.1, ""});

  const std::string out = scratch + "/out";
  for (Workload& w : workloads) {
    const std::vector<std::vector<std::string>> commands = {
        {VLMZIP_PATH, "extract", "--threads", "1", w.archive, out},
        {VLMZIP_PATH, "extract", "--threads", "2", w.archive, out},
        {"bsdtar", "-xf", w.archive, "-C", out},
        {"unzip", "-qo", w.archive, "-d", out},
    };
    const char* const names[] = {"vlmzip 1 thread", "vlmzip 2 threads", "bsdtar", "unzip"};
    const std::vector<Timing> t = Interleaved(commands, kExtractionRounds, out);
    std::printf("   %s: %s\n    ", w.name, w.what.c_str());
    for (size_t i = 0; i < t.size(); ++i) {
      std::printf(" %s %.3f s%s", names[i], t[i].median, t[i].failed ? " (FAILED)" : "");
      if (i < 2 && t[i].failed) g_goals.missed.push_back(std::string(w.name) + ": vlmzip failed");
    }
    const double ratio = t[1].median / t[2].median;
    std::printf("\n     ratio to bsdtar: 1 thread %.2f, 2 threads %.2f (goal: <= %.2f %s)\n", t[0].median / t[2].median,
                ratio, w.goal, g_goals.Check(std::string("extraction ") + w.name, ratio, w.goal));
    std::printf("     ratio to unzip:  1 thread %.2f, 2 threads %.2f\n", t[0].median / t[3].median,
                t[1].median / t[3].median);
    if (std::string(w.name) != "flat") {
      const double peak = PeakMegabytes(scratch, w.archive, out);
      if (peak > 0) {
        std::printf("     vlmzip peak RSS with 8 threads %.1f MB (goal: <= 64 MB %s)\n", peak,
                    g_goals.Check(std::string("peak memory ") + w.name, peak, 64));
      } else {
        std::printf("     vlmzip peak RSS not measured (needs /usr/bin/time)\n");
      }
    }
    w.manifest = WriteManifest(w.archive);
  }
  if (!windows_exe.empty()) {
    const std::string floor = windows_exe.substr(0, windows_exe.find_last_of('/') + 1) + "windows_floor.exe";
    BenchWindows(windows_exe, floor, workloads, out);
  }
  Shell("rm -rf " + scratch);
  PrintSummary();
  return 0;
}
