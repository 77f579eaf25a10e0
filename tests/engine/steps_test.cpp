// Single steps and helpers: the autoexec.bat rewrite, the registry Path, directory
// deletion, the extractor's settings and handlers, link lists, and the records of a
// replacing installation.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/attributes.h"
#include "platform/codepage.h"
#include "platform/directories.h"
#include "platform/emulated/machine.h"
#include "platform/host_path.h"
#include "platform/registry/registry.h"
#include "setup/engine/directory_structure.h"
#include "setup/engine/registry_records.h"
#include "setup/engine/search_path_changes.h"
#include "setup/unzip/setup_unzip.h"
#include "tests/engine/standard_medium.h"
#include "tests/support/recording_log.h"

namespace vlm::testing {
namespace {

using platform::RegRoot;

// The expected texts are raw bytes: the Cyrillic element goes in as code page 1251 and must come
// out untouched. A row without an expected text is one where adding finds the directory already
// there, in its long or its short form and in either letter case.
TEST(AutoexecRewrite, OnlyTheDirectorysOwnEntriesChange) {
  const std::string cp1251_tools = platform::Utf8ToCp1251("c:\\утилиты");
  struct Case {
    const char* name;
    std::string before;
    bool add;
    std::optional<std::string> after;  // none: left unchanged
  } cases[] = {
      {"already there, other case", "@ECHO OFF\r\nPATH c:\\windows;c:\\velmora\\system\r\n", true, {}},
      {"already there, short form", "SET PATH=C:\\VELMOR~1\\SYSTEM;%PATH%\r\n", true, {}},
      {"added in front of the inherited path", "@echo off\r\n", true,
       "@echo off\r\nSET PATH=C:\\Velmora\\SYSTEM;%PATH%\r\n"},
      {"a last line without its end gets one", "@echo off", true,
       "@echo off\r\nSET PATH=C:\\Velmora\\SYSTEM;%PATH%"},
      {"other lines stay as written", "path c:\\dos;;c:\\win ;\n", true,
       "path c:\\dos;;c:\\win ;\nSET PATH=C:\\Velmora\\SYSTEM;%PATH%\r\n"},
      {"a line left with only the inherited path vanishes", "SET PATH=%PATH%;C:\\Velmora\\SYSTEM\r\nREM x\r\n",
       false, "REM x\r\n"},
      {"a line left empty vanishes", "PATH C:\\VELMORA\\system\r\n@echo on", false, "@echo on"},
      {"other elements keep their order and bytes",
       "  SET PATH=C:\\A;c:\\velmora\\system;;" + cp1251_tools + " \r\n", false,
       "  SET PATH=C:\\A;;" + cp1251_tools + " \r\n"},
      {"PATH= is no PATH line", "PATH=C:\\Velmora\\SYSTEM\r\n", false, "PATH=C:\\Velmora\\SYSTEM\r\n"},
      {"REMARK counts as REM", "REMARK PATH C:\\Velmora\\SYSTEM\r\n", true,
       "REMARK PATH C:\\Velmora\\SYSTEM\r\nSET PATH=C:\\Velmora\\SYSTEM;%PATH%\r\n"},
      {"blank lines and indentation stay", "\r\n\r\n   @echo off  \r\n\tPATH C:\\DOS\r\n", false,
       "\r\n\r\n   @echo off  \r\n\tPATH C:\\DOS\r\n"},
  };
  for (const Case& c : cases) {
    const AutoexecEdit edit = RewriteAutoexec(c.before, "C:\\Velmora\\SYSTEM", "C:\\VELMOR~1\\SYSTEM", c.add);
    if (!c.after) {
      // The text is not looked at here, since the flag alone tells the caller to leave the file
      // alone.
      EXPECT_TRUE(edit.unchanged) << c.name;
    } else {
      // A removal that finds nothing is still no "unchanged" result: the "PATH= is no PATH line"
      // row expects the flag to be false and a text equal to what went in.
      EXPECT_FALSE(edit.unchanged) << c.name;
      EXPECT_EQ(edit.text, *c.after) << c.name;
    }
  }
}

// Removal has to undo the line end that adding may have put in. "@echo off" becomes "@echo
// off\r\nSET PATH=...;%PATH%" with no end on the new line, and taking that line out must give
// "@echo off" again, not "@echo off\r\n". The samples cover an empty file and lines ended by CR
// LF, by LF alone, by CR alone and by nothing.
TEST(AutoexecRewrite, AddingThenRemovingGivesTheFileBackByteForByte) {
  const std::string cyrillic = platform::Utf8ToCp1251("C:\\Велмора Тест");
  for (const std::string before :
       {std::string(""), std::string("@echo off"), std::string("@echo off\r\n"),
        "@echo off\n  PATH C:\\DOS;;" + cyrillic + " ;\n\n", std::string("SET PATH=%PATH%;C:\\Other\r")}) {
    // The directory is passed as UTF-8 while the file holds code page 1251, so the second name
    // shows that the conversion works both for writing the line and for finding it again.
    for (const char* directory : {"C:\\Velmora\\SYSTEM", "C:\\Велмора Тест\\SYSTEM"}) {
      const AutoexecEdit added = RewriteAutoexec(before, directory, directory, true);
      ASSERT_FALSE(added.unchanged);
      EXPECT_NE(added.text.find("SET PATH=" + platform::Utf8ToCp1251(directory) + ";%PATH%"),
                std::string::npos) << "the file is code page 1251";
      EXPECT_EQ(RewriteAutoexec(added.text, directory, directory, false).text, before)
          << directory << " in [" << before << "]";
    }
  }
  // Code page 1251 cannot hold the name: the short name goes in; without one, nothing does.
  const AutoexecEdit short_name =
      RewriteAutoexec("", "C:\\Łódź\\SYSTEM", "C:\\DZ~1\\SYSTEM", true);
  // An empty file gets a line with its end. This differs from a last line without an end, where
  // the new line stays open too.
  EXPECT_EQ(short_name.text, "SET PATH=C:\\DZ~1\\SYSTEM;%PATH%\r\n");
  // With the same unconvertible name as its short form there is nothing left to write, and the
  // rewrite throws instead of putting in a damaged path.
  EXPECT_THROW(RewriteAutoexec("", "C:\\Łódź\\SYSTEM", "C:\\Łódź\\SYSTEM", true), EInOutError);
}

class StepsTest : public StandardMediumTest {};

// The second argument of EditAutoexecPath chooses between adding and removing, the third asks for
// the backup handling. The stages build on each other's files, so their order matters.
TEST_F(StepsTest, AutoexecFileIsCreatedBackedUpAndLeftAlone) {
  UseMachine(platform::PlatformFamily::k9x);
  const std::string bat = kAutoexecBat, vlm = kAutoexecBackup;
  const std::string original = Read(bat);

  // Already on a PATH line: nothing is written, not even the backup.
  EditAutoexecPath("C:\\WINDOWS", true, true);
  // C:\WINDOWS is on a PATH line of this machine's file from the start, which makes the call a
  // request for something already done.
  EXPECT_EQ(Read(bat), original);
  EXPECT_FALSE(Exists(vlm));

  // Adding keeps the unchanged file as the backup; a read-only file is still rewritten.
  ASSERT_TRUE(platform::SetFileAttributes(bat, platform::kAttrReadOnly));
  EditAutoexecPath("C:\\X", true, true);
  // The backup has to be taken before the rewrite, or it would already contain C:\X.
  EXPECT_EQ(Read(vlm), original);
  EXPECT_NE(Read(bat).find("SET PATH=C:\\X;%PATH%"), std::string::npos);
  // The read-only attribute is cleared for the rewrite and not put back.
  EXPECT_EQ(platform::GetFileAttributes(bat) & platform::kAttrReadOnly, 0u);

  // Removing with the backup flag deletes the backup and does not make a new one.
  EditAutoexecPath("C:\\X", false, true);
  EXPECT_FALSE(Exists(vlm));
  EXPECT_EQ(Read(bat).find("C:\\X"), std::string::npos);

  // Without the file: adding creates one line behind the inherited path; removing nothing.
  ASSERT_TRUE(platform::DeleteFile(bat));
  EditAutoexecPath("C:\\X", false, false);
  EXPECT_FALSE(Exists(bat));
  EditAutoexecPath("C:\\X", true, false);
  // A missing file does not give the same result as an empty one: RewriteAutoexec on an empty text
  // puts the directory in front of %PATH% and ends the line, while here it stands behind and the
  // line has no end.
  EXPECT_EQ(Read(bat), "SET PATH=%PATH%;C:\\X");
}

// Both directions first take out every element equal to the directory, ignoring case even for
// Cyrillic and Greek letters; adding then puts it in front with a semicolon. For "C:\X;a;c:\x;;b"
// removal drops the first and third elements and keeps a, the empty one and b, which gives "a;;b".
// A space in front makes an element a different one.
TEST_F(StepsTest, RegistryPathHoldsTheDirectoryOnceAndFirst) {
  struct Case {
    const char* directory;
    const char* before;
    bool add;
    const char* after;
  } cases[] = {
      {"C:\\X", "", true, "C:\\X;"},
      {"C:\\X", "C:\\X;a;c:\\x;;b", false, "a;;b"},  // other elements as they were, empty too
      {"C:\\X", "a;C:\\X;b", true, "C:\\X;a;b"},
      {"C:\\X", "a; C:\\X", false, "a; C:\\X"},  // elements are compared as they stand
      {"C:\\X", "a;C:\\X;", false, "a;"},
      {"C:\\Велмора\\SYSTEM", "c:\\велмора\\system;C:\\Łódź Tools", false, "C:\\Łódź Tools"},
      {"C:\\Ελληνικά\\USER", "C:\\ΕΛΛΗΝΙΚΆ\\user", false, ""},
  };
  auto registry = platform::OpenMachineRegistry();
  const auto key = registry->CreateKey(RegRoot::kLocalMachine, kEnvironmentKey);
  for (const Case& c : cases) {
    // All rows share one value, so each sets it anew and none depends on the row before.
    registry->SetValue(key, "Path", platform::RegValue::ExpandSz(c.before));
    EditRegistryPath(c.directory, c.add);
    const auto value = registry->QueryValue(key, "Path");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, platform::RegType::kExpandSz);
    EXPECT_EQ(value->text, c.after) << c.before;
    // The edit reaches the environment variable as well as the registry value, and the two must
    // agree after each call.
    EXPECT_EQ(platform::GetEnvironmentVariable("Path"), c.after);
  }
}

// A full installation rewrote other programs' Path entries with '?' for every letter
// outside code page 1251, and the removal left them so.
TEST_F(StepsTest, RegistryPathComesBackByteForByteAfterAddingAndRemoving) {
  auto registry = platform::OpenMachineRegistry();
  const auto key = registry->CreateKey(RegRoot::kLocalMachine, kEnvironmentKey);
  // Letters from several alphabets that code page 1251 lacks, an empty element in the middle and a
  // semicolon at the end: a detour through that code page or a tidy-up of the list would show in
  // the comparison.
  const std::string others = "C:\\Société Générale\\bin;C:\\Łódź Tools;C:\\Ελληνικά;;C:\\Қазақ;";
  for (const bool plain : {false, true}) {
    registry->SetValue(key, "Path", plain ? platform::RegValue::Sz(others)
                                          : platform::RegValue::ExpandSz(others));
    // The directory added last stands first. SYSTEM is then removed from behind USER, so removal
    // is also tried on an element that is not at the front.
    EditRegistryPath("C:\\Program Files\\Велмора Тест 2026\\SYSTEM", true);
    EditRegistryPath("C:\\Program Files\\Велмора Тест 2026\\USER", true);
    EXPECT_EQ(registry->QueryValue(key, "Path")->text,
              "C:\\Program Files\\Велмора Тест 2026\\USER;"
              "C:\\Program Files\\Велмора Тест 2026\\SYSTEM;" + others);
    EditRegistryPath("C:\\Program Files\\Велмора Тест 2026\\SYSTEM", false);
    EditRegistryPath("C:\\Program Files\\Велмора Тест 2026\\USER", false);
    const auto value = registry->QueryValue(key, "Path");
    EXPECT_EQ(value->text, others);
    EXPECT_EQ(value->type, plain ? platform::RegType::kSz : platform::RegType::kExpandSz)
        << "the value keeps its type";
  }

  // A value that is no text cannot be read as a path list: it stays as it is.
  registry->SetValue(key, "Path", platform::RegValue::Binary("\x01\x02"));
  // EditRegistryPath throws, whereas ChangeSearchPath turns the failure into a false result and a
  // message. Both must leave the two bytes as they were.
  EXPECT_THROW(EditRegistryPath("C:\\X", true), EInOutError);
  EXPECT_EQ(registry->QueryValue(key, "Path")->bytes, "\x01\x02");
  std::string error;
  EXPECT_FALSE(ChangeSearchPath("C:\\X", true, false, false, &error));
  EXPECT_NE(error.find("left as it is"), std::string::npos) << error;
}

// The two directory links lie at different depths, so the recursion as well as the top level must
// remove a link without entering it.
TEST_F(StepsTest, DeletingATreeRemovesLinksButNeverWhatTheyPointTo) {
  machine_->WriteFile("C:\\Outside\\precious.txt", "precious");
  machine_->WriteFile("C:\\Tree\\sub\\file.txt", "x");
  machine_->WriteFile("C:\\Tree\\hidden.txt", "x");
  // These attributes must not stop the deletion, so they have to be cleared on the way. That
  // clearing is what makes the file link below a separate danger.
  ASSERT_TRUE(platform::SetFileAttributes("C:\\Tree\\hidden.txt",
                                          platform::kAttrHidden | platform::kAttrReadOnly | platform::kAttrSystem));
  std::filesystem::create_directory_symlink(machine_->Host("C:\\Outside"), machine_->Host("C:\\Tree") + "/link");
  std::filesystem::create_directory_symlink(machine_->Host("C:\\Outside"), machine_->Host("C:\\Tree\\sub") + "/deeper");

  // A link to a file: deleting it must not clear its target's attributes either.
  machine_->WriteFile("C:\\Outside\\kept.txt", "kept");
  ASSERT_TRUE(platform::SetFileAttributes("C:\\Outside\\kept.txt", platform::kAttrReadOnly));
  std::filesystem::create_symlink(machine_->Host("C:\\Outside") + "/kept.txt",
                                  machine_->Host("C:\\Tree\\sub") + "/file-link");

  EXPECT_TRUE(DeleteDirectoryTree("C:\\Tree", false));
  EXPECT_FALSE(platform::DirectoryExists("C:\\Tree"));
  EXPECT_EQ(Read("C:\\Outside\\precious.txt"), "precious");
  // Changing attributes through a link would act on the file it points to, so the target must
  // still be read-only, not merely still exist.
  EXPECT_EQ(platform::GetFileAttributes("C:\\Outside\\kept.txt"), platform::kAttrReadOnly);
  // An empty name is refused with false.
  EXPECT_FALSE(DeleteDirectoryTree("", false));
}

// On Windows a bare "D:" means the current directory of that drive, not its root, so a drive keeps
// its backslash and gets one if it had none.
TEST(ExtractorDestDir, TrailingBackslashGoesExceptAfterADrive) {
  EXPECT_EQ(ExtractorDestDir("C:\\Velmora\\"), "C:\\Velmora");
  EXPECT_EQ(ExtractorDestDir("C:\\Velmora"), "C:\\Velmora");
  EXPECT_EQ(ExtractorDestDir("D:"), "D:\\");
  EXPECT_EQ(ExtractorDestDir("D:\\"), "D:\\");
}

// One entry in the second list removes every equal link from the first, so both "x|||X" go, while
// "X|||X" stays because case counts here. Subtract before prefixing: a link made absolute no
// longer equals its relative form.
TEST(LinkLists, SubtractIsExactAndPrefixMakesTargetsAbsolute) {
  std::vector<std::string> a = {"x|||X", "y|||Y", "x|||X", "X|||X"};
  SubtractLinks(a, {"x|||X", "z"});
  EXPECT_EQ(a, (std::vector<std::string>{"y|||Y", "X|||X"}));
  PrefixLinks(a, "C:\\V");
  EXPECT_EQ(a, (std::vector<std::string>{"C:\\V\\y|||Y", "C:\\V\\X|||X"}));
}

TEST_F(StepsTest, ExtractorWritesEveryMemberWritableAndPausesPerBlock) {
  const std::string stage = machine_->Scratch("ro");
  WriteFileBytes(stage + "/ro.txt", std::string(200000, 'r'));
  std::filesystem::permissions(stage + "/ro.txt", std::filesystem::perms::owner_read);
  // The zip command stores the file's mode, so the extractor meets a member marked read-only. The
  // 200000 bytes give it enough data to pause on.
  ASSERT_EQ(std::system(("cd '" + stage + "' && zip -q -X '" + medium_host_ + "/ro.zip' ro.txt").c_str()), 0);
  machine_->WriteFile("C:\\Out\\ro.txt", "older, same name");

  int pauses = 0;
  std::vector<int> percents;
  TSetupUnZip zip([&](int percent) { percents.push_back(percent); return true; }, [&] { ++pauses; });
  zip.Configure();
  zip.SetZipName("ro.zip");
  zip.SetDestDir("C:\\Out");
  EXPECT_EQ(zip.Extract(), 1);
  EXPECT_EQ(Read("C:\\Out\\ro.txt"), std::string(200000, 'r')) << "an existing file is replaced";
  EXPECT_EQ(platform::GetFileAttributes("C:\\Out\\ro.txt") & platform::kAttrReadOnly, 0u);
  EXPECT_GT(pauses, 0);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(log_->Has(" file C:\\Out\\ro.txt was unzipped successful"));
}

TEST_F(StepsTest, ReplacingInstallationDropsOldRecordsAndRegistersTheUninstallParameter) {
  vlm::Run().SetupType = 1;
  {
    auto registry = platform::OpenMachineRegistry();
    // The old record is put in before the installation, so its absence afterwards shows that it
    // was dropped.
    const auto key = registry->CreateKey(RegRoot::kLocalMachine, "Software\\Velmora\\SubSystems");
    registry->SetValue(key, "Old", platform::RegValue::Sz("Installed"));
  }
  Install({5});
  EXPECT_EQ(Installed("Old"), std::nullopt);
  EXPECT_EQ(Installed("Tools"), "Installed");
  auto uninst_idf = LoadIdf("C:\\Velmora\\uninst.idf");
  ASSERT_TRUE(uninst_idf);
  const TIDFSection* section = uninst_idf->FindSection("Uninstall");
  // The uninstall parameter is the second of exactly two, hence index 1.
  ASSERT_EQ(section->ParamCount(), 2);
  EXPECT_EQ(section->ParamAt(1)->Name, "ParamStr");
  EXPECT_EQ(section->ParamAt(1)->Value, "UNINSTALL");
}

// The two contents tell the copies apart: the second run finds the uninstaller in place and keeps
// it, although the medium now has another one.
TEST_F(StepsTest, UninstallerIsCopiedOnlyOnce) {
  WriteFileBytes(medium_host_ + "/vlmuinst.exe", "first");
  Install({5});
  WriteFileBytes(medium_host_ + "/vlmuinst.exe", "newer");
  Install({5});
  EXPECT_EQ(Read("C:\\WINDOWS\\vlmuinst.exe"), "first");
}

TEST(RunAndWait, ProgramThatCannotStartIsReported) {
  TempMachine machine;
  EXPECT_FALSE(RunAndWait("no-such-program", "x", 0));
}

// The registry tool's "The operation completed successfully." reached setup's terminal: a
// hidden program's lines go to the log instead, empty ones left out.
TEST(RunAndWait, HiddenProgramTalksToTheLog) {
  TempMachine machine;
  const std::string tool = platform::HostPath("C:\\WINDOWS\\talk.exe");
  // The script writes three lines, the middle one empty and the last one to standard error. Two
  // reach the log, so both output streams are read and the empty line is dropped.
  WriteFileBytes(tool, "#!/bin/sh\necho \"done $1\"\necho\necho oops >&2\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  auto* log = new RecordingLog;
  // LogFile takes ownership here. The raw pointer stays usable only until the reset at the end,
  // which also keeps this log out of the shared run state for later tests.
  vlm::Run().LogFile.reset(log);
  // The program is named without directory or extension and is still found as C:\WINDOWS\talk.exe.
  EXPECT_TRUE(RunAndWait("talk", "x.reg", 0));
  EXPECT_EQ(log->lines(), (std::vector<std::string>{" talk: done x.reg", " talk: oops"}));
  vlm::Run().LogFile.reset();
}

}  // namespace
}  // namespace vlm::testing
