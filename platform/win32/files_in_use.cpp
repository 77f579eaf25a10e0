// Files held open by running programs on Windows: the Restart Manager names them (loaded
// where the system has it: Vista and later; Wine has the library but may know no holder),
// and MoveFileExW with MOVEFILE_DELAY_UNTIL_REBOOT leaves the replacement or deletion to the
// next restart, which the session manager carries out before any program runs.
#include "platform/files_in_use.h"

// restartmanager.h needs windows.h before it.
#include "platform/win32/windows_api.h"

#include <restartmanager.h>

namespace vlm::platform {
namespace {

constexpr const wchar_t* kSessionManagerKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const wchar_t* kPendingValue = L"PendingFileRenameOperations";

using StartSession = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
using RegisterResources = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT,
                                         LPCWSTR*);
using GetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
using EndSession = DWORD(WINAPI*)(DWORD);

// A function of the library by name; nullptr when the library lacks it. (FARPROC to a
// typed pointer goes through void*, which is what GetProcAddress really returns.)
template <typename Function>
Function Find(HMODULE library, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

// A path of the pending list without its NT prefix ("\??\") and replace mark ("!").
std::string Stripped(std::wstring path) {
  if (!path.empty() && path[0] == L'!') path.erase(0, 1);
  if (path.rfind(L"\\??\\", 0) == 0) path.erase(0, 4);
  return win32::Utf8(path);
}

}  // namespace

std::vector<std::string> FileHolders(const std::string& path) {
  std::vector<std::string> holders;
  HMODULE library = ::LoadLibraryExW(L"rstrtmgr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!library) library = ::LoadLibraryW(L"rstrtmgr.dll");
  if (!library) return holders;
  const auto start = Find<StartSession>(library, "RmStartSession");
  const auto add = Find<RegisterResources>(library, "RmRegisterResources");
  const auto list = Find<GetList>(library, "RmGetList");
  const auto end = Find<EndSession>(library, "RmEndSession");
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (start && add && list && end && start(&session, 0, key) == ERROR_SUCCESS) {
    const std::wstring wide = win32::Wide(path);
    LPCWSTR files[] = {wide.c_str()};
    if (add(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
      // The list may grow between the two calls: ask again with the size it needs.
      std::vector<RM_PROCESS_INFO> found(4);
      for (int attempt = 0; attempt < 3; ++attempt) {
        UINT needed = 0;
        UINT count = static_cast<UINT>(found.size());
        DWORD reasons = 0;
        const DWORD result = list(session, &needed, &count, found.data(), &reasons);
        if (result == ERROR_MORE_DATA) {
          found.resize(needed + 2);
          continue;
        }
        if (result == ERROR_SUCCESS) {
          for (UINT i = 0; i < count; ++i) {
            holders.push_back(win32::Utf8(found[i].strAppName) + " (" +
                              std::to_string(found[i].Process.dwProcessId) + ")");
          }
        }
        break;
      }
    }
    end(session);
  }
  ::FreeLibrary(library);
  return holders;
}

bool MoveFileAtRestart(const std::string& from, const std::string& to) {
  const std::wstring source = win32::Wide(from);
  const std::wstring target = win32::Wide(to);
  const DWORD flags = MOVEFILE_DELAY_UNTIL_REBOOT | (to.empty() ? 0 : MOVEFILE_REPLACE_EXISTING);
  if (::MoveFileExW(source.c_str(), to.empty() ? nullptr : target.c_str(), flags)) return true;
  return win32::FailWithLastError();
}

std::vector<std::pair<std::string, std::string>> PendingFileOperations() {
  std::vector<std::pair<std::string, std::string>> operations;
  DWORD bytes = 0;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingValue, RRF_RT_REG_MULTI_SZ,
                     nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
    return operations;
  }
  std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 2, L'\0');
  bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingValue, RRF_RT_REG_MULTI_SZ,
                     nullptr, data.data(), &bytes) != ERROR_SUCCESS) {
    return operations;
  }
  // Pairs of NUL-terminated strings; a deletion's target is an empty string, so the list
  // is read by count, not up to its first empty string.
  std::vector<std::wstring> strings;
  const size_t count = bytes / sizeof(wchar_t);
  for (size_t at = 0; at < count;) {
    const std::wstring item(data.data() + at);
    strings.push_back(item);
    at += item.size() + 1;
  }
  // The list's own end: the last terminators.
  while (strings.size() % 2 != 0 && !strings.empty() && strings.back().empty()) strings.pop_back();
  for (size_t i = 0; i + 1 < strings.size(); i += 2) {
    operations.emplace_back(Stripped(strings[i]), Stripped(strings[i + 1]));
  }
  return operations;
}

}  // namespace vlm::platform
