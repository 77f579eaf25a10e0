// Buffered line reading with the byte-wise line-end rules.
#include "setup/idf/idf_line_reader.h"

#include "setup/startup/text.h"

namespace vlm {

// Turns 64 KB blocks of the stream into lines: Peek refills the buffer only when it is used up,
// Next consumes the byte Peek shows, and ReadLine collects bytes up to a CR or the end.
int IDFLineReader::Peek() {
  if (pos_ == end_) {
    end_ = stream_.Read(buffer_, kBufferSize);
    pos_ = 0;
    if (end_ == 0) return -1;
  }
  return static_cast<unsigned char>(buffer_[pos_]);
}

int IDFLineReader::Next() {
  int c = Peek();
  if (c >= 0) ++pos_;
  return c;
}

bool IDFLineReader::ReadLine(std::string& line) {
  line.clear();
  int c = Next();
  if (c < 0) return false;
  for (; c >= 0; c = Next()) {
    if (c == '\r') {
      // Peek may refill here, so a CR LF pair split between two blocks is still one line end.
      if (Peek() == '\n') Next();
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  std::string_view trimmed = TrimView(line);
  if (trimmed.size() != line.size()) line = std::string(trimmed);
  return true;
}

}  // namespace vlm
