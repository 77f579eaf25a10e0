// Finding programs and libraries with SearchPathW, and the running program's own name.
#include "platform/search_path.h"

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/system_info.h"
#include "platform/directories.h"
#include "platform/host_path.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {
namespace {

std::wstring ModuleFileName() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return L"";
    if (length < buffer.size()) return buffer.substr(0, length);
    buffer.resize(buffer.size() * 2);
  }
}

std::string Search(const wchar_t* dir, const std::string& name, const std::string& extension) {
  const std::wstring wide_name = win32::Wide(name);
  const std::wstring wide_ext = win32::Wide(extension);
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        win32::g_system.SearchPathW(dir, wide_name.c_str(), extension.empty() ? nullptr : wide_ext.c_str(),
                      static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return "";
    if (length < buffer.size()) return win32::Utf8(buffer.substr(0, length));
    buffer.resize(length);
  }
}

}  // namespace

std::string GetProgramFileName() { return win32::Utf8(ModuleFileName()); }

std::string GetProgramDirectory() { return DirectoryOf(GetProgramFileName()); }

std::string ProgramHostDirectory() {
  const std::wstring file = ModuleFileName();
  const size_t slash = file.find_last_of(L"\\/");
  return slash == std::wstring::npos ? "" : win32::Utf8(file.substr(0, slash));
}

namespace {

// The directories of the Path variable, in order.
void AppendPathDirectories(std::vector<std::string>* dirs) {
  const std::string path = GetEnvironmentVariable("Path");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) dirs->push_back(path.substr(start, end - start));
    start = end + 1;
  }
}

// The search order of search_path.h, given to SearchPathW as a list of its own: without one
// the call puts the current directory after the system directories (safe search mode, on
// by default), and a same-named file would be found elsewhere than on the emulated machine.
std::vector<std::string> DefaultSearchDirectories() {
  std::vector<std::string> dirs;
  const std::string program = GetProgramDirectory();
  if (!program.empty()) dirs.push_back(program);
  dirs.push_back(GetCurrentDirectory());
  dirs.push_back(GetSystemDirectory());
  dirs.push_back(GetWindowsDirectory());
  AppendPathDirectories(&dirs);
  return dirs;
}

}  // namespace

std::string SearchPath(const std::string& name, const std::string& extension,
                       const std::vector<std::string>* dirs) {
  // A name with a directory part is looked for only where it points.
  const bool has_dir = name.find_first_of("\\/:") != std::string::npos;
  std::vector<std::string> order;
  if (has_dir) {
    order.push_back(GetCurrentDirectory());
  } else if (!dirs) {
    order = DefaultSearchDirectories();
  }
  if (has_dir || !dirs) dirs = &order;
  for (const std::string& dir : *dirs) {
    const std::wstring wide_dir = win32::Wide(dir);
    std::string found = Search(wide_dir.c_str(), name, extension);
    if (!found.empty()) return found;
  }
  SetLastError(ErrorCode::kFileNotFound);
  return "";
}

std::vector<std::string> LibrarySearchDirectories() {
  std::vector<std::string> dirs{GetProgramDirectory(), GetSystemDirectory(), GetWindowsDirectory(),
                                GetCurrentDirectory()};
  AppendPathDirectories(&dirs);
  return dirs;
}

bool GetShortPathName(const std::string& path, std::string* short_path) {
  const std::wstring wide = win32::Wide(path);
  const DWORD length = ::GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (length == 0) return win32::FailWithLastError();
  std::wstring buffer(length, L'\0');
  const DWORD written = ::GetShortPathNameW(wide.c_str(), buffer.data(), length);
  if (written == 0 || written >= length) return win32::FailWithLastError();
  *short_path = win32::Utf8(buffer.substr(0, written));
  return true;
}

}  // namespace vlm::platform
