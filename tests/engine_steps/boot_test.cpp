// `machine boot` runs the continuation shortcut that a 9x installation leaves behind, and
// the continuation removes it and reads the saved state.
#include "platform/directories.h"
#include "platform/restart.h"
#include "tests/support/run_program.h"
#include "steps_fixture.h"

namespace vlm::testing {
namespace {

class BootContinuation : public StepsTest {
 protected:
  void SetUp() override { UseMachine(platform::PlatformFamily::k9x); }
};

TEST_F(BootContinuation, TheRestartRunsTheSavedContinuationOnce) {
  const std::string install = "C:\\Program Files\\Velmora";
  ASSERT_TRUE(platform::ForceDirectories(install));
  const std::string medium = machine_->Scratch("medium");
  ProgramResult saved = RunProgram({VLM_CONTINUATION_PROBE, "--save", install}, medium);
  ASSERT_EQ(saved.status, 0) << saved.err;
  ASSERT_TRUE(platform::RestartRequested());
  const std::string link = ShellFolder(false, "Startup") + "\\continue VLM Setup.lnk";
  ASSERT_TRUE(platform::FileExists(link));

  ProgramResult boot = RunProgram({VLM_MACHINE_TOOL, "boot"});
  EXPECT_EQ(boot.status, 0) << boot.out << boot.err;
  EXPECT_EQ(boot.out, "continue VLM Setup: 0\n");
  EXPECT_FALSE(platform::RestartRequested());
  EXPECT_FALSE(platform::FileExists(link)) << "the continuation removes its shortcut";
  EXPECT_TRUE(platform::FileExists(install + "\\temp.inf")) << "temp.inf stays";
  EXPECT_EQ(ReadFileBytes(platform::HostPath(install + "\\continued.txt")),
            "system=Probe\npath=" + install + "\ndirectory=" + platform::WindowsPathOf(medium) +
                "\nsetup type=1\nsubsystems=2\n");

  // A second restart finds nothing left to continue.
  boot = RunProgram({VLM_MACHINE_TOOL, "boot"});
  EXPECT_EQ(boot.status, 0);
  EXPECT_EQ(boot.out, "");
}

}  // namespace
}  // namespace vlm::testing
