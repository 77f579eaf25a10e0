// The archive reader's host files on Windows: UTF-8 names below a destination directory,
// and no step through a reparse point (a symbolic link or junction), so that an archive
// never writes outside its destination.
#include "platform/unzip_support.h"

#include "platform/codepage.h"
#include "platform/win32/dos_time.h"
#include "platform/win32/handle_io.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {
namespace {

bool IsDotName(const std::string& name) { return name.empty() || name == "." || name == ".."; }

bool IsBadName(const std::string& name) {
  return IsDotName(name) || name.find_first_of("/\\:") != std::string::npos;
}

DWORD AttributesOf(const std::string& host) {
  return ::GetFileAttributesW(win32::WideFromUtf8(host).c_str());
}

bool FailWith(DWORD code) {
  ::SetLastError(code);
  return win32::FailWithLastError();
}

}  // namespace

bool HostFile::OpenRead(const std::string& host, ShareMode share, OpenFailure* failure) {
  Close();
  const DWORD attributes = AttributesOf(host);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (failure) *failure = OpenFailure::Of(ErrorCode::kAccessDenied);
    return FailWith(ERROR_ACCESS_DENIED);
  }
  if (!win32::OpenHandle(win32::WideFromUtf8(host), OpenMode::kRead, share, &handle_, failure)) {
    return false;
  }
  name_ = host;
  return true;
}

void HostFile::Close() {
  win32::CloseNativeHandle(handle_);
  handle_ = kNoHandle;
}

size_t HostFile::Read(void* buffer, size_t count) { return win32::ReadHandle(handle_, buffer, count); }

void HostFile::Write(const void* data, size_t count) {
  win32::WriteHandle(handle_, name_, data, count);
}

int64_t HostFile::Seek(int64_t offset, SeekOrigin origin) {
  return win32::SeekHandle(handle_, offset, origin);
}

int64_t HostFile::Size() const { return win32::HandleSize(handle_); }

bool HostFileExists(const std::string& host) {
  const DWORD attributes = AttributesOf(host);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool HostFileDosTime(const std::string& host, uint32_t* dos) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(win32::WideFromUtf8(host).c_str(), GetFileExInfoStandard, &data)) {
    return win32::FailWithLastError();
  }
  *dos = win32::DosTimeOf(data.ftLastWriteTime);
  return true;
}

bool HostDirectory::Open(const std::string& host, bool create) {
  std::string path = host;
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  if (create) {
    // Every missing directory from the top down.
    for (size_t pos = path.find_first_of("\\/", 3); ; pos = path.find_first_of("\\/", pos + 1)) {
      const std::string part = path.substr(0, pos);
      win32::g_system.CreateDirectoryW(win32::WideFromUtf8(part).c_str(), nullptr);
      if (pos == std::string::npos) break;
    }
  }
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return win32::FailWithLastError();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FailWith(ERROR_PATH_NOT_FOUND);
  host_ = path;
  return true;
}

std::string HostDirectory::PathOf(const std::string& name) const {
  if (!host_.empty() && (host_.back() == '\\' || host_.back() == '/')) return host_ + name;
  return host_ + "\\" + name;
}

// Windows itself finds names without regard to case; the name as it exists is what the
// callers compare against.
std::string HostDirectory::Match(const std::string& name) const {
  WIN32_FIND_DATAW found;
  HANDLE find = win32::g_system.FindFirstFileW(win32::WideFromUtf8(PathOf(name)).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return name;
  ::FindClose(find);
  if (name.find_first_of("*?") != std::string::npos) return name;
  return win32::Utf8(found.cFileName);
}

bool HostDirectory::Sub(const std::string& name, bool create, HostDirectory* sub) const {
  if (IsBadName(name)) return FailWith(ERROR_INVALID_NAME);
  const std::string path = PathOf(Match(name));
  DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (::GetLastError() != ERROR_FILE_NOT_FOUND || !create) return win32::FailWithLastError();
    if (!win32::g_system.CreateDirectoryW(win32::WideFromUtf8(path).c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return win32::FailWithLastError();
    }
    attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return win32::FailWithLastError();
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FailWith(ERROR_CANT_RESOLVE_FILENAME);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FailWith(ERROR_PATH_NOT_FOUND);
  sub->host_ = path;
  return true;
}

bool HostDirectory::FileExists(const std::string& name) const {
  return HostFileExists(PathOf(Match(name)));
}

bool HostDirectory::CreateFile(const std::string& name, uint32_t execute_bits, HostFile* file,
                               OpenFailure* failure) const {
  (void)execute_bits;  // Windows keeps no execute bits
  auto fail = [&](DWORD code) {
    FailWith(code);
    if (failure) *failure = OpenFailure::Of(GetLastError());
    return false;
  };
  if (IsBadName(name)) return fail(ERROR_INVALID_NAME);
  const std::string path = PathOf(Match(name));
  const DWORD attributes = AttributesOf(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return fail(ERROR_CANT_RESOLVE_FILENAME);
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
      return fail(ERROR_ACCESS_DENIED);
    }
  }
  file->Close();
  if (!win32::ReplaceHandle(win32::WideFromUtf8(path), ShareMode::kDenyWrite, &file->handle_,
                           failure)) {
    return false;
  }
  file->name_ = path;
  return true;
}

bool HostDirectory::DeleteFile(const std::string& name) const {
  return ::DeleteFileW(win32::WideFromUtf8(PathOf(Match(name))).c_str()) ||
         win32::FailWithLastError();
}

bool HostDirectory::SetDosDateTime(const std::string& name, uint32_t dos) const {
  const std::string path = PathOf(Match(name));
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return win32::FailWithLastError();
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FailWith(ERROR_CANT_RESOLVE_FILENAME);
  FILETIME time;
  if (!win32::FileTimeOfDos(dos, &time)) return false;
  win32::Handle handle(win32::g_system.CreateFileW(win32::WideFromUtf8(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return win32::FailWithLastError();
  return ::SetFileTime(handle.get(), nullptr, nullptr, &time) || win32::FailWithLastError();
}

bool HostDirectory::SetAttributes(const std::string& name, uint32_t attributes) const {
  const std::string path = PathOf(Match(name));
  const DWORD old = AttributesOf(path);
  if (old == INVALID_FILE_ATTRIBUTES) return win32::FailWithLastError();
  if (old & FILE_ATTRIBUTE_REPARSE_POINT) return FailWith(ERROR_CANT_RESOLVE_FILENAME);
  if (old & FILE_ATTRIBUTE_DIRECTORY) return true;  // directories keep theirs
  DWORD wanted = attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  return ::SetFileAttributesW(win32::WideFromUtf8(path).c_str(), wanted) ||
         win32::FailWithLastError();
}

}  // namespace vlm::platform
