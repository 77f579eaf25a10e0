// The hooks through which the tests steer a running program: a restart recorded in a file
// instead of made, the Windows 98 branches taken on a workstation of today, the worker
// held at a chosen progress report.
//
// A program reads them only when it is built with them (the CMake option VLM_TEST_HOOKS:
// the tests and the Linux test bed have them, the Windows programs users get do not; a
// release program does not even hold their names). The names and the reading live in one
// object, platform/test_hooks_reader.cpp, which only a test build links into its programs
// (vlm_test_hooks); without it every hook reads as unset.
#pragma once

#include <optional>
#include <string>

namespace vlm::platform {

enum class TestHook {
  kWindowsVersion,  // VLM_TEST_WINDOWS_VERSION=9x: the version of Windows 98
  kRestart,         // VLM_TEST_RESTART=FILE: the restart request recorded in FILE
  kHold,            // VLM_TEST_HOLD=CAPTION[@POSITION]: the worker waits there (progress_hold.h)
};

// The hook's value in this process: unset in a program built without the hooks, and for
// a hook whose variable is not set or is empty.
std::optional<std::string> TestHookValue(TestHook hook);

// What reads the hooks; installed by the hooks' object of a test build as it loads.
using TestHookReader = std::optional<std::string> (*)(TestHook hook);
void SetTestHookReader(TestHookReader reader);

}  // namespace vlm::platform
