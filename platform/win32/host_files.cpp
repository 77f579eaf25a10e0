// Host paths on Windows are the Windows paths themselves, in UTF-8.
#include "platform/host_path.h"
#include "platform/win32/handle_io.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {

std::string HostPath(const std::string& path, Access access) {
  (void)access;  // the file system itself refuses a write where it allows none
  return path;
}

bool ReadHostFile(const std::string& host, std::string* contents) {
  return win32::ReadWholeHandle(win32::WideFromUtf8(host), contents);
}

bool WriteHostFile(const std::string& host, std::string_view contents) {
  NativeHandle handle = kNoHandle;
  if (!win32::ReplaceHandle(win32::WideFromUtf8(host), ShareMode::kDenyWrite, &handle, nullptr)) {
    return false;
  }
  bool ok = true;
  try {
    win32::WriteHandle(handle, host, contents.data(), contents.size());
  } catch (const std::exception&) {
    ok = false;
  }
  win32::CloseNativeHandle(handle);
  return ok;
}

}  // namespace vlm::platform
