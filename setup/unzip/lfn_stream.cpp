// The reader's buffered file stream and string tables.
#include "setup/unzip/lfn_stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/errors.h"

namespace vlm::unzip {
namespace {

// Buffers file reads and writes through one 8192-byte array, and takes its error texts from a
// small table built in memory. Position is always buffer_start_ plus cursor_, and mode_ tells
// whether the buffer holds bytes read ahead, bytes waiting to be written or nothing. While
// reading, the file itself stands at the end of the buffered bytes; while writing, at their start.
// Every switch between the two must therefore pass through Flush or Drop. Messages go from the
// record bytes through ParseTable into a map kept per table name.
struct TextRecord {
  uint16_t id;
  const char* text;
};

// The stream's table, kept in the binary record form the reader parses.
std::vector<uint8_t> StreamTable() {
  static constexpr TextRecord kTexts[] = {
      {kSeekError, "Seek error"},
      {kInvalidSeekOrigin, "Invalid seek origin (%d)"},
      {kPutbackOverflow, "Putback overflow"},
      {kCannotFindResource, "Cannot find resource"},
      {kCannotAccessResource, "Cannot access resource"},
      {kSeekPastEnd, "Seek past end of resource stream"},
      {kCannotWriteResource, "Cannot write to a resource stream"},
  };
  std::vector<uint8_t> data;
  for (const TextRecord& r : kTexts) {
    const size_t len = std::strlen(r.text);
    data.push_back(static_cast<uint8_t>(r.id & 0xFF));
    // The identifier goes low byte first, as ParseTable joins it; the single length byte that
    // follows limits a text to 255 characters.
    data.push_back(static_cast<uint8_t>(r.id >> 8));
    data.push_back(static_cast<uint8_t>(len));
    data.insert(data.end(), r.text, r.text + len);
  }
  data.push_back(0);
  data.push_back(0);
  return data;
}

// Resources of type "S_StringTable" compiled into the program.
const std::vector<uint8_t>* FindResource(const std::string& name) {
  static const std::vector<uint8_t> stream = StreamTable();
  if (name == "S_Stream") return &stream;
  return nullptr;
}

// Stops quietly at identifier 0 or at a record that runs past the data, keeping what was parsed
// before it. The bytes 1, 0, 10 and "Seek error" give texts[1].
std::map<int, std::string> ParseTable(const std::vector<uint8_t>& data) {
  std::map<int, std::string> texts;
  size_t pos = 0;
  while (pos + 2 <= data.size()) {
    const int id = data[pos] | data[pos + 1] << 8;
    pos += 2;
    if (id == 0 || pos >= data.size()) break;
    const size_t len = data[pos++];
    if (pos + len > data.size()) break;
    texts[id] = std::string(reinterpret_cast<const char*>(data.data() + pos), len);
    pos += len;
  }
  return texts;
}

std::string StreamMessage(int id) { return TS_StringResource::Text("S_Stream", id); }

}  // namespace

std::string TS_StringResource::Text(const std::string& name, int id) {
  static std::mutex mutex;
  static std::map<std::string, std::map<int, std::string>> loaded;
  // Held through lookup and parsing, since threads share the map; the text is returned as a copy.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = loaded.find(name);
  if (it == loaded.end()) {
    const std::vector<uint8_t>* data = FindResource(name);
    if (!data) throw vlm::Exception("Resource " + name + " not found");
    it = loaded.emplace(name, ParseTable(*data)).first;
  }
  auto text = it->second.find(id);
  return text == it->second.end() ? std::string() : text->second;
}

TLFNFileStream::~TLFNFileStream() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report a failed final write; Close() reports it when called.
  }
}

// Does not move the file: position 0 is right only if the file stands at its start.
void TLFNFileStream::Reset() {
  buffer_start_ = 0;
  cursor_ = filled_ = 0;
  mode_ = Mode::kIdle;
}

void TLFNFileStream::Close() {
  if (!file_.IsOpen()) return;
  try {
    Flush();
  } catch (...) {
    // The file is closed and the state cleared even when the last write fails; only then does the
    // error go on.
    file_.Close();
    Reset();
    throw;
  }
  file_.Close();
  Reset();
}

void TLFNFileStream::Flush() {
  if (mode_ != Mode::kWriting) return;
  const size_t pending = cursor_;
  // Forget the bytes first, so that a failed write is not repeated by Close().
  mode_ = Mode::kIdle;
  cursor_ = filled_ = 0;
  // Position() stays the same, as the count moves from cursor_ to buffer_start_.
  buffer_start_ += static_cast<int64_t>(pending);
  if (pending > 0) file_.Write(buffer_, pending);
}

void TLFNFileStream::Drop() {
  if (mode_ == Mode::kReading) {
    buffer_start_ += static_cast<int64_t>(cursor_);
    // The file is ahead of the reader by the unread bytes. With 8192 buffered at 0 and 10
    // consumed, it goes back from 8192 to 10, so that a write lands there.
    file_.Seek(buffer_start_, platform::SeekOrigin::kBegin);
  }
  mode_ = Mode::kIdle;
  cursor_ = filled_ = 0;
}

size_t TLFNFileStream::Read(void* out, size_t count) {
  if (mode_ == Mode::kWriting) Flush();
  uint8_t* dst = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < count) {
    if (mode_ == Mode::kReading && cursor_ < filled_) {
      size_t n = filled_ - cursor_;
      if (n > count - done) n = count - done;
      std::memcpy(dst + done, buffer_ + cursor_, n);
      cursor_ += n;
      done += n;
      continue;
    }
    // The buffer is used up: start a new one at the current position.
    buffer_start_ += static_cast<int64_t>(cursor_);
    cursor_ = filled_ = 0;
    mode_ = Mode::kReading;
    // A large remainder skips the buffer and is asked for once, so the result may be short. The
    // buffer stays empty, and PutBack fails right after.
    if (count - done >= kBufferSize) {
      const size_t n = file_.Read(dst + done, count - done);
      buffer_start_ += static_cast<int64_t>(n);
      done += n;
      break;
    }
    filled_ = file_.Read(buffer_, kBufferSize);
    if (filled_ == 0) break;
  }
  return done;
}

void TLFNFileStream::Write(const void* data, size_t count) {
  if (mode_ == Mode::kReading) Drop();
  const uint8_t* src = static_cast<const uint8_t*>(data);
  if (count >= kBufferSize) {
    // Pending bytes come earlier in the file, so they must go out before the direct write.
    Flush();
    file_.Write(src, count);
    buffer_start_ += static_cast<int64_t>(count);
    return;
  }
  mode_ = Mode::kWriting;
  while (count > 0) {
    size_t n = kBufferSize - cursor_;
    if (n > count) n = count;
    std::memcpy(buffer_ + cursor_, src, n);
    cursor_ += n;
    src += n;
    count -= n;
    if (cursor_ == kBufferSize) {
      Flush();
      // Flush leaves the mode idle; without this, the bytes copied next would be ignored by later
      // flushes.
      mode_ = Mode::kWriting;
    }
  }
}

int64_t TLFNFileStream::Size() {
  Flush();
  return file_.Size();
}

int64_t TLFNFileStream::Seek(int64_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      target = Position() + offset;
      break;
    case 2:
      // With a size of 100, offsets 10 and -10 both give 90. Size() flushes first, so pending
      // bytes count.
      target = Size() - (offset < 0 ? -offset : offset);
      break;
    default: {
      char text[96];
      // The table's text serves as the format, so it must keep its one %d.
      std::snprintf(text, sizeof text, StreamMessage(kInvalidSeekOrigin).c_str(), origin);
      throw vlm::Exception(text);
    }
  }
  if (target == Position()) return target;
  if (mode_ == Mode::kWriting) {
    try {
      Flush();
    } catch (const vlm::Exception&) {
      throw EStreamError(StreamMessage(kSeekError));
    }
  }
  // Moves only the cursor: with 8192 bytes buffered from 8192, target 10000 sets it to 1808. The
  // buffer's very end is allowed too, as the next Read refills from there.
  if (mode_ == Mode::kReading && target >= buffer_start_ &&
      target <= buffer_start_ + static_cast<int64_t>(filled_)) {
    cursor_ = static_cast<size_t>(target - buffer_start_);
    return target;
  }
  mode_ = Mode::kIdle;
  cursor_ = filled_ = 0;
  buffer_start_ = file_.Seek(target, platform::SeekOrigin::kBegin);
  return buffer_start_;
}

void TLFNFileStream::PutBack() {
  if (mode_ != Mode::kReading || cursor_ == 0) {
    throw EStreamError(StreamMessage(kPutbackOverflow));
  }
  --cursor_;
}

}  // namespace vlm::unzip
