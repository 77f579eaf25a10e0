// The window robot.
#include "tests/win32_ui/ui_driver.h"

#include <cstdio>
#include <cstdlib>

#include "platform/win32_ui/wide_text.h"

namespace vlm::uitest {
namespace {

Driver* current = nullptr;

bool IsMessageBox(HWND window) {
  wchar_t cls[32] = {};
  GetClassNameW(window, cls, 32);
  // A message box is a plain dialog whose text is the static control 0xFFFF.
  return std::wstring(cls) == L"#32770" && GetDlgItem(window, 0xFFFF) != nullptr;
}

}  // namespace

std::string Narrow(const std::wstring& text) { return win32::Utf8FromWide(text); }

void Note(const std::string& what) {
  std::printf("ui: %s\n", what.c_str());
  std::fflush(stdout);
}

void Fail(const std::string& what) {
  std::printf("ui: FAILED: %s\n", what.c_str());
  std::fflush(stdout);
  if (current) current->Kill();  // a program left running would hold the next run's lock
  std::exit(1);
}

bool WaitFor(const std::function<bool()>& ready, double seconds) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  while (!ready()) {
    if (GetTickCount64() > deadline) return false;
    Sleep(50);
  }
  return true;
}

Driver::Driver(const std::wstring& command_line, const std::wstring& directory,
               const std::wstring& screenshots)
    : screenshots_(screenshots) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring line = command_line;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      directory.c_str(), &startup, &process_)) {
    Fail("cannot start " + Narrow(command_line));
  }
  current = this;
  WaitForInputIdle(process_.hProcess, 10000);
}

Driver::~Driver() {
  if (current == this) current = nullptr;
  if (!process_.hProcess) return;
  Kill();
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

void Driver::Kill() {
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.hProcess, 99);
    WaitForSingleObject(process_.hProcess, 5000);
  }
}

struct WindowSearch {
  DWORD pid;
  std::vector<HWND> found;
};

// The enumeration callbacks are stdcall on 32-bit Windows, which a lambda cannot be.
static BOOL CALLBACK CollectTopWindow(HWND window, LPARAM data) {
  auto& s = *reinterpret_cast<WindowSearch*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == s.pid && IsWindowVisible(window)) s.found.push_back(window);
  return TRUE;
}

std::vector<HWND> Driver::TopWindows() const {
  WindowSearch search{process_.dwProcessId, {}};
  EnumWindows(&CollectTopWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND Driver::WaitWindow(const wchar_t* cls, double seconds) {
  HWND found = nullptr;
  WaitFor(
      [&] {
        for (HWND window : TopWindows()) {
          wchar_t name[64] = {};
          GetClassNameW(window, name, 64);
          if (std::wstring(name) == cls) found = window;
        }
        return found != nullptr;
      },
      seconds);
  if (!found) {
    std::wstring box;
    if (HWND b = FindBox()) box = Text(GetDlgItem(b, 0xFFFF));
    Fail("no window of class " + Narrow(cls) + (box.empty() ? "" : "; a box says: " + Narrow(box)));
  }
  return found;
}

struct ControlSearch {
  int id;
  HWND found;
};

static BOOL CALLBACK FindControl(HWND child, LPARAM data) {
  auto& s = *reinterpret_cast<ControlSearch*>(data);
  if (GetDlgCtrlID(child) != s.id) return TRUE;
  // A page dialog carries its template's number as id: a control wins over it.
  wchar_t cls[32] = {};
  GetClassNameW(child, cls, 32);
  const bool dialog = std::wstring(cls) == L"#32770";
  if (dialog && s.found) return TRUE;
  s.found = child;
  return dialog ? TRUE : FALSE;
}

HWND Driver::Control(HWND window, int id) const {
  ControlSearch search{id, nullptr};
  EnumChildWindows(window, &FindControl, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND Driver::WaitControl(HWND window, int id, double seconds) {
  HWND control = nullptr;
  if (!WaitFor(
          [&] {
            control = Control(window, id);
            return control && IsWindowVisible(control);
          },
          seconds)) {
    std::wstring box;
    if (HWND b = FindBox()) box = Text(GetDlgItem(b, 0xFFFF));
    Fail("control " + std::to_string(id) + " never showed" +
         (box.empty() ? "" : "; a box says: " + Narrow(box)));
  }
  return control;
}

std::wstring Driver::Text(HWND control) const {
  wchar_t buffer[4096] = {};
  DWORD_PTR length = 0;
  SendMessageTimeoutW(control, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer),
                      SMTO_ABORTIFHUNG, 5000, &length);
  return std::wstring(buffer, length);
}

void Driver::Click(HWND button) {
  if (!IsWindowEnabled(button) || !IsWindowVisible(button)) {
    Fail("button " + std::to_string(GetDlgCtrlID(button)) + " cannot be clicked");
  }
  PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
}

void Driver::Key(UINT virtual_key) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(process_.dwThreadId, &info) || !info.hwndFocus) {
    Fail("no control has the keyboard focus");
  }
  KeyTo(info.hwndFocus, virtual_key);
}

int Driver::TreeItemImage(HWND tree, HTREEITEM item) const {
  void* remote = VirtualAllocEx(process_.hProcess, nullptr, sizeof(TVITEMW), MEM_COMMIT | MEM_RESERVE,
                                PAGE_READWRITE);
  if (!remote) return -1;
  TVITEMW record{};
  record.mask = TVIF_IMAGE | TVIF_HANDLE;
  record.hItem = item;
  record.iImage = -1;
  int image = -1;
  if (WriteProcessMemory(process_.hProcess, remote, &record, sizeof record, nullptr) &&
      SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote)) &&
      ReadProcessMemory(process_.hProcess, remote, &record, sizeof record, nullptr)) {
    image = record.iImage;
  }
  VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
  return image;
}

void Driver::KeyTo(HWND control, UINT virtual_key) {
  // Through the queue, where the program's loop hands it to the dialog manager.
  PostMessageW(control, WM_KEYDOWN, virtual_key, 1);
  PostMessageW(control, WM_KEYUP, virtual_key, 0xC0000001);
}

void Driver::Type(HWND edit, const std::wstring& text) {
  SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                      SMTO_ABORTIFHUNG, 5000, nullptr);
}

HWND Driver::FindBox() const {
  for (HWND window : TopWindows()) {
    if (IsMessageBox(window)) return window;
  }
  return nullptr;
}

std::wstring Driver::AnswerBox(int answer, double seconds, const std::wstring& picture) {
  HWND box = nullptr;
  if (!WaitFor([&] { return (box = FindBox()) != nullptr; }, seconds)) {
    Fail("no message box came");
  }
  Settle(200);
  const std::wstring text = Text(GetDlgItem(box, 0xFFFF));
  Note("box: " + Narrow(text));
  if (!picture.empty()) Screenshot(box, picture);
  HWND button = GetDlgItem(box, answer);
  if (!button) Fail("the box has no button " + std::to_string(answer) + ": " + Narrow(text));
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10);
  return text;
}

void Driver::Screenshot(HWND window, const std::wstring& name) {
  if (screenshots_.empty()) return;
  Settle(250);
  RECT rect{};
  GetWindowRect(window, &rect);
  // A maximised window's frame lies beyond the screen's edges, where there is nothing to copy.
  RECT screen_rect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  IntersectRect(&rect, &rect, &screen_rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as a BMP file stores its rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, picture);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  const DWORD row = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD size = row * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + size;
  info.bmiHeader.biSizeImage = size;
  const std::wstring path = screenshots_ + L"\\" + name + L".bmp";
  HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(out, &file, sizeof file, &written, nullptr);
    WriteFile(out, &info.bmiHeader, sizeof info.bmiHeader, &written, nullptr);
    WriteFile(out, bits, size, &written, nullptr);
    CloseHandle(out);
  }
  SelectObject(memory, old);
  DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

DWORD Driver::WaitExit(double seconds) {
  if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(seconds * 1000)) != WAIT_OBJECT_0) {
    std::string windows;
    for (HWND window : TopWindows()) {
      wchar_t cls[64] = {};
      GetClassNameW(window, cls, 64);
      windows += " [" + Narrow(cls) + ": " + Narrow(Text(window)) + "]";
    }
    Fail("the program did not end; its windows:" + (windows.empty() ? " none" : windows));
  }
  DWORD status = 0;
  GetExitCodeProcess(process_.hProcess, &status);
  return status;
}

void Driver::Settle(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace vlm::uitest
