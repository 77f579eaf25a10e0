// vlmzip: lists, tests and extracts ZIP archives with the installer's reader, to check a
// medium before it ships.
//
//   vlmzip list ARCHIVE            one line per entry in physical order, tab-separated
//   vlmzip test ARCHIVE            decodes and checks every member, writes nothing
//   vlmzip extract ARCHIVE DESTDIR every member below DESTDIR, as the installer does
//   vlmzip --help | --version
// test and extract take --threads N first: N threads decode and write members (1 to 8;
// by default VLM_EXTRACT_THREADS, else one per core).
//
// Paths are host paths and no machine is needed. Exit status: 0 when everything was
// listed, or every member was whole (and, extracting, written); 1 when a member was damaged
// or skipped; 2 when an error stopped the run ("CLASS: MESSAGE" on stderr) or the command
// line was wrong. A damaged member is named on stderr and never left on disk.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/attributes.h"
#include "platform/console.h"
#include "platform/unzip_support.h"
#include "setup/unzip/unzip.h"

namespace {

using vlm::unzip::TUnZip;

constexpr char kUsage[] =
    "usage: vlmzip list ARCHIVE\n"
    "       vlmzip test [--threads N] ARCHIVE\n"
    "       vlmzip extract [--threads N] ARCHIVE DESTDIR\n"
    "       vlmzip --help | --version\n";

constexpr char kHelp[] =
    "\n"
    "Lists, tests and extracts ZIP archives with the installer's own reader, without a\n"
    "machine; paths are host paths.\n"
    "\n"
    "  list     one line per entry in physical order: method, compressed size, size,\n"
    "           CRC-32, date and time, attributes, name (tab-separated)\n"
    "  test     decodes every member and checks its CRC and size; writes nothing\n"
    "  extract  writes every member below DESTDIR with its directories, replacing\n"
    "           existing files; a damaged or cut member is removed\n"
    "  --threads N  decode and write members with N threads (1 to 8); by default\n"
    "           VLM_EXTRACT_THREADS, else one per core\n"
    "\n"
    "Exit status: 0 all whole, 1 a member damaged or skipped, 2 the run stopped by an\n"
    "error (the archive unreadable or cut, a file that cannot be written) or a usage error.\n";

class ToolUnZip : public TUnZip {
 protected:
  // No window: the reader's boxes become lines on stderr with the cautious answer.
  int ShowBox(const std::string& text, const std::string& title,
              vlm::unzip::BoxKind kind) override {
    std::fprintf(stderr, "vlmzip: %s%s%s\n", title.c_str(), title.empty() ? "" : ": ",
                 text.c_str());
    return TUnZip::ShowBox(text, title, kind);
  }
};

// Parts of a split archive lie beside the last part (the .zip) as NAME.NNN or NAME.zNN.
// Only an existing name is given; none at all cancels, so the reader never asks forever.
void FindPart(TUnZip& zip, const std::string& archive, int disk, std::string& name) {
  if (disk == zip.EndCentral().this_disk + 1) {
    name = archive;
    return;
  }
  const size_t slash = archive.find_last_of('/');
  const size_t dot = archive.find_last_of('.');
  const std::string base =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? archive.substr(0, dot) : archive;
  char numbered[16];
  std::snprintf(numbered, sizeof numbered, ".%03d", disk);
  char z[16];
  std::snprintf(z, sizeof z, ".z%02d", disk);
  const auto exists = [](const std::string& path) { return vlm::platform::HostFileExists(path); };
  name = exists(base + numbered) ? base + numbered : exists(base + z) ? base + z : "";
}

void Configure(ToolUnZip& zip, const std::string& archive) {
  zip.HostPaths = true;
  zip.SetZipName(archive);
  zip.IncompleteZipMode = vlm::unzip::TIncompleteZipMode::izAssumeBad;
  zip.OnGetNextDisk = [archive](TUnZip& z, int disk, std::string& name) { FindPart(z, archive, disk, name); };
}

int List(const std::string& archive) {
  ToolUnZip zip;
  Configure(zip, archive);
  zip.ReadDirectory();
  for (int i = 0; i < zip.EntryCount(); ++i) {
    const vlm::unzip::TZipHeaderInfo& e = zip.Entry(i);
    std::printf("%u\t%u\t%u\t%08x\t%s\t%08x\t%s\n", e.method, e.compressed_size, e.uncompressed_size,
                e.crc, vlm::unzip::FormatDosDateTime(e.dos_date_time).c_str(), e.external_attributes,
                e.name_utf8.c_str());
  }
  return 0;
}

// What went wrong with a member that failed its check, in words.
std::string Damage(const TUnZip& zip, uint32_t calc, uint32_t stored, int index) {
  const uint32_t declared = zip.Entry(index).uncompressed_size;
  char text[128];
  if (zip.DecodedSize() > declared) {
    std::snprintf(text, sizeof text, "decodes to more than its declared %" PRIu32 " bytes", declared);
  } else if (zip.DecodedSize() < declared) {
    std::snprintf(text, sizeof text, "decodes to %" PRIu64 " bytes, %" PRIu32 " declared",
                  zip.DecodedSize(), declared);
  } else {
    std::snprintf(text, sizeof text, "bad CRC %08x (should be %08x)", calc, stored);
  }
  return text;
}

// The checks shared by test and extract: every damaged or skipped member is named on
// stderr, and so is a member that an error cut short.
struct Checks {
  ToolUnZip zip;
  bool writing;
  int whole = 0;
  int failed = 0;

  Checks(const std::string& archive, bool writes, int threads) : writing(writes) {
    Configure(zip, archive);
    zip.Threads = threads;
    zip.DoAll = true;
    zip.FilesList.push_back("*.*");
    zip.OnEndUnZip = [this](TUnZip& z, int index, const std::string&) {
      ++whole;
      // As the installer does: the stored attributes without the read-only bit; a failure
      // to set them is ignored.
      if (writing) z.SetExtractedAttributes(z.Entry(index).external_attributes & ~vlm::platform::kAttrReadOnly);
    };
    zip.OnBadCRC = [this](TUnZip& z, uint32_t calc, uint32_t stored, int index) {
      ++failed;
      std::fprintf(stderr, "vlmzip: %s: damaged, %s%s\n", z.Entry(index).name_utf8.c_str(),
                   Damage(z, calc, stored, index).c_str(), writing ? "; not extracted" : "");
    };
    zip.OnSkippingFile = [this](TUnZip& z, int reason, const std::string&, int index) {
      ++failed;
      std::fprintf(stderr, "vlmzip: %s: skipped (%s)\n", z.Entry(index).name_utf8.c_str(),
                   reason == TUnZip::kSkipBadPassword ? "wrong password" : "exists");
    };
  }

  // Runs test or extract; an error that stops the run names the member it cut short,
  // which the reader has removed.
  void Run() {
    try {
      writing ? zip.Extract() : zip.Test();
    } catch (...) {
      if (zip.CutShortMember() >= 0) {
        std::fprintf(stderr, "vlmzip: %s: cut short%s\n", zip.Entry(zip.CutShortMember()).name_utf8.c_str(),
                     writing ? ", removed" : "");
      }
      throw;
    }
  }
};

int Test(const std::string& archive, int threads) {
  Checks checks(archive, false, threads);
  checks.Run();
  if (checks.failed == 0) {
    std::printf("%s: %d members, all whole\n", archive.c_str(), checks.whole);
    return 0;
  }
  std::printf("%s: %d of %d members damaged or skipped\n", archive.c_str(), checks.failed,
              checks.failed + checks.whole);
  return 1;
}

int Extract(const std::string& archive, const std::string& dest, int threads) {
  Checks checks(archive, true, threads);
  ToolUnZip& zip = checks.zip;
  zip.SetDestDir(dest);
  zip.RecreateDirs = true;
  zip.OverwriteMode = vlm::unzip::TUZOverwriteMode::Always;
  zip.RetainAttributes = true;
  checks.Run();
  return checks.failed ? 1 : 0;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = vlm::platform::ProgramArguments(argc, argv);
  if (args.size() == 2 && args[1] == "--help") {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  if (args.size() == 2 && args[1] == "--version") {
    std::printf("vlmzip %d.%02d\n", TUnZip::kThisVersion / 100, TUnZip::kThisVersion % 100);
    return 0;
  }
  if (args.size() < 3) return Usage();
  const std::string& command = args[1];
  // --threads N before the paths of test and extract; 0 lets the reader choose.
  std::vector<std::string> paths(args.begin() + 2, args.end());
  int threads = 0;
  if (command != "list" && paths.size() >= 2 && paths[0] == "--threads") {
    char* end = nullptr;
    const long n = std::strtol(paths[1].c_str(), &end, 10);
    if (paths[1].empty() || *end != '\0' || n < 1 || n > TUnZip::kMaxThreads) return Usage();
    threads = static_cast<int>(n);
    paths.erase(paths.begin(), paths.begin() + 2);
  }
  try {
    if (command == "list" && paths.size() == 1) return List(paths[0]);
    if (command == "test" && paths.size() == 1) return Test(paths[0], threads);
    if (command == "extract" && paths.size() == 2) return Extract(paths[0], paths[1], threads);
  } catch (const vlm::Exception& e) {
    std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.Message().c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Exception: %s\n", e.what());
    return 2;
  }
  return Usage();
}
