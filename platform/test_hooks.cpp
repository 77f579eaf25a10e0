// The test hooks' answer in every program: none, unless a test build installed its reader.
#include "platform/test_hooks.h"

#include <atomic>

namespace vlm::platform {
namespace {

// Constant-initialized, so that the reader installed while the program loads is never
// overwritten by this file's own initialization.
constinit std::atomic<TestHookReader> g_reader{nullptr};

}  // namespace

std::optional<std::string> TestHookValue(TestHook hook) {
  const TestHookReader reader = g_reader.load();
  return reader ? reader(hook) : std::nullopt;
}

void SetTestHookReader(TestHookReader reader) { g_reader.store(reader); }

}  // namespace vlm::platform
