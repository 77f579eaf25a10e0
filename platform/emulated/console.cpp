// The program's console on a Linux host: arguments as main got them, SIGINT, standard output.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/console.h"

#include <signal.h>

#include <atomic>
#include <cstdio>


namespace vlm::platform {
namespace {

std::atomic<void (*)()> g_interrupt_handler{nullptr};

void OnSignal(int) {
  if (auto* handler = g_interrupt_handler.load()) handler();
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void SetInterruptHandler(void (*handler)()) {
  g_interrupt_handler.store(handler);
  struct sigaction action {};
  action.sa_handler = handler ? OnSignal : SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void ShowProgramText(const std::string& text, const std::string& title, TextKind kind) {
  (void)title;  // a terminal has no title bar
  WriteProgramText(text, kind);
}

bool WriteProgramText(const std::string& text, TextKind kind) {
  std::string shown = text;
  if (shown.empty() || shown.back() != '\n') shown += '\n';
  FILE* out = kind == TextKind::kError ? stderr : stdout;
  std::fputs(shown.c_str(), out);
  std::fflush(out);
  return true;
}

}  // namespace vlm::platform
