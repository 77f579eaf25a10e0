// vlmzip: lists and extracts ZIP archives with the installer's reader, to check a medium.
//
//   vlmzip list ARCHIVE            one line per entry in physical order, tab-separated
//   vlmzip extract ARCHIVE DESTDIR every member below DESTDIR, as the installer does
//
// Paths are host paths and no machine is needed. Exit status: 0 when everything was
// listed or every member written and verified, 1 when a member failed its CRC check or was
// skipped, 2 when an error stopped the run ("CLASS: MESSAGE" on stderr).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/unzip_support.h"
#include "setup/unzip/unzip.h"

namespace {

using vlm::unzip::TUnZip;

// Messages are code page 1251 text, except where they quote a host path (UTF-8).
std::string ForTerminal(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (vlm::platform::DecodeUtf8(text, pos) == U'\uFFFD') return vlm::platform::Cp1251ToUtf8(text);
  }
  return text;
}

class ToolUnZip : public TUnZip {
 protected:
  // No window: the reader's boxes become lines on stderr with the cautious answer.
  int ShowBox(const std::string& text, const std::string& title,
              vlm::unzip::BoxKind kind) override {
    std::fprintf(stderr, "vlmzip: %s%s%s\n", ForTerminal(title).c_str(), title.empty() ? "" : ": ",
                 ForTerminal(text).c_str());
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

int Extract(const std::string& archive, const std::string& dest) {
  ToolUnZip zip;
  Configure(zip, archive);
  zip.SetDestDir(dest);
  zip.RecreateDirs = true;
  zip.OverwriteMode = vlm::unzip::TUZOverwriteMode::Always;
  zip.RetainAttributes = true;
  zip.DoAll = true;
  zip.FilesList.push_back("*.*");
  bool failed = false;
  zip.OnBadCRC = [&failed](TUnZip& z, uint32_t calc, uint32_t stored, int index) {
    std::fprintf(stderr, "vlmzip: %s: bad CRC %08x (should be %08x)\n",
                 z.Entry(index).name_utf8.c_str(), calc, stored);
    failed = true;
  };
  zip.OnSkippingFile = [&failed](TUnZip& z, int reason, const std::string&, int index) {
    std::fprintf(stderr, "vlmzip: %s: skipped (%s)\n", z.Entry(index).name_utf8.c_str(),
                 reason == TUnZip::kSkipBadPassword ? "wrong password" : "exists");
    failed = true;
  };
  // As the installer does: the stored attributes without the read-only bit; a failure to
  // set them is ignored.
  zip.OnEndUnZip = [](TUnZip& z, int index, const std::string&) {
    z.SetExtractedAttributes(z.Entry(index).external_attributes & ~uint32_t{1});
  };
  zip.Extract();
  return failed ? 1 : 0;
}

int Usage() {
  std::fprintf(stderr, "usage: vlmzip list ARCHIVE\n       vlmzip extract ARCHIVE DESTDIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = vlm::platform::ProgramArguments(argc, argv);
  if (args.size() < 3) return Usage();
  const std::string& command = args[1];
  try {
    if (command == "list" && args.size() == 3) return List(args[2]);
    if (command == "extract" && args.size() == 4) return Extract(args[2], args[3]);
  } catch (const vlm::Exception& e) {
    std::fprintf(stderr, "%s: %s\n", e.ClassName(), ForTerminal(e.Message()).c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Exception: %s\n", e.what());
    return 2;
  }
  return Usage();
}
