// The parts of FileStream that are the same on every host; each backend opens, reads and
// writes its own way.
#include "platform/file_stream.h"

#include <utility>

#include "platform/errors.h"

namespace vlm::platform {

FileStream::FileStream(FileStream&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)), path_(std::move(other.path_)) {}

FileStream& FileStream::operator=(FileStream&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNoHandle);
    path_ = std::move(other.path_);
  }
  return *this;
}

FileStream::~FileStream() { Close(); }

FileStream FileStream::Open(const std::string& path, OpenMode mode, ShareMode share) {
  FileStream stream;
  OpenFailure failure;
  if (!stream.TryOpen(path, mode, share, &failure)) {
    if (mode == OpenMode::kCreate || mode == OpenMode::kOpenOrCreate) {
      throw EFCreateError("Cannot create file \"" + path + "\". " + failure.reason);
    }
    throw EFOpenError("Cannot open file \"" + path + "\". " + failure.reason);
  }
  return stream;
}

}  // namespace vlm::platform
