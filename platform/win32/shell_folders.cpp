// The shell folders of Windows from SHGetFolderPathW. (The Shell Folders key is only a
// compatibility copy and may be missing, in the 32-bit view in particular.)
#include "platform/shell_folders.h"

#include <shlobj.h>

#include "platform/name_case.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {

std::optional<std::string> GetShellFolder(RegRoot root, const std::string& name) {
  struct Folder {
    const char* name;
    int common, user;
  };
  static constexpr Folder kFolders[] = {
      {"PROGRAMS", CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS},
      {"DESKTOP", CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY},
      {"STARTUP", CSIDL_COMMON_STARTUP, CSIDL_STARTUP},
      {"START MENU", CSIDL_COMMON_STARTMENU, CSIDL_STARTMENU},
  };
  std::string wanted = UpperName(name);
  const bool common = wanted.rfind("COMMON ", 0) == 0;
  if (common) wanted.erase(0, 7);
  if (common != (root == RegRoot::kLocalMachine)) return std::nullopt;
  for (const Folder& folder : kFolders) {
    if (wanted != folder.name) continue;
    wchar_t path[MAX_PATH];
    if (FAILED(::SHGetFolderPathW(nullptr, common ? folder.common : folder.user, nullptr,
                                  SHGFP_TYPE_CURRENT, path))) {
      return std::nullopt;
    }
    return win32::Utf8(path);
  }
  return std::nullopt;
}

}  // namespace vlm::platform
