// Dynamic libraries on the host's loader.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/library.h"

#include <dlfcn.h>

#include <cerrno>

#include "platform/emulated/host_errors.h"
#include "platform/emulated/path_map.h"
#include "platform/host_path.h"
#include "platform/last_error.h"
#include "platform/paths.h"
#include "platform/search_path.h"

namespace vlm::platform {
namespace {

// Maps Windows-style module calls onto dlopen, dlsym and dlclose. A load completes the file name,
// finds the file through the Windows search and turns it into a host path before it calls the
// loader. A failure records a last error, and a reason text per thread that LibraryErrorText
// returns; a later success does not clear the text.
thread_local std::string t_library_error;

ModuleHandle FailLoad(ErrorCode code, std::string reason) {
  SetLastError(code);
  t_library_error = std::move(reason);
  return nullptr;
}

}  // namespace

ModuleHandle LoadLibrary(const std::string& name) {
  std::string file = name;
  std::string last = FileNameOf(name);
  // A final dot asks for no extension: "tool." becomes "tool", "tool" becomes "tool.DLL" and
  // "tool.drv" stays. Only the last component counts, so a dot in a directory name changes
  // nothing.
  if (!last.empty() && last.back() == '.') {
    file.pop_back();
  } else if (last.find('.') == std::string::npos) {
    file += ".DLL";
  }
  std::string found;
  if (file.find_first_of("\\/:") != std::string::npos) {
    found = SearchPath(file, "");
  } else {
    std::vector<std::string> dirs = LibrarySearchDirectories();
    found = SearchPath(file, "", &dirs);
  }
  if (found.empty()) {
    return FailLoad(ErrorCode::kFileNotFound, "The specified module could not be found.");
  }
  std::string host = HostPath(found);
  if (host.empty()) return FailLoad(GetLastError(), "The specified module could not be found.");
  ModuleHandle module = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* reason = ::dlerror();
    // ENOEXEC has no case in ErrorFromErrno, so the code becomes kHostErrorBase plus its number.
    return FailLoad(ErrorFromErrno(ENOEXEC), reason ? reason : "The library cannot be loaded.");
  }
  return module;
}

void* GetProcAddress(ModuleHandle module, const std::string& name) {
  if (!module) return FailLoad(ErrorFromErrno(EINVAL), "The handle is invalid.");
  ::dlerror();
  // dlerror was emptied just before, so the text read below belongs to this lookup.
  void* symbol = ::dlsym(module, name.c_str());
  if (!symbol) {
    const char* reason = ::dlerror();
    return FailLoad(ErrorCode::kFileNotFound,
                    reason ? reason : "The specified procedure could not be found.");
  }
  return symbol;
}

bool FreeLibrary(ModuleHandle module) {
  if (!module) return Fail(EINVAL);
  if (::dlclose(module) != 0) {
    const char* reason = ::dlerror();
    t_library_error = reason ? reason : "";
    return Fail(EINVAL);
  }
  return true;
}

std::string LibraryErrorText() { return t_library_error; }

}  // namespace vlm::platform
