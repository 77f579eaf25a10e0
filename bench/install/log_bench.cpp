// Writes COUNT lines to an installation log at the host path FILE, the way setup logs, so
// that the host calls a line costs can be counted from outside: bench/run.sh runs it under
// strace with COUNT 0 and COUNT 2000 and divides the difference by 2000.
//
//   log_bench COUNT FILE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "setup/startup/log_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: log_bench COUNT FILE\n");
    return 2;
  }
  const int count = std::atoi(argv[1]);
  vlm::TLogFile log;
  log.SetFileName(argv[2]);
  log.WriteHeader = false;
  // The first line resolves the name; it is written in both runs, so the difference holds
  // only the lines that follow.
  log.WriteLine(" first");
  for (int i = 0; i < count; ++i) log.WriteLine(" file C:\\BENCH\\FILE" + std::to_string(i) + ".TXT was unzipped successful");
  return 0;
}
