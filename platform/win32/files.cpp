// File calls with their W functions; the atomic replacement renames a flushed temporary file
// over the old one with MoveFileExW, which the file system carries out as one step.
#include "platform/files.h"

#include <string>

#include "platform/paths.h"
#include "platform/win32/handle_io.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {
namespace {

bool Attributes(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA* data) {
  return ::GetFileAttributesExW(win32::Wide(path).c_str(), GetFileExInfoStandard, data) ||
         win32::FailWithLastError();
}

}  // namespace

bool FileExists(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return Attributes(path, &data) && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t GetFileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!Attributes(path, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    SetLastError(ErrorCode::kAccessDenied);
    return -1;
  }
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool DeleteFile(const std::string& path) {
  return ::DeleteFileW(win32::Wide(path).c_str()) || win32::FailWithLastError();
}

bool MoveFile(const std::string& from, const std::string& to, bool replace_existing) {
  const DWORD flags = MOVEFILE_COPY_ALLOWED | (replace_existing ? MOVEFILE_REPLACE_EXISTING : 0);
  return ::MoveFileExW(win32::Wide(from).c_str(), win32::Wide(to).c_str(), flags) ||
         win32::FailWithLastError();
}

bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists) {
  return ::CopyFileW(win32::Wide(from).c_str(), win32::Wide(to).c_str(), fail_if_exists) ||
         win32::FailWithLastError();
}

bool ReadWholeFile(const std::string& path, std::string* contents) {
  return win32::ReadWholeHandle(win32::Wide(path), contents);
}

bool ReplaceFileAtomically(const std::string& path, std::string_view contents) {
  const std::wstring target = win32::Wide(path);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    SetLastError(ErrorCode::kAccessDenied);
    return false;
  }
  const std::wstring temporary =
      target + L"." + std::to_wstring(::GetCurrentProcessId()) + L"." +
      std::to_wstring(::GetCurrentThreadId()) + L".tmp";
  NativeHandle handle = kNoHandle;
  if (!win32::OpenHandle(temporary, OpenMode::kCreate, ShareMode::kExclusive, &handle, nullptr)) {
    return false;
  }
  bool ok = true;
  try {
    win32::WriteHandle(handle, path, contents.data(), contents.size());
  } catch (const std::exception&) {
    ok = false;
  }
  ok = ok && (::FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) || win32::FailWithLastError());
  win32::CloseNativeHandle(handle);
  ok = ok && (::MoveFileExW(temporary.c_str(), target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
              win32::FailWithLastError());
  if (!ok) {
    const ErrorCode code = GetLastError();
    ::DeleteFileW(temporary.c_str());
    SetLastError(code);
  }
  return ok;
}

}  // namespace vlm::platform
