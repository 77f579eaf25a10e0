// The tests' main; started as "win32_tests --write-arguments FILE ARG..." it is instead the
// child of the argument test, writing the arguments it received (UTF-8, one a line) to FILE;
// started as "win32_tests --try-instance-lock" it takes the setup lock and exits 0, or exits
// 3 when another process holds it; started as "win32_tests --mark-killed-at N write|clear"
// it writes a new pending mark (or clears the mark) and ends itself with TerminateProcess,
// status 9, right after write N.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/host_path.h"
#include "platform/instance_lock.h"
#include "platform/win32/windows_api.h"
#include "setup/catalogue/pending_action.h"

namespace {
int g_kill_after = 0;
}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = vlm::platform::ProgramArguments(argc, argv);
  if (args.size() >= 3 && args[1] == "--write-arguments") {
    std::string text;
    for (size_t i = 3; i < args.size(); ++i) text += args[i] + "\n";
    return vlm::platform::WriteHostFile(args[2], text) ? 0 : 1;
  }
  if (args.size() == 2 && args[1] == "--try-instance-lock") {
    vlm::platform::SetupInstanceLock lock;
    return lock.Acquire() == vlm::platform::SetupInstanceLock::Outcome::kAcquired ? 0 : 3;
  }
  if (args.size() == 4 && args[1] == "--mark-killed-at") {
    g_kill_after = std::stoi(args[2]);
    vlm::SetPendingMarkWriteObserver([](int write) {
      if (write == g_kill_after) ::TerminateProcess(::GetCurrentProcess(), 9);
    });
    if (args[3] == "clear") {
      vlm::ClearPendingAction();
    } else {
      vlm::WritePendingAction({vlm::TPendingKind::kInstall, "C:\\New", "New group", "New name"});
    }
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
