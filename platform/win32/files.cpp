// File calls with their W functions; the atomic replacement renames a flushed temporary file
// over the old one with MoveFileExW, which the file system carries out as one step.
#include "platform/files.h"

#include <string>

#include "platform/paths.h"
#include "platform/win32/handle_io.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {
namespace {

bool Attributes(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA* data) {
  return ::GetFileAttributesExW(win32::WidePath(path).c_str(), GetFileExInfoStandard, data) ||
         win32::FailWithLastError();
}

}  // namespace

// Any failed query counts as absent, including one refused for lack of access.
bool FileExists(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return Attributes(path, &data) && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t GetFileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!Attributes(path, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    // The query itself succeeded, so the error has to be set by hand for a directory.
    SetLastError(ErrorCode::kAccessDenied);
    return -1;
  }
  // Widening before the shift is needed, as a 32-bit value cannot be shifted by 32. High 1 and low
  // 0 give 4294967296.
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool DeleteFile(const std::string& path) {
  const std::wstring wide = win32::WidePath(path);
  if (::DeleteFileW(wide.c_str())) return true;
  // A junction or a symbolic link to a directory goes the way of a directory, which
  // removes the link and leaves its target as it is.
  const DWORD error = ::GetLastError();
  // This query may overwrite the error of DeleteFileW, which is why that was saved above and is
  // put back below.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  constexpr DWORD kDirectoryLink = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  // Both bits must be set: a plain directory lacks the reparse bit and a link to a file lacks the
  // directory bit, so neither is removed here.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kDirectoryLink) == kDirectoryLink) {
    return ::RemoveDirectoryW(wide.c_str()) || win32::FailWithLastError();
  }
  ::SetLastError(error);
  return win32::FailWithLastError();
}

bool MoveFile(const std::string& from, const std::string& to, bool replace_existing) {
  // COPY_ALLOWED lets a file move to another volume, where the system copies it and then deletes
  // the source.
  const DWORD flags = MOVEFILE_COPY_ALLOWED | (replace_existing ? MOVEFILE_REPLACE_EXISTING : 0);
  return ::MoveFileExW(win32::WidePath(from).c_str(), win32::WidePath(to).c_str(), flags) ||
         win32::FailWithLastError();
}

bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists) {
  return win32::g_system.CopyFileW(win32::WidePath(from).c_str(), win32::WidePath(to).c_str(),
                                   fail_if_exists) ||
         win32::FailWithLastError();
}

bool ReadWholeFile(const std::string& path, std::string* contents) {
  return win32::ReadWholeHandle(win32::WidePath(path), contents);
}

// The old contents stay in place until the final rename; on failure the temporary file is deleted
// and the target is left alone.
bool ReplaceFileAtomically(const std::string& path, std::string_view contents) {
  const std::wstring target = win32::WidePath(path);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  // A target that does not exist passes this test and is simply created by the rename.
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    SetLastError(ErrorCode::kAccessDenied);
    return false;
  }
  // Lying beside the target keeps the rename within one folder. The process and thread numbers
  // keep simultaneous writers apart, as in "a.ini.1234.5678.tmp".
  const std::wstring temporary =
      target + L"." + std::to_wstring(::GetCurrentProcessId()) + L"." +
      std::to_wstring(::GetCurrentThreadId()) + L".tmp";
  // The new file keeps the hidden and system attributes of the one it replaces.
  DWORD kept = FILE_ATTRIBUTE_NORMAL;
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
    kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  }
  NativeHandle handle = kNoHandle;
  if (!win32::ReplaceHandle(temporary, ShareMode::kExclusive, &handle, nullptr, kept)) {
    return false;
  }
  bool ok = true;
  try {
    // Given the target's path, not the temporary one, so that an error names the file the caller
    // knows. The exception becomes a plain false, so that the handle is still closed and the
    // temporary file removed.
    win32::WriteHandle(handle, path, contents.data(), contents.size());
  } catch (const std::exception&) {
    ok = false;
  }
  // Flushing must come before the rename, or a power failure could leave the new name on data that
  // never reached the disk.
  ok = ok && (::FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) || win32::FailWithLastError());
  // The handle was opened for exclusive use and would block the rename if still open.
  win32::CloseNativeHandle(handle);
  ok = ok && (::MoveFileExW(temporary.c_str(), target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
              win32::FailWithLastError());
  if (!ok) {
    // Kept across the delete so that the caller sees why the replacement failed, not how the
    // cleanup went.
    const ErrorCode code = GetLastError();
    ::DeleteFileW(temporary.c_str());
    SetLastError(code);
  }
  return ok;
}

}  // namespace vlm::platform
