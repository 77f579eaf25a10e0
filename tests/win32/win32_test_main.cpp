// The tests' main; started as "win32_tests --write-arguments FILE ARG..." it is instead the
// child of the argument test, writing the arguments it received (UTF-8, one a line) to FILE.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/host_path.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = vlm::platform::ProgramArguments(argc, argv);
  if (args.size() >= 3 && args[1] == "--write-arguments") {
    std::string text;
    for (size_t i = 3; i < args.size(); ++i) text += args[i] + "\n";
    return vlm::platform::WriteHostFile(args[2], text) ? 0 : 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
