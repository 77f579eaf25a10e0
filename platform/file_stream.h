// A file stream with the open modes and share modes of the Windows file calls.
//
// Share modes hold across processes: "others may read but not write" refuses a second
// writer with a sharing violation in this process or another, which the log's retry loop
// relies on. (The emulated machine keeps them with open-file-description locks.)
#pragma once

#include <cstdint>
#include <string>

#include "platform/last_error.h"
#include "platform/native_handle.h"

namespace vlm::platform {

enum class OpenMode {
  // Create or truncate, read and write. As CREATE_ALWAYS with normal attributes, it refuses
  // a hidden or system file (kAccessDenied); to replace one, clear its attributes first.
  kCreate,
  kRead,       // existing file, read only
  kWrite,      // existing file, write only
  kReadWrite,  // existing file, read and write
  kOpenOrCreate,  // read and write, created when missing, never truncated
};

enum class ShareMode {
  kDenyNone,   // others may read and write
  kDenyWrite,  // others may read but not write
  kExclusive,  // others may neither read nor write
};

enum class SeekOrigin { kBegin, kCurrent, kEnd };

// Why an open failed, in the words the error texts use.
struct OpenFailure {
  ErrorCode code = ErrorCode::kSuccess;
  std::string reason;  // SystemErrorText(code)

  static OpenFailure Of(ErrorCode code) { return {code, SystemErrorText(code)}; }
};

// Raises EWriteError "Cannot write file "NAME". REASON" for a write (or a flush to the disk)
// of the file NAME that failed with the platform's error `code`; REASON is the system's
// text for it ("There is not enough space on the disk." when the disk is full). The code
// is left as the last error.
[[noreturn]] void ThrowWriteError(const std::string& name, ErrorCode code);

class FileStream {
 public:
  FileStream() = default;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  FileStream(FileStream&& other) noexcept;
  FileStream& operator=(FileStream&& other) noexcept;
  ~FileStream();

  // Opens `path`; on failure returns false and fills `failure`.
  bool TryOpen(const std::string& path, OpenMode mode, ShareMode share, OpenFailure* failure);

  // Opens `path` for appending by its host name `host` (as HostPath in host_path.h gave it):
  // the cheap open of a file written a line at a time and closed after each. The file is
  // created when missing, never truncated, and every write lands at its end whatever others
  // wrote meanwhile. The path is not resolved again and the read-only attribute is not read:
  // the caller resolved the path and looked at the attribute once. Errors name `path`.
  bool TryOpenForAppend(const std::string& path, const std::string& host, ShareMode share,
                        OpenFailure* failure);

  // Opens or raises EFOpenError / EFCreateError: Cannot open file "NAME". REASON
  static FileStream Open(const std::string& path, OpenMode mode,
                         ShareMode share = ShareMode::kDenyNone);

  bool IsOpen() const { return handle_ != kNoHandle; }
  void Close();

  // Reads up to `count` bytes; returns how many were read (0 at the end). Raises EReadError.
  size_t Read(void* buffer, size_t count);
  // Writes all `count` bytes or raises EWriteError naming the file and the reason.
  void Write(const void* data, size_t count);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  // Returns the new position; raises EStreamError on failure.
  int64_t Seek(int64_t offset, SeekOrigin origin);
  int64_t Size() const;
  // Forces written data to the disk.
  void Flush();

  const std::string& path() const { return path_; }

 private:
  NativeHandle handle_ = kNoHandle;
  std::string path_;
};

}  // namespace vlm::platform
