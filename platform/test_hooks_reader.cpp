// The test hooks' names and their reading from the environment: linked only into the
// programs of a test build (VLM_TEST_HOOKS) and into the tests, never into a release
// program.
#include "platform/environment.h"
#include "platform/test_hooks.h"

namespace vlm::platform {
namespace {

const char* VariableOf(TestHook hook) {
  switch (hook) {
    case TestHook::kWindowsVersion: return "VLM_TEST_WINDOWS_VERSION";
    case TestHook::kRestart: return "VLM_TEST_RESTART";
    case TestHook::kHold: return "VLM_TEST_HOLD";
  }
  return "";
}

std::optional<std::string> Read(TestHook hook) {
  std::optional<std::string> value = GetHostVariable(VariableOf(hook));
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// Installed as the program loads, before main.
[[maybe_unused]] const bool g_installed = (SetTestHookReader(&Read), true);

}  // namespace
}  // namespace vlm::platform
