// Directory calls and the current directory with their W functions.
#include "platform/directories.h"

#include "platform/paths.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {

bool CreateDirectory(const std::string& path) {
  return win32::g_system.CreateDirectoryW(win32::WidePath(path).c_str(), nullptr) ||
         win32::FailWithLastError();
}

bool ForceDirectories(const std::string& path) {
  if (DirectoryExists(path)) return true;
  const std::string parent = DirectoryOf(path);
  if (!parent.empty() && parent != path && !ForceDirectories(parent)) return false;
  return CreateDirectory(path) || DirectoryExists(path);
}

bool RemoveDirectory(const std::string& path) {
  return ::RemoveDirectoryW(win32::WidePath(path).c_str()) || win32::FailWithLastError();
}

bool DirectoryExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(win32::WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string GetCurrentDirectory() {
  const DWORD length = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring buffer(length, L'\0');
  const DWORD written = ::GetCurrentDirectoryW(length, buffer.data());
  return written && written < length ? win32::Utf8(buffer.substr(0, written)) : "";
}

bool SetCurrentDirectory(const std::string& path) {
  // The directory dialog changes drives with it: an empty drive answers with an error, not
  // with the system's "no disk" box.
  win32::NoCriticalErrorBoxes quiet;
  return win32::g_system.SetCurrentDirectoryW(win32::Wide(path).c_str()) || win32::FailWithLastError();
}

}  // namespace vlm::platform
