// The window robot.
#include "tests/win32_ui/ui_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <type_traits>

#include "platform/win32/text_measure.h"
#include "platform/win32_ui/wide_text.h"

namespace vlm::uitest {
namespace {

// The Driver whose program is running, or null. Fail needs it because it is a free function with
// no Driver at hand; the constructor sets it once the process exists and the destructor clears it.
Driver* current = nullptr;

// The class name alone is not enough, since other dialogs made from a template can share it; the
// text control decides.
bool IsMessageBox(HWND window) {
  wchar_t cls[32] = {};
  GetClassNameW(window, cls, 32);
  // A message box is a plain dialog whose text is the static control 0xFFFF.
  return std::wstring(cls) == L"#32770" && GetDlgItem(window, 0xFFFF) != nullptr;
}

}  // namespace

std::string Narrow(const std::wstring& text) { return win32::Utf8FromWide(text); }

// Drops the access key marks from a label: "&Save && exit" becomes "Save & exit". The character
// after an ampersand is copied untested, which is what keeps one of a doubled pair. A lone
// ampersand at the very end stays.
std::wstring Plain(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// Finds the letter behind the first single ampersand, in upper case. A doubled pair is a literal
// ampersand and is stepped over whole, so "A && &b" gives 'B'. Without a mark the result is 0.
wchar_t AccessKey(const std::wstring& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    if (text[i + 1] == L'&') {
      ++i;
      continue;
    }
    return static_cast<wchar_t>(std::towupper(text[i + 1]));
  }
  return 0;
}

std::string Describe(HWND control) {
  wchar_t cls[64] = {};
  GetClassNameW(control, cls, 64);
  wchar_t text[256] = {};
  DWORD_PTR length = 0;
  // The timeout keeps a hung program from hanging the test as well; the text then comes out empty.
  SendMessageTimeoutW(control, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      2000, &length);
  std::wstring shown(text, length);
  if (shown.size() > 40) shown = shown.substr(0, 40) + L"...";
  return Narrow(cls) + " " + std::to_string(GetDlgCtrlID(control)) + " '" + Narrow(shown) + "'";
}

void Note(const std::string& what) {
  std::printf("ui: %s\n", what.c_str());
  std::fflush(stdout);
}

// Does not return. std::exit runs no destructors of local objects, so a Driver on the caller's
// stack would not end its program; that is why Kill is called here.
void Fail(const std::string& what) {
  std::printf("ui: FAILED: %s\n", what.c_str());
  std::fflush(stdout);
  if (current) current->Kill();  // a program left running would hold the next run's lock
  std::exit(1);
}

void Expect(bool holds, const std::string& what) {
  if (!holds) Fail(what);
  Note("ok: " + what);
}

// Polls about every 50 ms on the caller's thread. The condition is tested before the clock, so it
// runs at least once even with zero seconds, and it may run many times, so it must bear repeating.
bool WaitFor(const std::function<bool()>& ready, double seconds) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  while (!ready()) {
    if (GetTickCount64() > deadline) return false;
    Sleep(50);
  }
  return true;
}

Driver::Driver(const Launch& launch, const std::wstring& screenshots)
    : screenshots_(screenshots) {
  // The child inherits this process's environment, so the variables are set here before
  // CreateProcessW and deleted again after it.
  for (const auto& [name, value] : launch.environment) SetEnvironmentVariableW(name.c_str(), value.c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  HANDLE output = INVALID_HANDLE_VALUE;
  BOOL inherit = FALSE;
  if (!launch.output_file.empty()) {
    // The handle must be inheritable, and CreateProcessW must be told to inherit, or the child
    // could not write to the file.
    SECURITY_ATTRIBUTES shared{sizeof shared, nullptr, TRUE};
    output = CreateFileW(launch.output_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &shared,
                         CREATE_ALWAYS, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE) Fail("cannot create " + Narrow(launch.output_file));
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = output;
    inherit = TRUE;
  } else if (launch.no_standard_handles) {
    startup.dwFlags = STARTF_USESTDHANDLES;  // all three null
  }
  // CreateProcessW may write into the command line it is given, so it gets a copy of its own.
  std::wstring line = launch.command_line;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, 0, nullptr,
                      launch.directory.c_str(), &startup, &process_)) {
    Fail("cannot start " + Narrow(launch.command_line));
  }
  // The child holds its own inherited handle by now; closing this one leaves the file open only
  // there.
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  for (const auto& [name, value] : launch.environment) SetEnvironmentVariableW(name.c_str(), nullptr);
  // Set only after a successful start, so a Fail further up never tries to kill a process this
  // Driver does not have.
  current = this;
  // Waits at most ten seconds and ignores the result, so a return does not prove that a window is
  // up; WaitWindow does that.
  WaitForInputIdle(process_.hProcess, 10000);
}

Driver::~Driver() {
  if (current == this) current = nullptr;
  if (!process_.hProcess) return;
  Kill();
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

bool Driver::Running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

// TerminateProcess only starts the ending, hence the wait of up to five seconds. A program ended
// this way reports exit code 99.
void Driver::Kill() {
  if (Running()) {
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

// If several windows have the class, the last one enumerated is returned. On a timeout the text of
// an open message box goes into the failure, as it often tells why the window never came.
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
    if (HWND b = FindBox()) box = BoxText(b);
    Fail("no window of class " + Narrow(cls) + (box.empty() ? "" : "; a box says: " + Narrow(box)));
  }
  return found;
}

struct ControlSearch {
  int id;
  HWND found;
};

// EnumChildWindows also walks nested children, so page and control can carry the same id. A dialog
// is stored only as a fallback and the search goes on; an ordinary control overwrites it and stops
// the search with FALSE. With page 101 met before button 101, the button is the result.
static BOOL CALLBACK FindControl(HWND child, LPARAM data) {
  auto& s = *reinterpret_cast<ControlSearch*>(data);
  if (GetDlgCtrlID(child) != s.id) return TRUE;
  // A page dialog carries its template's number as id: a control wins over it.
  wchar_t cls[32] = {};
  GetClassNameW(child, cls, 32);
  const bool dialog = std::wstring(cls) == L"VlmPage" || std::wstring(cls) == L"#32770";
  if (dialog && s.found) return TRUE;
  s.found = child;
  return dialog ? TRUE : FALSE;
}

HWND Driver::Control(HWND window, int id) const {
  ControlSearch search{id, nullptr};
  EnumChildWindows(window, &FindControl, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Existing is not enough: the control must also be visible. The lookup is repeated on each poll,
// so a control created or replaced meanwhile is found.
HWND Driver::WaitControl(HWND window, int id, double seconds) {
  HWND control = nullptr;
  if (!WaitFor(
          [&] {
            control = Control(window, id);
            return control && IsWindowVisible(control);
          },
          seconds)) {
    std::wstring box;
    if (HWND b = FindBox()) box = BoxText(b);
    Fail("control " + std::to_string(id) + " never showed" +
         (box.empty() ? "" : "; a box says: " + Narrow(box)));
  }
  return control;
}

// Returns at most 8191 characters, as the buffer also holds the terminator. The buffer is cut to
// the length the control reports, and is empty if it does not answer.
std::wstring Driver::Text(HWND control) const {
  std::wstring buffer(8192, L'\0');
  DWORD_PTR length = 0;
  SendMessageTimeoutW(control, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                      SMTO_ABORTIFHUNG, 5000, &length);
  buffer.resize(length);
  return buffer;
}

void Driver::Click(HWND button) {
  // The message below goes straight to the parent, which would receive it even for a disabled or
  // hidden button, so that state is checked first.
  if (!IsWindowEnabled(button) || !IsWindowVisible(button)) {
    Fail("button " + Describe(button) + " cannot be clicked");
  }
  // Posted rather than sent: a handler that opens a modal box would otherwise hold up this call
  // until the box closed, and the test could not answer it.
  PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
}

// Takes client coordinates. This is real input that lands on whatever lies under the pointer, so
// the window must be uncovered at that point.
void Driver::MouseClick(HWND window, POINT point) {
  ClientToScreen(window, &point);
  SetCursorPos(point.x, point.y);
  Settle(100);
  INPUT inputs[2] = {};
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, inputs, sizeof(INPUT));
}

// Asks only about the program's first thread; a focus in a window of another thread is not seen.
HWND Driver::Focus() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(process_.dwThreadId, &info)) return nullptr;
  return info.hwndFocus;
}

void Driver::Key(UINT virtual_key) {
  HWND focus = Focus();
  if (!focus) Fail("no control has the keyboard focus");
  KeyTo(focus, virtual_key);
}

void Driver::KeyTo(HWND control, UINT virtual_key) {
  // Through the queue, where the program's loop hands it to the dialog manager.
  PostMessageW(control, WM_KEYDOWN, virtual_key, 1);
  // The low word is a repeat count of 1; the two top bits mark a key that was down and is now
  // released.
  PostMessageW(control, WM_KEYUP, virtual_key, 0xC0000001);
}

void Driver::AltKey(wchar_t letter) {
  HWND focus = Focus();
  if (!focus) Fail("no control has the keyboard focus");
  // The character of a key pressed with Alt (the context bit 29 set).
  PostMessageW(focus, WM_SYSCHAR, letter, 0x20000001);
}

void Driver::AltF4() {
  HWND focus = Focus();
  if (!focus) Fail("no control has the keyboard focus");
  PostMessageW(focus, WM_SYSKEYDOWN, VK_F4, 0x20000001);
  // As for the key press, with bit 29 for Alt, plus the two top bits that mark a release.
  PostMessageW(focus, WM_SYSKEYUP, VK_F4, 0xE0000001);
}

void Driver::CloseBox(HWND window) { PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

// Replaces the whole text at once, without any key messages. Windows carries the string across to
// the other process for this message.
void Driver::Type(HWND edit, const std::wstring& text) {
  SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                      SMTO_ABORTIFHUNG, 5000, nullptr);
}

// Windows does not translate pointers across processes for the tree view's messages, so the record
// is placed in the program's own memory, with the extra bytes right behind it. It is copied byte
// for byte, so both processes need the same pointer size. A message result of zero counts as
// failure.
template <typename Record>
bool Driver::RemoteCall(HWND window, UINT message, WPARAM wparam, Record& record, size_t extra,
                        void* extra_out) const {
  const size_t size = sizeof record + extra;
  char* remote = static_cast<char*>(
      VirtualAllocEx(process_.hProcess, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (!remote) return false;
  // A record that points into its own block (a text buffer) is rebased by the caller.
  if constexpr (std::is_same_v<Record, TVITEMW>) {
    // After the call pszText still holds an address in the other process; the text must be read
    // from extra_out.
    if (extra) record.pszText = reinterpret_cast<LPWSTR>(remote + sizeof record);
  }
  DWORD_PTR result = 0;
  const bool ok =
      WriteProcessMemory(process_.hProcess, remote, &record, sizeof record, nullptr) &&
      SendMessageTimeoutW(window, message, wparam, reinterpret_cast<LPARAM>(remote),
                          SMTO_ABORTIFHUNG, 5000, &result) &&
      result && ReadProcessMemory(process_.hProcess, remote, &record, sizeof record, nullptr) &&
      (!extra_out || ReadProcessMemory(process_.hProcess, remote + sizeof record, extra_out, extra, nullptr));
  VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
  return ok;
}

int Driver::TreeItemImage(HWND tree, HTREEITEM item) const {
  TVITEMW record{};
  record.mask = TVIF_IMAGE | TVIF_HANDLE;
  record.hItem = item;
  record.iImage = -1;
  return RemoteCall(tree, TVM_GETITEMW, 0, record) ? record.iImage : -1;
}

// cchTextMax counts characters while the extra size is in bytes: 256 and 512 here. Both must
// follow the array if it changes.
std::wstring Driver::TreeItemText(HWND tree, HTREEITEM item) const {
  TVITEMW record{};
  record.mask = TVIF_TEXT | TVIF_HANDLE;
  record.hItem = item;
  record.cchTextMax = 256;
  wchar_t text[256] = {};
  if (!RemoteCall(tree, TVM_GETITEMW, 0, record, sizeof text, text)) return L"";
  return text;
}

// The rectangle is in the tree's client coordinates. An item hidden in a collapsed branch has
// none, and the result is then empty.
RECT Driver::TreeItemRect(HWND tree, HTREEITEM item, bool text_only) const {
  // The record goes in holding the item's handle and comes back as its rectangle.
  RECT record{};
  *reinterpret_cast<HTREEITEM*>(&record) = item;
  if (!RemoteCall(tree, TVM_GETITEMRECT, text_only ? TRUE : FALSE, record)) return RECT{};
  return record;
}

// The parent answers with the width in the low word and the height in the high word: 0x00140050
// means 80 by 20. No answer in time gives 0 by 0.
SIZE Driver::Measure(HWND control) const {
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(GetParent(control), platform::win32::MeasureTextMessage(),
                      reinterpret_cast<WPARAM>(control), 0, SMTO_ABORTIFHUNG, 5000, &answer);
  return SIZE{static_cast<LONG>(LOWORD(answer)), static_cast<LONG>(HIWORD(answer))};
}

HWND Driver::FindBox() const {
  for (HWND window : TopWindows()) {
    if (IsMessageBox(window)) return window;
  }
  return nullptr;
}

HWND Driver::WaitBox(double seconds) {
  HWND box = nullptr;
  if (!WaitFor([&] { return (box = FindBox()) != nullptr; }, seconds)) Fail("no message box came");
  Settle(200);
  return box;
}

std::wstring Driver::BoxText(HWND box) {
  wchar_t text[4096] = {};
  GetWindowTextW(GetDlgItem(box, 0xFFFF), text, 4096);
  return text;
}

// Returns only once the box is gone, so that a following WaitBox cannot pick up the same box
// again.
void Driver::Answer(HWND box, int answer) {
  HWND button = GetDlgItem(box, answer);
  if (!button) Fail("the box has no button " + std::to_string(answer) + ": " + Narrow(BoxText(box)));
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  if (!WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10)) {
    Fail("the box stayed: " + Narrow(BoxText(box)));
  }
}

std::wstring Driver::AnswerBox(int answer, double seconds, const std::wstring& picture) {
  HWND box = WaitBox(seconds);
  // Read before answering, because the box no longer exists afterwards.
  const std::wstring text = BoxText(box);
  Note("box: " + Narrow(text));
  if (!picture.empty()) Screenshot(box, picture);
  Answer(box, answer);
  return text;
}

void Driver::Screenshot(HWND window, const std::wstring& name) {
  RECT rect{};
  GetWindowRect(window, &rect);
  ScreenshotOf(rect, name);
}

// Takes the smallest rectangle around both windows, including whatever lies between them.
void Driver::Screenshot(HWND window, HWND other, const std::wstring& name) {
  RECT first{}, second{}, both{};
  GetWindowRect(window, &first);
  GetWindowRect(other, &second);
  UnionRect(&both, &first, &second);
  ScreenshotOf(both, name);
}

// Copies from the screen rather than from the window, so anything covering the area is in the
// picture too. Without a screenshot folder it does nothing.
void Driver::ScreenshotOf(RECT rect, const std::wstring& name) {
  if (screenshots_.empty()) return;
  Settle(250);
  // A maximised window's frame lies beyond the screen's edges, where there is nothing to copy.
  RECT screen_rect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // A window from -8 to 1928 on a screen 1920 wide is cut to 0 to 1920. A window wholly outside
  // leaves nothing, and no file is written.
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
  // GDI may batch its drawing; the copy must be finished before the pixels are read through bits.
  GdiFlush();
  // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
  const DWORD row = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD size = row * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  // The pixels follow both headers directly, as 24-bit pictures have no colour table.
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
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // first. The pixels belong to the bitmap, so the file has to be written before this.
  SelectObject(memory, old);
  DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

// Returns the program's exit code. If it is still running at the deadline, the failure lists its
// visible windows with class and text, to show what it is waiting on.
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

// Blocks only the test's thread; the program goes on handling its messages meanwhile.
void Driver::Settle(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace vlm::uitest
