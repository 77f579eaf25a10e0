// `machine boot` end to end: start-up shortcuts run in order and their statuses decide.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/directories.h"
#include "platform/emulated/machine_setup.h"
#include "platform/files.h"
#include "platform/host_path.h"
#include "platform/paths.h"
#include "platform/restart.h"
#include "platform/shell_link/shell_link.h"
#include "temp_machine.h"

namespace vlm::platform {
namespace {

// Each test gets a fresh temporary machine from the base class. The shortcuts are written
// in-process, but the boot runs as a separate program, so the two sides meet only through what
// lies on disk.
class Boot : public testing::TempMachine {
 protected:
  // ASSERT_TRUE in a helper leaves the helper alone: a failed write is recorded, yet the calling
  // test goes on.
  void Shortcut(const std::string& folder, const std::string& name, const std::string& target,
                const std::string& arguments) {
    ShellLink link;
    link.target = target;
    link.arguments = arguments;
    ASSERT_TRUE(ReplaceFileAtomically(JoinPath(folder, name), EncodeShellLink(link)));
  }
  std::string RunBoot(int* status) {
    std::string command = std::string(VLM_MACHINE_TOOL) + " boot 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // Reading to the end of the pipe comes first, so the tool can finish writing. pclose returns a
    // wait status, not an exit code, hence the decoding below; a tool ended by a signal gives -1.
    int raw = ::pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
  }
};

TEST_F(Boot, RunsAllUsersThenUserShortcutsInNameOrder) {
  // The script appends its first argument to order.txt beside itself and exits with its second, so
  // "second 4" adds the line "second" and returns 4.
  ASSERT_TRUE(ReplaceFileAtomically("C:\\WINDOWS\\step.exe",
                                    "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/order.txt\"\n"
                                    "exit \"$2\"\n"));
  ::chmod(HostPath("C:\\WINDOWS\\step.exe").c_str(), 0755);
  std::string common = ShellFolderPath(true, "Common Startup");
  std::string user = ShellFolderPath(false, "Startup");
  // Written in an order that differs from the expected one. By byte value "B second" would come
  // before "a first", so the expected output also needs names compared without regard to case.
  Shortcut(user, "a user.lnk", "C:\\WINDOWS\\step.exe", "user 0");
  Shortcut(common, "B second.lnk", "C:\\WINDOWS\\step.exe", "second 4");
  Shortcut(common, "a first.lnk", "C:\\WINDOWS\\step.exe", "first 0");
  ASSERT_TRUE(ReplaceFileAtomically(JoinPath(user, "broken.lnk"), "not a shortcut"));
  ASSERT_TRUE(RebootWindows());

  int status = 0;
  std::string out = RunBoot(&status);
  EXPECT_EQ(out, "a first: 0\nB second: 4\na user: 0\nbroken: cannot read\n");
  EXPECT_EQ(status, 4) << "the first non-zero status";
  std::ifstream in(HostPath("C:\\WINDOWS\\order.txt"));
  std::string order((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(order, "first\nsecond\nuser\n");
  EXPECT_FALSE(RestartRequested());
}

}  // namespace
}  // namespace vlm::platform
