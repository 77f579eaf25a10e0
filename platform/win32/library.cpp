// Dynamic libraries: LoadLibraryExW by absolute path, so that the library's own
// dependencies are looked for beside it first.
#include "platform/library.h"

#include "platform/paths.h"
#include "platform/search_path.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {
namespace {

thread_local std::string t_library_error;

bool HasExtension(const std::string& name) {
  const std::string file = FileNameOf(name);
  return file.find('.') != std::string::npos;
}

}  // namespace

ModuleHandle LoadLibrary(const std::string& name) {
  std::string path = name;
  const bool qualified = DriveLetterOf(name) != 0 || (name.size() > 1 && IsSeparator(name[0]));
  if (!qualified) {
    // The Windows search order, with the directories of this system rather than the
    // loader's own (which would put the current directory before the system's).
    std::string wanted = name;
    if (!wanted.empty() && wanted.back() == '.') wanted.pop_back();
    const std::vector<std::string> dirs = LibrarySearchDirectories();
    path = SearchPath(wanted, HasExtension(name) ? "" : ".DLL", &dirs);
    if (path.empty()) {
      SetLastError(ErrorCode(ERROR_MOD_NOT_FOUND));
      t_library_error = SystemErrorText(GetLastError());
      return nullptr;
    }
  }
  HMODULE module =
      ::LoadLibraryExW(win32::Wide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    win32::FailWithLastError();
    t_library_error = SystemErrorText(GetLastError());
    return nullptr;
  }
  return module;
}

void* GetProcAddress(ModuleHandle module, const std::string& name) {
  FARPROC proc = ::GetProcAddress(static_cast<HMODULE>(module), name.c_str());
  if (!proc) {
    win32::FailWithLastError();
    t_library_error = SystemErrorText(GetLastError());
    return nullptr;
  }
  return reinterpret_cast<void*>(proc);
}

bool FreeLibrary(ModuleHandle module) {
  return ::FreeLibrary(static_cast<HMODULE>(module)) || win32::FailWithLastError();
}

std::string LibraryErrorText() { return t_library_error; }

}  // namespace vlm::platform
