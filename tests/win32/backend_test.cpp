// The Win32 backend's files, shortcuts, processes and system calls against Windows itself.
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "platform/directories.h"
#include "platform/environment.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/host_path.h"
#include "platform/instance_lock.h"
#include "platform/name_case.h"
#include "platform/process.h"
#include "platform/search_path.h"
#include "platform/shell_link/shortcut_file.h"
#include "platform/system_info.h"
#include "platform/attributes.h"

namespace vlm::platform {
namespace {


// A fresh directory with a Cyrillic name below the temporary directory.
class Win32BackendTest : public ::testing::Test {
 protected:
  // The test's name keeps the directories of different tests apart; gtest's seed is 0 unless the
  // tests are shuffled, so repeated runs usually get the same name. The name is appended to
  // GetTempPath() directly, which therefore has to end in a backslash. When the assertion fails,
  // gtest skips the test body but still runs TearDown.
  void SetUp() override {
    dir_ = GetTempPath() + "vlm тест " + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(ForceDirectories(dir_)) << SystemErrorText(GetLastError());
  }
  // Clears one level only, treating what it finds as files. A test that makes a subdirectory has
  // to remove it itself, or RemoveDirectory fails on a directory that is not empty.
  void TearDown() override {
    FileFinder finder;
    FindData data;
    for (bool more = finder.First(dir_ + "\\*", kAttrAnyFile, &data); more; more = finder.Next(&data)) {
      if (data.name == "." || data.name == "..") continue;
      // A read-only file refuses deletion, and AtomicReplacementLeavesOnlyTheNewFile ends with
      // one, so the attributes go first.
      SetFileAttributes(dir_ + "\\" + data.name, 0);
      DeleteFile(dir_ + "\\" + data.name);
    }
    RemoveDirectory(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }
  std::string dir_;
};

TEST_F(Win32BackendTest, ShareModesMeetRealSharingViolations) {
  const std::string file = Path("журнал.log");
  // The writer stays open through the cases below. Windows checks an open both ways: the access
  // asked for against the sharing the writer grants, and the sharing offered against the write
  // access the writer already holds.
  FileStream writer = FileStream::Open(file, OpenMode::kCreate, ShareMode::kDenyWrite);
  writer.Write("line\r\n");
  struct Case {
    OpenMode mode;
    ShareMode share;
    bool opens;
  } cases[] = {
      {OpenMode::kRead, ShareMode::kDenyNone, true},          // others may read
      {OpenMode::kWrite, ShareMode::kDenyNone, false},        // but not write
      {OpenMode::kRead, ShareMode::kDenyWrite, false},        // nor deny the writer it has
  };
  for (const Case& c : cases) {
    FileStream second;
    OpenFailure failure;
    EXPECT_EQ(second.TryOpen(file, c.mode, c.share, &failure), c.opens);
    if (!c.opens) EXPECT_EQ(failure.code, ErrorCode::kSharingViolation);
  }
  // An exclusive open succeeds only when no other handle is left, so this also shows that the
  // stream of the case that did open was closed at the end of its pass.
  writer.Close();
  FileStream after;
  OpenFailure failure;
  EXPECT_TRUE(after.TryOpen(file, OpenMode::kWrite, ShareMode::kExclusive, &failure));
}

TEST_F(Win32BackendTest, AtomicReplacementLeavesOnlyTheNewFile) {
  const std::string file = Path("состояние.dat");
  ASSERT_TRUE(ReplaceFileAtomically(file, "old"));
  // The first call meets no file and creates it; this one has to replace an existing file, the
  // case in which a temporary could stay behind.
  ASSERT_TRUE(ReplaceFileAtomically(file, "new contents"));
  std::string contents;
  ASSERT_TRUE(ReadWholeFile(file, &contents));
  EXPECT_EQ(contents, "new contents");
  FileFinder finder;
  FindData data;
  int files = 0;
  // The mask leaves out directories, so the entries "." and ".." do not add to the count.
  for (bool more = finder.First(Path("*"), kAttrAnyFile & ~kAttrDirectory, &data); more;
       more = finder.Next(&data)) {
    ++files;
  }
  EXPECT_EQ(files, 1) << "a temporary file was left behind";

  // Neither replacing nor deleting may get past the read-only attribute. Each error code is read
  // right after its call, before another call can change it.
  ASSERT_TRUE(SetFileAttributes(file, kAttrReadOnly));
  EXPECT_FALSE(ReplaceFileAtomically(file, "refused"));
  EXPECT_EQ(GetLastError(), ErrorCode::kAccessDenied);
  EXPECT_FALSE(DeleteFile(file));
  EXPECT_EQ(GetLastError(), ErrorCode::kAccessDenied);
}

TEST_F(Win32BackendTest, FileErrorsCarryTheWindowsCodes) {
  EXPECT_FALSE(DeleteFile(Path("missing")));
  EXPECT_EQ(GetLastError(), ErrorCode::kFileNotFound);
  EXPECT_FALSE(SystemErrorText(ErrorCode::kFileNotFound).empty());
  ASSERT_TRUE(CreateDirectory(Path("sub")));
  EXPECT_FALSE(CreateDirectory(Path("sub")));
  EXPECT_EQ(GetLastError(), ErrorCode::kFileExists);
  ASSERT_TRUE(ReplaceFileAtomically(Path("a"), "a"));
  ASSERT_TRUE(ReplaceFileAtomically(Path("b"), "b"));
  // Without the third argument an existing target refuses the move and "a" has to stay where it
  // was, since the next move, which may replace, still needs it.
  EXPECT_FALSE(MoveFile(Path("a"), Path("b")));
  EXPECT_EQ(GetLastError(), ErrorCode::kFileExists);
  EXPECT_TRUE(MoveFile(Path("a"), Path("b"), true));
  // TearDown deletes files only, so the subdirectory has to go here.
  EXPECT_TRUE(RemoveDirectory(Path("sub")));
}

// Names outside code page 1251 were lost: a find skipped them, and a path with them became '?'.
TEST_F(Win32BackendTest, NamesOutsideCodePage1251AreFilesLikeAnyOther) {
  // Each file holds its own name as contents, so reading it back through the capitalised path
  // proves that the same file was reached and not one with a similar name.
  for (const char* name : {"Müller.txt", "Łódź.txt", "Ελληνικά.txt", "Қазақ.txt"}) {
    ASSERT_TRUE(ReplaceFileAtomically(Path(name), name)) << name;
    std::string back;
    ASSERT_TRUE(ReadWholeFile(Path(UpperName(name)), &back)) << name << " in capitals";
    EXPECT_EQ(back, name);
    FileFinder finder;
    FindData data;
    ASSERT_TRUE(finder.First(Path(name), kAttrAnyFile, &data)) << name;
    // The find reports the letters as they were stored.
    EXPECT_EQ(data.name, name);
  }
  EXPECT_EQ(HostPath(Path("Łódź.txt")), Path("Łódź.txt")) << "a host path on Windows is the path";
}

// The log and the boxes are English: the system's text comes in English, whatever the
// user's language, or as the number where the system has no English text.
TEST(Win32SystemTest, SystemErrorTextsAreEnglish) {
  const std::string text = SystemErrorText(ErrorCode::kAccessDenied);
  // 5 is the Windows number for access denied.
  EXPECT_TRUE(text == "Access denied." || text == "Access is denied." || text == "Error 5.") << text;
  EXPECT_TRUE(IsValidUtf8(text));
}

TEST_F(Win32BackendTest, DosTimeRoundTrips) {
  const std::string file = Path("t");
  ASSERT_TRUE(ReplaceFileAtomically(file, ""));
  // 2024-02-29 13:45:20, a leap day. The date is the high word: 44 years since 1980, month 2, day
  // 29, giving 0x585D. The time is the low word, with seconds stored halved (10 for 20), giving
  // 0x6DAA. An odd second could not be expressed and so could not round-trip.
  const uint32_t dos = (uint32_t{(2024 - 1980) << 9 | 2 << 5 | 29} << 16) | (13 << 11 | 45 << 5 | 10);
  ASSERT_TRUE(SetFileDosDateTime(file, dos));
  uint32_t read = 0;
  ASSERT_TRUE(GetFileDosDateTime(file, &read));
  EXPECT_EQ(read, dos);
}

// The shell writes the shortcut; IShellLinkW reads it back, and so does the .lnk decoder of
// the emulated machine, which must take what the Windows shell writes.
TEST_F(Win32BackendTest, ShortcutsWrittenByTheShellReadBack) {
  ShellLink link;
  // Neither the program nor the icon exists: the shortcut has to keep paths it cannot resolve.
  link.target = Path("программа.exe");
  link.arguments = "/ключ \"два слова\"";
  link.working_directory = dir_;
  link.description = "Описание";
  link.icon_location = Path("значок.ico");
  link.icon_index = 2;
  const std::string file = Path("ярлык.lnk");
  ASSERT_TRUE(SaveShortcut(file, link));
  auto read = LoadShortcut(file);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->target, link.target);
  EXPECT_EQ(read->arguments, link.arguments);
  EXPECT_EQ(read->working_directory, link.working_directory);
  EXPECT_EQ(read->description, link.description);
  EXPECT_EQ(read->icon_location, link.icon_location);
  EXPECT_EQ(read->icon_index, 2);

  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(file, &bytes));
  std::string error;
  auto decoded = DecodeShellLink(bytes, &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->arguments, link.arguments);
  EXPECT_EQ(decoded->description, link.description);
}

TEST_F(Win32BackendTest, SearchPathFindsByDefaultExtension) {
  ASSERT_TRUE(ReplaceFileAtomically(Path("утилита.exe"), "MZ"));
  // The first directory does not exist and must be passed over without ending the search.
  const std::vector<std::string> dirs{Path("nowhere"), dir_};
  // Compared in capitals, so the letter case of the extension found does not matter.
  EXPECT_EQ(UpperName(SearchPath("утилита", ".exe", &dirs)), UpperName(Path("утилита.exe")));
  EXPECT_EQ(SearchPath("absent", ".exe", &dirs), "");
  EXPECT_EQ(GetLastError(), ErrorCode::kFileNotFound);
  EXPECT_NE(SearchPath("cmd", ".exe"), "");  // the system directory
}

// The arguments reach a program whole, Cyrillic letters included, whatever the ANSI code
// page: the child writes what it received.
TEST_F(Win32BackendTest, NonAsciiArgumentsArriveAsUtf8) {
  const std::string out = Path("аргументы.txt");
  // This test program starts itself. The output path is quoted because the scratch directory's
  // name has spaces; the quotes around the two words must group them into one argument and then
  // vanish.
  const std::string command = "\"" + GetProgramFileName() + "\" --write-arguments \"" + out +
                              "\" " + "Привет \"два слова\" ёж";
  ASSERT_EQ(RunAndWait(command), 0);
  std::string written;
  ASSERT_TRUE(ReadHostFile(HostPath(out), &written));
  EXPECT_EQ(written, "Привет\nдва слова\nёж\n");
}

TEST_F(Win32BackendTest, ProcessesReportExitCodesAndMissingPrograms) {
  // An exit code above 255 shows that it is not cut to a byte, which would turn 3010 into 194.
  EXPECT_EQ(RunAndWait("cmd.exe /c exit 3010"), 3010);
  Process process;
  EXPECT_FALSE(CreateProcess(Path("absent.exe"), {}, &process));
  EXPECT_EQ(GetLastError(), ErrorCode::kFileNotFound);
}

TEST(Win32SystemTest, TheInstanceLockIsHeldOncePerMachine) {
  const std::string other = "\"" + GetProgramFileName() + "\" --try-instance-lock";
  {
    SetupInstanceLock first;
    ASSERT_EQ(first.Acquire(), SetupInstanceLock::Outcome::kAcquired);
    SetupInstanceLock second;
    EXPECT_EQ(second.Acquire(), SetupInstanceLock::Outcome::kHeldElsewhere);
    // Another process meets the named mutex itself.
    EXPECT_EQ(RunAndWait(other), 3);
  }
  EXPECT_EQ(RunAndWait(other), 0);
}

TEST(Win32SystemTest, TheVersionOverrideReachesThe9xBranches) {
  // 2 is the platform number of the NT family, 1 that of Windows 95 and its successors.
  EXPECT_EQ(GetVersionEx().platform_id, 2u);
  SetHostVariable("VLM_TEST_WINDOWS_VERSION", "9x");
  EXPECT_EQ(GetVersionEx().platform_id, 1u);
  // The variable lasts as long as the process, so it is reset for later tests. The checks above
  // are EXPECT, not ASSERT, so a failure still reaches this line.
  SetHostVariable("VLM_TEST_WINDOWS_VERSION", "");
}

// Returns although no window of this desktop answers: the broadcast gives up on hung ones.
TEST(Win32SystemTest, TheEnvironmentBroadcastReturns) { BroadcastEnvironmentChange(); }

}  // namespace
}  // namespace vlm::platform
