// FileStream over a Windows file handle.
#include "platform/file_stream.h"

#include <utility>

#include "platform/errors.h"
#include "platform/win32/handle_io.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {

// Does not return. The last error is stored after the text is fetched, so fetching it cannot
// disturb the code a handler finds.
void ThrowWriteError(const std::string& name, ErrorCode code) {
  const std::string reason = SystemErrorText(code);
  SetLastError(code);
  throw EWriteError("Cannot write file \"" + name + "\". " + reason);
}

bool FileStream::TryOpen(const std::string& path, OpenMode mode, ShareMode share,
                         OpenFailure* failure) {
  // Closing first means the old file is given up even when the new one cannot be opened; path_
  // changes only on success.
  Close();
  if (!win32::OpenHandle(win32::WidePath(path), mode, share, &handle_, failure)) return false;
  path_ = path;
  return true;
}

// The file is opened by `host`, but `path` is what later write errors name. A missing file is
// created.
bool FileStream::TryOpenForAppend(const std::string& path, const std::string& host,
                                  ShareMode share, OpenFailure* failure) {
  Close();
  // Append-only access makes every write land at the end of the file, whatever another
  // writer added since this handle was opened, with no seek of our own.
  HANDLE opened = win32::g_system.CreateFileW(win32::WideFromUtf8(host).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                win32::ShareFlags(share), nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    win32::FailWithLastError();
    // Reads back the code that FailWithLastError has just recorded, so `failure` and the last
    // error agree.
    if (failure) *failure = OpenFailure::Of(GetLastError());
    return false;
  }
  handle_ = reinterpret_cast<NativeHandle>(opened);
  path_ = path;
  return true;
}

// Both open calls start here, so it also runs on a stream that holds nothing.
void FileStream::Close() {
  win32::CloseNativeHandle(handle_);
  handle_ = kNoHandle;
}

size_t FileStream::Read(void* buffer, size_t count) { return win32::ReadHandle(handle_, buffer, count); }

void FileStream::Write(const void* data, size_t count) {
  // path_ goes along so that an error can name the file.
  win32::WriteHandle(handle_, path_, data, count);
}

int64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
  return win32::SeekHandle(handle_, offset, origin);
}

int64_t FileStream::Size() const { return win32::HandleSize(handle_); }

void FileStream::Flush() {
  // Without an open file there is nothing to flush, and that is no error.
  if (handle_ != kNoHandle && !::FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) {
    ThrowWriteError(path_, win32::LastError());
  }
}

}  // namespace vlm::platform
