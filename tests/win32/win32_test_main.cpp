// The tests' main; started as "win32_tests --write-arguments FILE ARG..." it is instead the
// child of the argument test, writing the arguments it received (UTF-8, one a line) to FILE;
// started as "win32_tests --try-instance-lock" it takes the setup lock and exits 0, or exits
// 3 when another process holds it.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/host_path.h"
#include "platform/instance_lock.h"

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
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
