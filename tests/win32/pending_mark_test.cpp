// The mark of an action in progress on Windows, whose registry has no transaction: a child
// killed between the mark's writes (TerminateProcess, as a deployment tool's time-out ends
// it) leaves the old mark or the new one whole, never one that mixes two runs.
#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"
#include "platform/search_path.h"
#include "setup/catalogue/pending_action.h"

namespace vlm {
namespace {

TEST(Win32PendingMark, AKillBetweenItsWritesLeavesTheOldMarkOrTheNewOneWhole) {
  const TPendingAction old_mark{TPendingKind::kUninstall, "C:\\Old", "Old group", "Old name", true};
  // What the child writes (win32_test_main.cpp).
  const TPendingAction new_mark{TPendingKind::kInstall, "C:\\New", "New group", "New name"};
  struct Case {
    const char* how;
    int kill_after;
    std::optional<TPendingAction> seen;
  };
  const Case cases[] = {
      {"write", 1, new_mark}, {"write", 2, new_mark}, {"clear", 1, old_mark},
      {"clear", 2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + ", killed after write " + std::to_string(c.kill_after));
    ASSERT_TRUE(WritePendingAction(old_mark));
    const std::string child = "\"" + platform::GetProgramFileName() + "\" --mark-killed-at " +
                              std::to_string(c.kill_after) + " " + c.how;
    EXPECT_EQ(platform::RunAndWait(child), 9) << "the child was not killed where it should be";
    EXPECT_EQ(ReadPendingAction(), c.seen);
  }
  EXPECT_TRUE(ClearPendingAction());
  EXPECT_EQ(ReadPendingAction(), std::nullopt);
}

}  // namespace
}  // namespace vlm
