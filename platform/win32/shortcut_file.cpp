// Shortcut files of Windows, written and read by the shell itself through IShellLinkW and
// IPersistFile, so that every field lands where the shell looks for it.
#include "platform/shell_link/shortcut_file.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/win32/windows_api.h"

namespace vlm::platform {
namespace {

// COM for the calling thread for as long as this lives (a thread that has it already keeps
// its own apartment).
class ComScope {
 public:
  ComScope() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) ::CoUninitialize();
  }
 private:
  HRESULT hr_;
};

template <typename T>
class ComPtr {
 public:
  ~ComPtr() {
    if (p_) p_->Release();
  }
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
 private:
  T* p_ = nullptr;
};

constexpr size_t kMaxText = 65535;

void CheckLength(const std::string& text) {
  if (text.size() > kMaxText) throw EShellLinkError("Shortcut text too long");
}

bool Failed(HRESULT hr) {
  SetLastError(HRESULT_FACILITY(hr) == FACILITY_WIN32 ? static_cast<ErrorCode>(HRESULT_CODE(hr))
                                                      : ErrorCode::kAccessDenied);
  return false;
}

}  // namespace

bool SaveShortcut(const std::string& file, const ShellLink& link) {
  for (const std::string* text : {&link.target, &link.arguments, &link.working_directory,
                                   &link.icon_location, &link.description, &link.relative_path}) {
    CheckLength(*text);
  }
  ComScope com;
  ComPtr<IShellLinkW> shell_link;
  HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(shell_link.out()));
  if (FAILED(hr)) return Failed(hr);
  shell_link->SetPath(win32::Wide(link.target).c_str());
  shell_link->SetArguments(win32::Wide(link.arguments).c_str());
  shell_link->SetWorkingDirectory(win32::Wide(link.working_directory).c_str());
  shell_link->SetDescription(win32::Wide(link.description).c_str());
  if (!link.icon_location.empty()) {
    shell_link->SetIconLocation(win32::Wide(link.icon_location).c_str(), link.icon_index);
  }
  if (!link.relative_path.empty()) shell_link->SetRelativePath(win32::Wide(link.relative_path).c_str(), 0);
  shell_link->SetShowCmd(static_cast<int>(link.show_command));
  ComPtr<IPersistFile> persist;
  hr = shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(persist.out()));
  if (FAILED(hr)) return Failed(hr);
  hr = persist->Save(win32::Wide(file).c_str(), TRUE);
  return SUCCEEDED(hr) || Failed(hr);
}

std::optional<ShellLink> LoadShortcut(const std::string& file) {
  ComScope com;
  ComPtr<IShellLinkW> shell_link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(shell_link.out())))) {
    return std::nullopt;
  }
  ComPtr<IPersistFile> persist;
  if (FAILED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(persist.out()))) ||
      FAILED(persist->Load(win32::Wide(file).c_str(), STGM_READ))) {
    return std::nullopt;
  }
  ShellLink link;
  wchar_t text[INFOTIPSIZE + MAX_PATH];
  const int size = static_cast<int>(std::size(text));
  // The target through the item list first: it names the file in UTF-16 whatever the ANSI
  // code page. Wine keeps the raw path only in the link's ANSI field, so a Cyrillic target
  // read back through GetPath under a Western code page comes back as question marks.
  PIDLIST_ABSOLUTE items = nullptr;
  if (SUCCEEDED(shell_link->GetIDList(&items)) && items && ::SHGetPathFromIDListW(items, text)) {
    link.target = win32::Utf8(text);
  } else if (SUCCEEDED(shell_link->GetPath(text, size, nullptr, SLGP_RAWPATH))) {
    link.target = win32::Utf8(text);
  }
  ::CoTaskMemFree(items);
  if (SUCCEEDED(shell_link->GetArguments(text, size))) link.arguments = win32::Utf8(text);
  if (SUCCEEDED(shell_link->GetWorkingDirectory(text, size))) link.working_directory = win32::Utf8(text);
  if (SUCCEEDED(shell_link->GetDescription(text, size))) link.description = win32::Utf8(text);
  int icon = 0;
  if (SUCCEEDED(shell_link->GetIconLocation(text, size, &icon))) {
    link.icon_location = win32::Utf8(text);
    link.icon_index = icon;
  }
  int show = SW_SHOWNORMAL;
  if (SUCCEEDED(shell_link->GetShowCmd(&show))) {
    link.show_command = show == SW_SHOWMAXIMIZED    ? ShowCommand::kMaximized
                        : show == SW_SHOWMINNOACTIVE ? ShowCommand::kMinNoActive
                                                     : ShowCommand::kNormal;
  }
  return link;
}

}  // namespace vlm::platform
