// The Windows, system and temporary directories and the version of Windows.
#include "platform/system_info.h"

#include "platform/test_hooks.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {
namespace {

template <typename Call>
std::string Directory(Call call) {
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = call(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return "";
  return win32::Utf8(std::wstring(buffer, length));
}

}  // namespace

std::string GetWindowsDirectory() {
  return Directory([](wchar_t* b, UINT n) { return ::GetWindowsDirectoryW(b, n); });
}

std::string GetSystemDirectory() {
  return Directory([](wchar_t* b, UINT n) { return ::GetSystemDirectoryW(b, n); });
}

std::string GetTempPath() {
  std::string dir = Directory([](wchar_t* b, UINT n) { return ::GetTempPathW(n, b); });
  if (dir.empty()) dir = GetWindowsDirectory();
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

OsVersionInfo GetVersionEx() {
  // A test hook (test builds only) takes the branches written for Windows 98, which no
  // machine of today can otherwise reach.
  if (TestHookValue(TestHook::kWindowsVersion).value_or("") == "9x") {
    return {4, 10, 67766446, 1, " A "};
  }
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // GetVersionExW reports the newest Windows the program's manifest declares support for.
  if (!::GetVersionExW(&info)) return {5, 1, 2600, 2, ""};
  return {info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber, info.dwPlatformId,
          win32::Utf8(info.szCSDVersion)};
}

}  // namespace vlm::platform
