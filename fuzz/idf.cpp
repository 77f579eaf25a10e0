// Feeds arbitrary bytes to the definition-file reader through a real file, then writes
// what it read back out.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "setup/idf/idf_text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/vlm-fuzz-idf-" + std::to_string(getpid()) + ".idf";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  vlm::TIDFTextFile idf;
  if (idf.LoadFromFile(path)) {
    std::string bytes = idf.Encode();
    for (int i = 0; i < idf.SectionCount(); ++i) idf.SectionAt(i)->FindParam("Number");
    (void)bytes;
  }
  return 0;
}
