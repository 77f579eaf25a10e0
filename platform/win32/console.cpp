// The program's console on Windows: the wide command line, Ctrl-C, text on the console or in
// a message box.
#include "platform/console.h"

#include <atomic>
#include <cstdio>

#include "platform/command_line.h"
#include "platform/win32/text_window.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {
namespace {

std::atomic<void (*)()> g_interrupt_handler{nullptr};

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  auto* handler = g_interrupt_handler.load();
  if (!handler) return FALSE;
  handler();
  return TRUE;
}

void WriteTo(HANDLE out, const std::string& text);
HANDLE StandardHandle(TextKind kind);

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  (void)argc;
  (void)argv;  // the ANSI code page's copy: letters outside it are lost there
  return CommandLineToArgv(win32::Utf8(::GetCommandLineW()));
}

void SetInterruptHandler(void (*handler)()) {
  const bool had = g_interrupt_handler.exchange(handler) != nullptr;
  if (handler && !had) ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  if (!handler && had) ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
}

namespace {

void WriteTo(HANDLE out, const std::string& text) {
  std::string shown = text;
  if (shown.empty() || shown.back() != '\n') shown += '\n';
  DWORD mode = 0, written = 0;
  if (::GetConsoleMode(out, &mode)) {
    const std::wstring wide = win32::Wide(shown);
    ::WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    // Redirected to a file or a pipe: the host's text, UTF-8.
    ::WriteFile(out, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr);
  }
}

HANDLE StandardHandle(TextKind kind) {
  HANDLE out = ::GetStdHandle(kind == TextKind::kError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  return out == INVALID_HANDLE_VALUE ? nullptr : out;
}

}  // namespace

void ShowProgramText(const std::string& text, const std::string& title, TextKind kind) {
  if (HANDLE out = StandardHandle(kind)) {
    WriteTo(out, text);
    return;
  }
  win32::ShowTextWindow(win32::Wide(text), win32::Wide(title), kind == TextKind::kError);
}

bool WriteProgramText(const std::string& text, TextKind kind) {
  HANDLE out = StandardHandle(kind);
  if (!out) {
    // A windowed program started from a console gets no handles of it: it may borrow the
    // console of the process that started it, when that one has one.
    static const bool attached = ::AttachConsole(ATTACH_PARENT_PROCESS) != 0;
    if (!attached) return false;
    out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    WriteTo(out, text);
    ::CloseHandle(out);
    return true;
  }
  WriteTo(out, text);
  return true;
}

}  // namespace vlm::platform
