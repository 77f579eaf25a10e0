// `machine boot` runs the continuation shortcut that a 9x installation leaves behind, and
// the continuation removes it and reads the saved state.
#include <cstdlib>

#include "platform/directories.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/path_map.h"
#include "platform/host_path.h"
#include "platform/restart.h"
#include "steps_fixture.h"
#include "tests/support/run_program.h"

namespace vlm::testing {
namespace {

// Both tests drive separate programs against one emulated 9x machine, so what the steps share is
// what lies on that machine: the start-up shortcut, temp.inf and the recorded restart request. The
// order matters: a first program saves and asks for the restart, then the boot tool acts on it,
// and only after that can the result be checked.
class BootContinuation : public StepsTest {
 protected:
  void SetUp() override { UseMachine(platform::PlatformFamily::k9x); }
};

TEST_F(BootContinuation, TheRestartRunsTheSavedContinuationOnce) {
  const std::string install = "C:\\Program Files\\Velmora";
  ASSERT_TRUE(platform::ForceDirectories(install));
  const std::string medium = machine_->Scratch("medium");
  // The second argument becomes the child's current directory. The save step records it, which is
  // what the directory line of the report checks further down.
  ProgramResult saved = RunProgram({VLM_CONTINUATION_PROBE, "--save", install}, medium);
  ASSERT_EQ(saved.status, 0) << saved.err;
  ASSERT_TRUE(platform::RestartRequested());
  const std::string link = ShellFolder(false, "Startup") + "\\continue VLM Setup.lnk";
  ASSERT_TRUE(platform::FileExists(link));

  ProgramResult boot = RunProgram({VLM_MACHINE_TOOL, "boot"});
  EXPECT_EQ(boot.status, 0) << boot.out << boot.err;
  // The line pairs the shortcut's name with 0, which the probe returns only after it has loaded
  // temp.inf and written its report; it ends with 3 or 4 when one of these fails.
  EXPECT_EQ(boot.out, "continue VLM Setup: 0\n");
  EXPECT_FALSE(platform::RestartRequested());
  EXPECT_FALSE(platform::FileExists(link)) << "the continuation removes its shortcut";
  EXPECT_TRUE(platform::FileExists(install + "\\temp.inf")) << "temp.inf stays";
  // The probe that writes this is a new process, so each value must have come through temp.inf.
  // The boot was started without a directory, yet the medium is current again. The blank in the
  // path is deliberate: the unquoted argument arrives in pieces, C:\Program and
  // Files\Velmora\temp.inf, and the probe joins them with one blank.
  EXPECT_EQ(ReadFileBytes(platform::HostPath(install + "\\continued.txt")),
            "system=Probe\npath=" + install + "\ndirectory=" + platform::WindowsPathOf(medium) +
                "\nsetup type=1\nsubsystems=2\n");

  // A second restart finds nothing left to continue.
  boot = RunProgram({VLM_MACHINE_TOOL, "boot"});
  EXPECT_EQ(boot.status, 0);
  EXPECT_EQ(boot.out, "");
}

#ifdef VLM_SETUP_PROGRAM
// A 9x installation completes across the restart: setup asks for it, the restart runs the
// continuation, which finishes the installation and registers the uninstaller as the
// definition file's setup type wants it.
TEST_F(BootContinuation, ANinetyFiveFamilyInstallationCompletesAfterTheRestart) {
  const std::string medium = machine_->Scratch("medium");
  // The unpacked file is kept apart from the medium, so the medium offers base.exe only inside the
  // archive.
  const std::string stage = machine_->Scratch("stage");
  WriteFileBytes(stage + "/base.exe", "base program");
  // Changing into the stage directory first stores the entry as plain base.exe, without a leading
  // path.
  ASSERT_EQ(std::system(("cd '" + stage + "' && zip -q -X '" + medium + "/base.zip' base.exe").c_str()),
            0);
  WriteFileBytes(medium + "/setup.idf",
                 "IDF-CPS-text\r\n\r\n[Params]\r\nSystem name=Velmora boot\r\nSetupType=1\r\n"
                 "[Language]\r\nLanguage=English\r\n[SubSystems]\r\nBase=1\r\n[Base]\r\nParent=0\r\n"
                 "Archive=base.zip\r\nShort name=Base\r\nMenuLink1=base.exe|||Base|\r\n");
  const std::string answers = machine_->Scratch("answers") + "/answers.ini";
  WriteFileBytes(answers, "[Wizard]\nType=full\nDirectory=C:\\Velmora\nProgramGroup=Velmora\n");
  // Passed to both runs, because the continuation is a process of its own and needs the same
  // answers as the first.
  const std::vector<std::string> env = {"VLM_ANSWERS=" + answers};

  ProgramResult first = RunProgram({VLM_SETUP_PROGRAM}, medium, env);
  ASSERT_EQ(first.status, 3) << "a restart was requested\n" << first.out << first.err;
  ASSERT_TRUE(platform::RestartRequested());
  EXPECT_FALSE(platform::FileExists(ShellFolder(false, "Programs") + "\\Velmora\\Base.lnk"))
      << "the shortcuts wait for the continuation";

  // The continuation's unattended front end prints to the same terminal as boot.
  ProgramResult boot = RunProgram({VLM_MACHINE_TOOL, "boot"}, "", env);
  const std::string done = "Installation is completed\n-> OK\ncontinue VLM Setup: 0\n";
  // Without this check a shorter output would make the unsigned subtraction below wrap round, and
  // substr would throw instead of reporting a failed comparison.
  ASSERT_GE(boot.out.size(), done.size());
  // Only the tail is compared, since the continuation may print other text before its closing
  // message.
  EXPECT_EQ(boot.out.substr(boot.out.size() - done.size()), done) << boot.out << boot.err;
  EXPECT_EQ(boot.status, 0);
  EXPECT_FALSE(platform::FileExists(ShellFolder(false, "Startup") + "\\continue VLM Setup.lnk"));
  auto link = ReadLink(ShellFolder(false, "Programs") + "\\Velmora\\Base.lnk");
  ASSERT_TRUE(link.has_value()) << "the continuation made the program group";
  EXPECT_EQ(link->target, "C:\\Velmora\\base.exe");
  EXPECT_TRUE(platform::FileExists("C:\\Velmora\\base.exe"));
  TIDFTextFile uninst;
  ASSERT_TRUE(uninst.LoadFromFile("C:\\Velmora\\uninst.idf"));
  const TIDFSection* section = uninst.FindSection("Uninstall");
  ASSERT_NE(section, nullptr);
  const TIDFParam* param = section->FindParam("ParamStr");
  ASSERT_NE(param, nullptr) << "the setup type survived the restart";
  EXPECT_EQ(param->Value, "UNINSTALL");
}
#endif

}  // namespace
}  // namespace vlm::testing
