// File handles with the real share modes: a second opener that the first one's share mode
// excludes meets ERROR_SHARING_VIOLATION, in this process or another.
#include "platform/win32/handle_io.h"

#include "platform/errors.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform::win32 {
namespace {

HANDLE H(NativeHandle handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

uint32_t ShareFlags(ShareMode share) {
  switch (share) {
    // FILE_SHARE_DELETE lets others rename or delete the file while it is open; kDenyWrite leaves
    // it out, so that mode holds off deletion as well as writing.
    case ShareMode::kDenyNone: return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    case ShareMode::kDenyWrite: return FILE_SHARE_READ;
    // With no share flags, another open of the file fails until this handle is closed, even one
    // from this process.
    default: return 0;
  }
}

namespace {

// On failure `*handle` keeps its old value, and `failure` may be null when the caller needs only
// the last error.
bool Open(const std::wstring& wide_path, DWORD access, ShareMode share, DWORD disposition,
          DWORD attributes, NativeHandle* handle, OpenFailure* failure) {
  HANDLE opened = g_system.CreateFileW(wide_path.c_str(), access, ShareFlags(share), nullptr,
                                       disposition, attributes, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    FailWithLastError();
    if (failure) *failure = OpenFailure::Of(GetLastError());
    return false;
  }
  *handle = reinterpret_cast<NativeHandle>(opened);
  return true;
}

}  // namespace

bool OpenHandle(const std::wstring& wide_path, OpenMode mode, ShareMode share,
                NativeHandle* handle, OpenFailure* failure) {
  DWORD access = GENERIC_READ, disposition = OPEN_EXISTING;
  switch (mode) {
    // CREATE_ALWAYS empties a file that exists, while kWrite and kReadWrite keep its contents and
    // fail when there is none.
    case OpenMode::kCreate: access = GENERIC_READ | GENERIC_WRITE; disposition = CREATE_ALWAYS; break;
    case OpenMode::kRead: break;
    case OpenMode::kWrite: access = GENERIC_WRITE; break;
    case OpenMode::kReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    // OPEN_ALWAYS creates a missing file but leaves the contents of an existing one as they are.
    case OpenMode::kOpenOrCreate: access = GENERIC_READ | GENERIC_WRITE; disposition = OPEN_ALWAYS; break;
  }
  return Open(wide_path, access, share, disposition, FILE_ATTRIBUTE_NORMAL, handle, failure);
}

bool ReplaceHandle(const std::wstring& wide_path, ShareMode share, NativeHandle* handle,
                   OpenFailure* failure, uint32_t attributes) {
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const DWORD existing = ::GetFileAttributesW(wide_path.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && !(existing & FILE_ATTRIBUTE_DIRECTORY) &&
      (existing & kKept)) {
    // The caller's attributes are dropped here, not merged: an existing 0x22 (hidden, archive)
    // passes on 0x02 alone.
    attributes = existing & kKept;
  }
  return Open(wide_path, GENERIC_READ | GENERIC_WRITE, share, CREATE_ALWAYS, attributes, handle,
              failure);
}

void CloseNativeHandle(NativeHandle handle) {
  // The caller's copy of the handle is not reset, so it must not be closed or used again.
  if (handle != kNoHandle) ::CloseHandle(H(handle));
}

size_t ReadHandle(NativeHandle handle, void* buffer, size_t count) {
  DWORD read = 0;
  // ReadFile counts in a DWORD, so one call is capped at 1 GiB; a plain cast would turn a 4 GiB
  // request into 0. Callers must expect fewer bytes than they asked for, and 0 at the end of the
  // file.
  const DWORD wanted = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
  if (!::ReadFile(H(handle), buffer, wanted, &read, nullptr)) {
    throw EReadError("Stream read error");
  }
  return read;
}

void WriteHandle(NativeHandle handle, const std::string& name, const void* data, size_t count) {
  auto p = static_cast<const char*>(data);
  while (count > 0) {
    DWORD written = 0;
    const DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    // A write that succeeds with 0 bytes counts as a failure, since the loop would otherwise never
    // end. It may leave no error code, hence kIoDevice below.
    if (!::WriteFile(H(handle), p, chunk, &written, nullptr) || written == 0) {
      const ErrorCode code = LastError();
      ThrowWriteError(name, code == ErrorCode::kSuccess ? ErrorCode::kIoDevice : code);
    }
    // Moves on by what was really written: 2.5 GiB goes out as 1, 1 and 0.5 GiB when no write
    // falls short.
    p += written;
    count -= written;
  }
}

int64_t SeekHandle(NativeHandle handle, int64_t offset, SeekOrigin origin) {
  LARGE_INTEGER distance, position;
  distance.QuadPart = offset;
  const DWORD method = origin == SeekOrigin::kBegin     ? FILE_BEGIN
                       : origin == SeekOrigin::kCurrent ? FILE_CURRENT
                                                        : FILE_END;
  // A position before the start of the file fails and throws; one past the end is accepted.
  if (!::SetFilePointerEx(H(handle), distance, &position, method)) {
    throw EStreamError("Stream seek error");
  }
  return position.QuadPart;
}

int64_t HandleSize(NativeHandle handle) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(H(handle), &size)) throw EStreamError("Stream size error");
  return size.QuadPart;
}

// `contents` stays untouched when the open fails, but holds the part read so far when a later read
// fails.
bool ReadWholeHandle(const std::wstring& wide_path, std::string* contents) {
  NativeHandle handle = kNoHandle;
  if (!OpenHandle(wide_path, OpenMode::kRead, ShareMode::kDenyNone, &handle, nullptr)) {
    return false;
  }
  bool ok = true;
  try {
    contents->clear();
    char buffer[65536];
    while (size_t n = ReadHandle(handle, buffer, sizeof buffer)) contents->append(buffer, n);
  } catch (const std::exception&) {
    // The error is taken before the handle is closed, as closing could change it; catching here
    // also ensures that the close is reached.
    ok = FailWithLastError();
  }
  CloseNativeHandle(handle);
  return ok;
}

}  // namespace vlm::platform::win32
