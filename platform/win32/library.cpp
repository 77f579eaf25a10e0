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
  // A library built with the static thread library of mingw-w64 holds its own module while a
  // thread that called into it lives, and lets go of it when that thread ends. The plug-in
  // stage frees its libraries on the worker, so that hold was the last reference: the
  // library was unloaded inside the worker's own exit, where its detach waited for the
  // exiting thread, and setup never ended after an installation. Kept loaded until the
  // process ends, the library is unloaded with it instead. (Its files stay in use either
  // way until the worker has ended.)
  HMODULE pinned = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, win32::Wide(path).c_str(), &pinned);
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
