// A fresh machine's layout, settings, version, environment, restart request and boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/directories.h"
#include "platform/drives.h"
#include "platform/emulated/environment_block.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/machine_setup.h"
#include "platform/emulated/registry_database.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/host_path.h"
#include "platform/message_box.h"
#include "platform/registry/registry.h"
#include "platform/restart.h"
#include "platform/search_path.h"
#include "platform/system_info.h"
#include "temp_machine.h"

namespace vlm::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempMachine;

// Checks what a newly set up emulated machine shows to code written against the Windows-style API:
// folders, version, environment, program search, restart flag and message boxes. The fixture base
// builds each machine in its own temporary host directory and removes it afterwards, and the class
// here only passes other options so that the same start yields a 9x machine. The calls work on
// process-wide state, so a test that changes the settings file or autoexec.bat has to reset the
// machine or the environment before it looks again. The autoexec parsing and message box tests
// need no machine.
class NineXMachine : public TempMachine {
 protected:
  void SetUp() override { Start({PlatformFamily::k9x, "", false, false}); }
};

TEST_F(TempMachine, FreshNtMachine) {
  for (const auto& folder : DefaultShellFolders(PlatformFamily::kNT)) {
    EXPECT_TRUE(DirectoryExists(folder.path)) << folder.path;
    EXPECT_EQ(ShellFolderPath(folder.all_users, folder.name), folder.path);
  }
  EXPECT_EQ(GetSystemDirectory(), "C:\\WINDOWS\\SYSTEM32");
  // The tool is a symbolic link into the tools directory, which the fixture sets to root_ when the
  // options leave it empty. read_symlink reads the link itself, so no reg program has to exist
  // there.
  EXPECT_EQ(fs::read_symlink(HostPath("C:\\WINDOWS\\SYSTEM32\\reg.exe")), root_ + "/reg");
  OsVersionInfo version = GetVersionEx();
  EXPECT_EQ(version.platform_id, 2u);
  EXPECT_EQ(version.major, 5u);
  EXPECT_EQ(version.minor, 1u);
  EXPECT_EQ(version.build, 2600u);
  EXPECT_EQ(GetTempPath(), "C:\\WINDOWS\\TEMP\\");
  EXPECT_EQ(GetEnvironmentVariable("PATH"), "C:\\WINDOWS\\SYSTEM32;C:\\WINDOWS");

  // A separate database object opened on the machine's registry file shows that the Path is stored
  // there, not just present in the process environment.
  RegistryDatabase registry(Machine::Current().RegistryFile());
  auto key = registry.OpenKey(RegRoot::kLocalMachine, kEnvironmentKey);
  ASSERT_TRUE(key);
  EXPECT_EQ(registry.QueryValue(*key, "Path")->text, "C:\\WINDOWS\\SYSTEM32;C:\\WINDOWS");
}

TEST_F(NineXMachine, Fresh9xMachine) {
  EXPECT_EQ(GetSystemDirectory(), "C:\\WINDOWS\\SYSTEM");
  EXPECT_TRUE(DirectoryExists("C:\\WINDOWS\\Start Menu\\Programs\\StartUp"));
  EXPECT_FALSE(FileExists("C:\\WINDOWS\\SYSTEM\\reg.exe"));
  OsVersionInfo version = GetVersionEx();
  EXPECT_EQ(version.platform_id, 1u);
  EXPECT_EQ(version.major, 4u);
  EXPECT_EQ(version.minor, 10u);
  // On 9x the high word of the build number repeats the major and minor version, so just the low
  // word is compared.
  EXPECT_EQ(version.build & 0xFFFF, 2222u);
  EXPECT_GT(version.build & 0xFFFF, 1000u) << "not a Windows 95 release";
  // A 9x machine has no such all-users folder, and the lookup answers with an empty string.
  EXPECT_EQ(ShellFolderPath(true, "Common Startup"), "");
  EXPECT_EQ(GetEnvironmentVariable("Path"), "C:\\WINDOWS;C:\\WINDOWS\\COMMAND");

  // The logon Path follows autoexec.bat as it is at logon.
  ASSERT_TRUE(ReplaceFileAtomically("c:\\AUTOEXEC.BAT",
                                    "SET PATH=C:\\WINDOWS;C:\\WINDOWS\\COMMAND\r\n"
                                    "SET PATH=%PATH%;C:\\VELMORA\\SYSTEM\r\n"));
  // The Path was already read above, so the environment is dropped to have it built again from the
  // new autoexec.bat. Its second line expands %PATH% to what the first line set, which gives three
  // entries.
  ResetEnvironment();
  EXPECT_EQ(GetEnvironmentVariable("PATH"), "C:\\WINDOWS;C:\\WINDOWS\\COMMAND;C:\\VELMORA\\SYSTEM");
}

// Each path line replaces the value so far, and %PATH% stands for that value. In the third case it
// goes from A to A;B and then to C, with the blanks around the equals sign dropped. PATHEXT is
// another variable, so %path% is still empty there and the result is ";Q". REM lines do not count,
// and an unknown variable stays as written.
TEST(Autoexec, PathLinesRunInOrder) {
  struct Case {
    const char* text;
    const char* path;
  } cases[] = {
      {"", ""},
      {"SET PATH=A;B\r\n", "A;B"},
      {"path=A\r\nPATH %PATH%;B\r\nset path = C\r\n", "C"},
      {"@ECHO OFF\r\nSET PATH=A\nSET PATH=%PATH%;B\nSET TEMP=C:\\T\n", "A;B"},
      {"SET PATHEXT=.X\r\nSET PATH=%path%;Q\r\n", ";Q"},
      {"REM SET PATH=X\r\nSET PATH=%UNKNOWN%\r\n", "%UNKNOWN%"},
  };
  for (const auto& c : cases) EXPECT_EQ(PathFromAutoexec(c.text), c.path) << c.text;
}

TEST_F(TempMachine, SettingsSurviveAReloadAndDamageIsAClearError) {
  // Drops the machine held in memory, so that Current() has to load the settings from disk.
  Machine::Reset();
  const Machine& machine = Machine::Current();
  ASSERT_NE(machine.FindDrive('z'), nullptr);
  EXPECT_TRUE(machine.FindDrive('Z')->read_only);
  EXPECT_EQ(machine.FindDrive('Z')->type, DriveType::kCdRom);
  EXPECT_EQ(machine.tools_dir(), root_);
  // The temporary stream closes at the end of this statement, so the damaged text is on disk
  // before the next load.
  std::ofstream(dir_ + "/machine.idf") << "not a settings file\r\n";
  Machine::Reset();
  EXPECT_THROW(Machine::Current(), EOSError);
}

TEST_F(TempMachine, WritableZ) {
  // SetUp has already built a machine with a read-only Z:. It is removed by hand because Start
  // overwrites root_, and the first directory would otherwise be left behind.
  TearDown();
  Start({PlatformFamily::kNT, "", true, false});
  std::string host = HostFile("w/file.txt");
  // Z: is rooted at the host's "/", so an absolute host path can follow the letter directly,
  // forward slashes included.
  std::string on_z = "Z:" + host;
  EXPECT_TRUE(DeleteFile(on_z));
  EXPECT_FALSE(fs::exists(host));
}

TEST_F(TempMachine, EnvironmentTravelsInOneHostVariable) {
  SetEnvironmentVariable("Velmora", "C:\\V;%windir%");
  EXPECT_EQ(GetEnvironmentVariable("VELMORA"), "C:\\V;%windir%");
  // Expansion is a single pass: the %windir% inside the value of VELMORA stays, while the one in
  // the text is replaced. Unknown names and a lone percent sign are left alone.
  EXPECT_EQ(ExpandEnvironmentStrings("%VELMORA%|%windir%|%nope%|50%"),
            "C:\\V;%windir%|C:\\WINDOWS|%nope%|50%");
  SetEnvironmentVariable("velmora", "Путь Łódź");
  EnvironmentBlock block = GetEnvironmentStrings();
  EXPECT_EQ(block.back().first, "Velmora") << "the first spelling of a name stays";
  std::vector<std::string> host = HostEnvironmentFor(block);
  int carried = 0;
  for (const auto& entry : host) {
    // Matches at position 0 only, which makes it a prefix test; the 8 below is the length of
    // "VLM_ENV=".
    if (entry.rfind("VLM_ENV=", 0) == 0) {
      ++carried;
      EXPECT_EQ(DecodeEnvironment(entry.substr(8)), block);
      EXPECT_NE(entry.find("Путь Łódź"), std::string::npos) << "UTF-8 on the host side";
    }
  }
  // Without this count the loop would also pass if no entry carried the block.
  EXPECT_EQ(carried, 1);
  SetEnvironmentVariable("VELMORA", std::nullopt);
  EXPECT_FALSE(FindEnvironmentVariable("Velmora"));
}

TEST_F(TempMachine, SearchPathOrderAndDefaultExtension) {
  ForceDirectories("C:\\P1");
  ForceDirectories("C:\\CUR");
  ReplaceFileAtomically("C:\\P1\\tool.exe", "");
  ReplaceFileAtomically("C:\\WINDOWS\\tool.exe", "");
  ReplaceFileAtomically("C:\\CUR\\TOOL.EXE", "");
  ReplaceFileAtomically("C:\\P1\\only.dat", "");
  SetEnvironmentVariable("Path", "C:\\NONE;C:\\P1");
  SetCurrentDirectory("C:\\CUR");
  // The current directory comes before the Windows folder, and that before the Path. The result
  // keeps the caller's spelling of the name, not the TOOL.EXE on disk.
  EXPECT_EQ(SearchPath("tool", ".exe"), "C:\\CUR\\tool.exe");
  fs::remove(HostPath("C:\\CUR\\TOOL.EXE"));
  EXPECT_EQ(SearchPath("TOOL", ".exe"), "C:\\WINDOWS\\TOOL.exe");
  EXPECT_EQ(SearchPath("only.dat", ".exe"), "C:\\P1\\only.dat");
  // The default extension is added to a name without one, so this looks for only.exe and does not
  // fall back to only.dat.
  EXPECT_EQ(SearchPath("only", ".exe"), "");
  EXPECT_EQ(SearchPath("C:\\P1\\tool", ".exe"), "C:\\P1\\tool.exe");
  std::string short_path;
  EXPECT_TRUE(GetShortPathName("C:\\P1", &short_path));
  EXPECT_EQ(short_path, "C:\\P1");
  EXPECT_FALSE(GetShortPathName("C:\\P2", &short_path));
}

TEST_F(TempMachine, RestartRequest) {
  EXPECT_FALSE(RestartRequested());
  EXPECT_TRUE(RebootWindows());
  EXPECT_TRUE(RestartRequested());
  EXPECT_TRUE(ClearRestartRequest());
  EXPECT_FALSE(RestartRequested());
  // Clearing succeeds even when no request is pending.
  EXPECT_TRUE(ClearRestartRequest());
}

TEST(MessageBoxes, ScriptedBoxPrintsAndAnswersFromItsList) {
  std::ostringstream out;
  ScriptedMessageBox box(&out);
  box.QueueAnswer(kIdNo);
  // The handler is process-wide and points at a local object, so it must be detached before the
  // box goes out of scope.
  SetMessageBoxHandler(&box);
  EXPECT_EQ(MessageBox("Continue?", "", kMbYesNo | kMbTaskModal), kIdNo);
  EXPECT_EQ(MessageBox("Again?", "", kMbYesNo), kIdYes) << "an empty list gives the default button";
  EXPECT_EQ(MessageBox("Empty it?", "", kMbYesNo | kMbDefButton2), kIdNo)
      << "as Enter does: the second button where the flags make it the default";
  EXPECT_EQ(MessageBox("Ошибка", "T", kMbOk | kMbIconError), kIdOk);
  SetMessageBoxHandler(nullptr);
  ASSERT_EQ(box.shown().size(), 4u);
  EXPECT_EQ(box.shown()[0].flags, kMbYesNo | kMbTaskModal);
  // Flags are printed in hexadecimal and the answer as its number: 0x2004 is yes/no (4) with task
  // modal (0x2000), answered by No (7).
  EXPECT_EQ(out.str(),
            "MessageBox [] (0x2004): Continue? -> 7\n"
            "MessageBox [] (0x4): Again? -> 6\n"
            "MessageBox [] (0x104): Empty it? -> 7\n"
            "MessageBox [T] (0x10): Ошибка -> 1\n");
}

}  // namespace
}  // namespace vlm::platform
