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

void ShowProgramText(const std::string& text, const std::string& title, TextKind kind) {
  HANDLE out = ::GetStdHandle(kind == TextKind::kError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    win32::ShowTextWindow(win32::Wide(text), win32::Wide(title), kind == TextKind::kError);
    return;
  }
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

}  // namespace vlm::platform
