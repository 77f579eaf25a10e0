// The mark of an action in progress is seen whole or not at all, whatever write a kill
// interrupts; and the mark an older setup left, of four values, is still understood.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/emulated/machine.h"
#include "platform/files.h"
#include "platform/emulated/registry_database.h"
#include "platform/registry/registry.h"
#include "setup/catalogue/pending_action.h"
#include "tests/support/temp_machine.h"

namespace vlm {
namespace {

using platform::RegRoot;
using testing::TempMachine;

// The write after which the child ends itself, as a kill would end it.
int g_kill_after = 0;

// Runs `action` in a child process that dies right after write `kill_after` of the mark
// (0: before the first).
template <typename Action>
void KilledAfter(int kill_after, Action action) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (kill_after == 0) _exit(9);
    g_kill_after = kill_after;
    SetPendingMarkWriteObserver([](int write) {
      if (write == g_kill_after) _exit(9);
    });
    action();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  platform::Machine::Reset();
}

// A run killed between the four values of the old mark left one with the action of one run
// and the directory of another, and the next run acted on it.
TEST(PendingMark, AKillBetweenItsWritesLeavesTheOldMarkOrTheNewOneWhole) {
  const TPendingAction old_mark{TPendingKind::kUninstall, "C:\\Old", "Old group", "Old name", true};
  const TPendingAction new_mark{TPendingKind::kInstall, "C:\\New", "New group", "New name"};
  struct Case {
    bool clearing;
    int kill_after;
    std::optional<TPendingAction> seen;
  };
  const Case cases[] = {
      {false, 0, old_mark}, {false, 1, new_mark}, {false, 2, new_mark},
      {true, 0, old_mark},  {true, 1, old_mark},  {true, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.clearing ? "clearing" : "writing") + ", killed after write " +
                 std::to_string(c.kill_after));
    TempMachine machine;
    ASSERT_TRUE(WritePendingAction(old_mark));
    KilledAfter(c.kill_after, [&] {
      if (c.clearing) {
        ClearPendingAction();
      } else {
        WritePendingAction(new_mark);
      }
    });
    EXPECT_EQ(ReadPendingAction(), c.seen);
  }
}

// The value alone (a file lost) still holds the mark; the old four values are read when no
// mark value is there; an action nobody knows is no mark.
TEST(PendingMark, TheValueAloneAndTheOlderLayoutAreRead) {
  TempMachine machine;
  const TPendingAction mark{TPendingKind::kChange, "C:\\Velmora", "Velmora", "Velmora"};
  ASSERT_TRUE(WritePendingAction(mark));
  ASSERT_TRUE(platform::DeleteFile(PendingMarkFile()));
  EXPECT_EQ(ReadPendingAction(), mark);
  ASSERT_TRUE(ClearPendingAction());
  EXPECT_EQ(ReadPendingAction(), std::nullopt);
  {
    platform::RegistryDatabase registry(platform::MachineRegistryFile());
    auto key = registry.CreateKey(RegRoot::kLocalMachine, kPendingActionKey);
    registry.SetValue(key, "Action", platform::RegValue::Sz("uninstall"));
    registry.SetValue(key, "Path", platform::RegValue::Sz("C:\\Velmora\\"));
    registry.SetValue(key, "Program Group", platform::RegValue::Sz("Group"));
    registry.SetValue(key, "System name", platform::RegValue::Sz("Name"));
  }
  EXPECT_EQ(ReadPendingAction(),
            (TPendingAction{TPendingKind::kUninstall, "C:\\Velmora", "Group", "Name"}));
  EXPECT_EQ(ParsePendingMark({"Action=Reinstall", "Path=C:\\X"}), std::nullopt);
  EXPECT_EQ(ParsePendingMark(PendingMarkLines(mark)), mark);
}

}  // namespace
}  // namespace vlm
