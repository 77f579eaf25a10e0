// The reader's buffered file stream and the string table its errors come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/unzip_support.h"

namespace vlm::unzip {

// Texts of the reader's string tables. A table is a sequence of records, each a 16-bit
// identifier and a text with a one-byte length, ended by identifier 0; it is parsed once
// per name and kept for the rest of the run.
class TS_StringResource {
 public:
  // The text `id` of table `name`; "" for an identifier the table lacks. An unknown table
  // raises vlm::Exception "Resource NAME not found".
  static std::string Text(const std::string& name, int id);
};

// Identifiers of the stream's table "S_Stream".
enum StreamText {
  kSeekError = 1,
  kInvalidSeekOrigin = 2,
  kPutbackOverflow = 3,
  kCannotFindResource = 4,
  kCannotAccessResource = 5,
  kSeekPastEnd = 6,
  kCannotWriteResource = 7,
};

// A file stream with an 8192-byte buffer. Reading and writing switch by flushing or
// dropping the buffer; reads and writes of a whole buffer or more go straight to the file.
class TLFNFileStream {
 public:
  static constexpr size_t kBufferSize = 8192;

  TLFNFileStream() = default;
  TLFNFileStream(const TLFNFileStream&) = delete;
  TLFNFileStream& operator=(const TLFNFileStream&) = delete;
  ~TLFNFileStream();

  // The file underneath, for opening; call Reset() after opening it.
  platform::HostFile& file() { return file_; }
  void Reset();
  bool IsOpen() const { return file_.IsOpen(); }
  // Writes what is pending and closes the file.
  void Close();

  size_t Read(void* buffer, size_t count);
  void Write(const void* data, size_t count);
  // Origin 0 from the start, 1 from the current position, 2 from the end by the distance's
  // absolute value; others raise "Invalid seek origin (%d)". Returns the new position.
  int64_t Seek(int64_t offset, int origin);
  int64_t Position() const { return buffer_start_ + static_cast<int64_t>(cursor_); }
  int64_t Size();
  // Steps back over the byte just read; "Putback overflow" before the buffer's start.
  void PutBack();
  void Flush();

 private:
  enum class Mode { kIdle, kReading, kWriting };
  void Drop();

  platform::HostFile file_;
  uint8_t buffer_[kBufferSize];
  int64_t buffer_start_ = 0;  // file position of buffer_[0]
  size_t cursor_ = 0;         // position inside the buffer
  size_t filled_ = 0;         // bytes read into the buffer
  Mode mode_ = Mode::kIdle;
};

}  // namespace vlm::unzip
