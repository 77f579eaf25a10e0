// File attributes and DOS date and time through the W calls; DOS times are local time.
#include "platform/attributes.h"

#include "platform/win32/dos_time.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {
namespace {

// The bits SetFileAttributes passes on; others are dropped silently, so 0x30 (directory and
// archive) becomes 0x20.
constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                            FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

}  // namespace

// On failure the result is INVALID_FILE_ATTRIBUTES, which has all bits set: compare with it before
// testing single bits.
uint32_t GetFileAttributes(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(win32::WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) win32::FailWithLastError();
  return attributes;
}

bool SetFileAttributes(const std::string& path, uint32_t attributes) {
  const std::wstring wide = win32::WidePath(path);
  const DWORD old = ::GetFileAttributesW(wide.c_str());
  if (old == INVALID_FILE_ATTRIBUTES) return win32::FailWithLastError();
  if (old & FILE_ATTRIBUTE_DIRECTORY) return true;  // directories keep theirs
  DWORD wanted = attributes & kSettable;
  // NORMAL is valid only alone and stands for no other attribute, so a request of 0 or 0x10 clears
  // all four settable bits.
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  return ::SetFileAttributesW(wide.c_str(), wanted) || win32::FailWithLastError();
}

bool GetFileDosDateTime(const std::string& path, uint32_t* dos) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(win32::WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
    return win32::FailWithLastError();
  }
  *dos = win32::DosTimeOf(data.ftLastWriteTime);
  return true;
}

bool SetFileDosDateTime(const std::string& path, uint32_t dos) {
  FILETIME time;
  // Converting first means a bad DOS value fails before the file is opened.
  if (!win32::FileTimeOfDos(dos, &time)) return false;
  // Asking only for attribute access and sharing everything lets a file be stamped while others
  // have it open. Backup semantics are what allow a directory to be opened.
  win32::Handle file(win32::g_system.CreateFileW(win32::WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return win32::FailWithLastError();
  // The null arguments leave the creation and last access times unchanged.
  return ::SetFileTime(file.get(), nullptr, nullptr, &time) || win32::FailWithLastError();
}

}  // namespace vlm::platform
