// Reads the lines of a definition file with its line-end rules.
#pragma once

#include <string>

#include "platform/file_stream.h"

namespace vlm {

// A CR ends a line, and a LF right after it belongs to that end; a LF alone is an ordinary
// character. The end of the file ends the last line. Lines come back trimmed of the
// characters 0 to 32 at both ends.
class IDFLineReader {
 public:
  explicit IDFLineReader(platform::FileStream& stream) : stream_(stream) {}
  // False only when not a single byte was left to read.
  bool ReadLine(std::string& line);

 private:
  // The next byte, or -1 at the end of the file.
  int Peek();
  int Next();

  static constexpr size_t kBufferSize = 64 * 1024;
  platform::FileStream& stream_;
  char buffer_[kBufferSize];
  size_t pos_ = 0;
  size_t end_ = 0;
};

}  // namespace vlm
