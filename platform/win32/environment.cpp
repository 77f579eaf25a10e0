// The environment of a Windows process, and the broadcast that tells the running programs
// about a changed system environment.
#include "platform/environment.h"

#include <vector>

#include "platform/win32/windows_api.h"

namespace vlm::platform {
namespace {

// Tells a missing variable from an empty one. Both make the call return 0, so the last error is
// cleared beforehand; otherwise a leftover ERROR_ENVVAR_NOT_FOUND would make an empty value look
// missing.
std::optional<std::wstring> Find(const std::wstring& name) {
  std::vector<wchar_t> buffer(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length =
        ::GetEnvironmentVariableW(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    // On success the length excludes the terminator; for a short buffer it is the size needed,
    // including it. A value of 300 characters first gives 301, the buffer grows from 256 to 301,
    // and the next call gives 300. Looping covers a value that grows between calls.
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(length);
  }
}

}  // namespace

std::optional<std::string> FindEnvironmentVariable(const std::string& name) {
  auto value = Find(win32::Wide(name));
  if (!value) return std::nullopt;
  return win32::Utf8(*value);
}

// Missing and empty both come back as ""; use FindEnvironmentVariable where the difference
// matters.
std::string GetEnvironmentVariable(const std::string& name) {
  return FindEnvironmentVariable(name).value_or("");
}

// nullopt removes the variable, while an empty string is passed on as a value.
void SetEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
  ::SetEnvironmentVariableW(win32::Wide(name).c_str(),
                            value ? win32::Wide(*value).c_str() : nullptr);
}

std::string ExpandEnvironmentStrings(const std::string& text) {
  const std::wstring wide = win32::Wide(text);
  std::vector<wchar_t> buffer(wide.size() + 256);
  for (;;) {
    const DWORD length = ::ExpandEnvironmentStringsW(wide.c_str(), buffer.data(),
                                                     static_cast<DWORD>(buffer.size()));
    // On failure the caller gets the text back unexpanded.
    if (length == 0) return text;
    // Here the length includes the terminator, unlike in Find: hence <= and the - 1.
    if (length <= buffer.size()) return win32::Utf8(std::wstring(buffer.data(), length - 1));
    buffer.resize(length);
  }
}

EnvironmentBlock GetEnvironmentStrings() {
  EnvironmentBlock block;
  wchar_t* strings = ::GetEnvironmentStringsW();
  if (!strings) return block;
  // The block is a run of zero-terminated strings closed by an empty one, so each step skips a
  // string and its terminator.
  for (const wchar_t* p = strings; *p; p += wcslen(p) + 1) {
    const std::wstring entry = p;
    // "=C:=C:\DIR": the per-drive current directories, no variables.
    const size_t equals = entry.find(L'=', 1);
    // The search starts at 1, so a leading '=' is not taken for the separator. The first one after
    // that splits the entry: "A=B=C" gives "A" and "B=C".
    if (entry[0] == L'=' || equals == std::wstring::npos) continue;
    block.emplace_back(win32::Utf8(entry.substr(0, equals)), win32::Utf8(entry.substr(equals + 1)));
  }
  ::FreeEnvironmentStringsW(strings);
  return block;
}

std::optional<std::string> GetHostVariable(const std::string& name) {
  auto value = Find(win32::Wide(name));
  if (!value) return std::nullopt;
  return win32::Utf8(*value);
}

void SetHostVariable(const std::string& name, const std::string& value) {
  ::SetEnvironmentVariableW(win32::Wide(name).c_str(), win32::Wide(value).c_str());
}

// Blocks the caller: the 5000 ms limit applies to each window in turn, so several slow ones add
// up.
void BroadcastEnvironmentChange() {
  // A window that does not answer within the timeout is skipped, a hung one at once: a
  // plain SendMessage would wait for it for ever.
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                        reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG, 5000,
                        &result);
}

}  // namespace vlm::platform
