// Windows paths of a machine to host paths and back.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/codepage.h"
#include "platform/directories.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/path_map.h"
#include "platform/files.h"
#include "platform/host_path.h"
#include "platform/last_error.h"
#include "temp_machine.h"

namespace vlm::platform {
namespace {

using testing::TempMachine;
namespace fs = std::filesystem;

// Exercises the mapping between Windows paths and host paths in both directions, on a temporary
// machine whose C: is a host directory and whose Z:, unless left out, is the host's root. HostPath
// settles the drive, the current directory and the case of names against what is on disk;
// WindowsPathOf goes back from a host path to a drive letter. A path that cannot be mapped gives
// an empty string, and GetLastError then tells why, so it is read right after the call. Current
// directories are process state, which the fixture puts back after each test.
TEST_F(TempMachine, MapsDriveRootsTrailingBackslashesAndCase) {
  fs::create_directories(DriveC() + "/Program Files/Velmora");
  std::string c = DriveC();
  struct Case {
    const char* windows;
    // Owned strings, because these are put together at run time and a plain pointer into a
    // temporary would dangle.
    std::string host;
  } cases[] = {
      {"C:\\", c},
      {"c:", c},
      {"C:\\Program Files\\Velmora\\", c + "/Program Files/Velmora"},
      {"C:/PROGRAM FILES/velmora", c + "/Program Files/Velmora"},
      {"c:\\program files\\VELMORA\\New\\File.txt", c + "/Program Files/Velmora/New/File.txt"},
      {"Z:\\", "/"},
      {"Z:\\tmp", "/tmp"},
  };
  // Parts that exist take the spelling on disk and the missing tail keeps the caller's: VELMORA
  // becomes Velmora, while New and File.txt stay as given.
  for (const auto& k : cases) EXPECT_EQ(HostPath(k.windows), k.host) << k.windows;

  // C:'s root also lies below Z:'s root "/", yet the closer drive is the one named.
  EXPECT_EQ(WindowsPathOf(c), "C:\\");
  EXPECT_EQ(WindowsPathOf(c + "/Program Files/Velmora/"), "C:\\Program Files\\Velmora");
  EXPECT_EQ(WindowsPathOf("/usr/lib"), "Z:\\usr\\lib");
}

TEST_F(TempMachine, CyrillicNamesFoldCaseAndCrossAsUtf8) {
  // "Папка" exists on disk; "ПАПКА" must find it.
  fs::create_directories(DriveC() + "/Папка");
  std::string upper = "C:\\ПАПКА\\Файл.txt";
  EXPECT_EQ(HostPath(upper), DriveC() + "/Папка/Файл.txt");
  EXPECT_EQ(WindowsPathOf(DriveC() + "/Папка"), "C:\\Папка");
}

TEST_F(TempMachine, CaseTwinsAreReusedNeverDuplicated) {
  fs::create_directories(DriveC() + "/Data");
  ASSERT_TRUE(ReplaceFileAtomically("C:\\data\\readme.txt", "one"));
  ASSERT_TRUE(ReplaceFileAtomically("C:\\DATA\\README.TXT", "two"));
  // Counts everything in the folder, so a case twin or a temporary file left by the atomic replace
  // would both show up.
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(DriveC() + "/Data")) ++entries;
  EXPECT_EQ(entries, 1);
  EXPECT_TRUE(fs::exists(DriveC() + "/Data/readme.txt"));
  // Two host names differing only by case: the first in byte order wins.
  fs::create_directories(DriveC() + "/twin/b");
  fs::create_directories(DriveC() + "/twin/B");
  // An exact spelling is preferred: b is found although B (0x42) sorts before b (0x62).
  EXPECT_EQ(HostPath("C:\\TWIN\\b"), DriveC() + "/twin/b");
  // "X\.." cancels out as text, so X need not exist.
  EXPECT_EQ(HostPath("C:\\twin\\X\\..\\b"), DriveC() + "/twin/b");
  fs::remove(DriveC() + "/twin/b");
  // With the exact name gone, the lookup falls back to the twin in the other case.
  EXPECT_EQ(HostPath("C:\\TWIN\\b"), DriveC() + "/twin/B");
}

TEST_F(TempMachine, TheMachineIsNeverReachableThroughZ) {
  std::string through_z = "Z:" + dir_;
  for (auto& c : through_z) c = c == '/' ? '\\' : c;
  EXPECT_EQ(HostPath(through_z), "");
  EXPECT_EQ(GetLastError(), ErrorCode::kFileNotFound);
  EXPECT_EQ(HostPath(through_z + "\\drive_c\\WINDOWS"), "");
  EXPECT_FALSE(DirectoryExists(through_z));
  // The host path still works: it is the host's own name, not a drive's.
  EXPECT_TRUE(DirectoryExists(dir_));
  // The machine's own directory lies in no drive it may be seen through, so it has no Windows
  // name, while drive_c inside it belongs to C:.
  EXPECT_EQ(WindowsPathOf(dir_), "");
  EXPECT_EQ(WindowsPathOf(dir_ + "/drive_c/WINDOWS"), "C:\\WINDOWS");
}

TEST_F(TempMachine, PathsOutsideEveryDrive) {
  EXPECT_EQ(HostPath("Q:\\x"), "");
  EXPECT_EQ(GetLastError(), ErrorCode::kFileNotFound);
  EXPECT_EQ(HostPath("\\\\server\\share\\x"), "");
  // A network path fails as a bad name, unlike a missing drive letter, which counts as not found.
  EXPECT_EQ(GetLastError(), ErrorCode::kInvalidName);
}

class NoZMachine : public TempMachine {
 protected:
  // The last option leaves Z: out, so host paths outside C: belong to no drive.
  void SetUp() override { Start({PlatformFamily::kNT, "", false, true}); }
};

TEST_F(NoZMachine, AHostPathOutsideEveryDriveHasNoDriveLetter) {
  EXPECT_EQ(WindowsPathOf("/usr"), "");
  EXPECT_EQ(HostPath("Z:\\usr"), "");
  // Set through the host, since no drive letter leads to root_. TearDown moves back out before it
  // deletes the directory.
  std::filesystem::current_path(root_);
  // The current directory then stays a host path, and relative names resolve below it.
  EXPECT_EQ(GetCurrentDirectory(), root_);
  EXPECT_EQ(HostPath("sub\\file.txt"), root_ + "/sub/file.txt");
}

TEST_F(TempMachine, CurrentDirectory) {
  ASSERT_TRUE(SetCurrentDirectory("c:\\windows\\temp"));
  EXPECT_EQ(GetCurrentDirectory(), "C:\\WINDOWS\\TEMP");
  EXPECT_EQ(HostPath("x.txt"), DriveC() + "/WINDOWS/TEMP/x.txt");
  // A leading backslash without a drive means the root of the current drive, not the current
  // directory.
  EXPECT_EQ(HostPath("\\boot.ini"), DriveC() + "/boot.ini");
  // Without a backslash after the colon the path starts at C:'s current directory: up from
  // WINDOWS\TEMP to WINDOWS, then into SYSTEM32.
  EXPECT_EQ(HostPath("C:..\\SYSTEM32"), DriveC() + "/WINDOWS/SYSTEM32");
  EXPECT_FALSE(SetCurrentDirectory("C:\\NO\\SUCH"));
  EXPECT_EQ(GetCurrentDirectory(), "C:\\WINDOWS\\TEMP");
}

// "D:" and "D:NAME" are taken relative to the directory the process last had on D:, as
// Windows keeps one per drive; a drive the process never went to starts at its root.
TEST_F(TempMachine, EachDriveKeepsItsOwnCurrentDirectory) {
  const std::string d = root_ + "/d";
  fs::create_directories(d + "/Data/Sub");
  fs::create_directories(root_ + "/e");
  for (char letter : {'D', 'E'}) {
    Drive drive;
    drive.letter = letter;
    // Turns the letter to lower case to match the directories made above: 'D' gives root_ + "/d".
    drive.host_root = root_ + "/" + static_cast<char>(letter - 'A' + 'a');
    ASSERT_TRUE(Machine::Current().AddDrive(drive));
  }
  ASSERT_TRUE(SetCurrentDirectory("d:\\data\\sub"));
  // Leaving D: for C: is what makes the cases below depend on the remembered directory; E: is
  // never visited and so starts at its root.
  ASSERT_TRUE(SetCurrentDirectory("C:\\WINDOWS"));
  struct Case {
    const char* path;
    std::string host;
  } cases[] = {
      {"D:", d + "/Data/Sub"},
      {"d:x.txt", d + "/Data/Sub/x.txt"},
      {"D:..\\x.txt", d + "/Data/x.txt"},
      {"D:\\x.txt", d + "/x.txt"},
      {"C:", DriveC() + "/WINDOWS"},
      {"E:", root_ + "/e"},
  };
  for (const Case& c : cases) EXPECT_EQ(HostPath(c.path), c.host) << c.path;

  ASSERT_TRUE(SetCurrentDirectory("D:"));
  EXPECT_EQ(GetCurrentDirectory(), "D:\\Data\\Sub");
  ASSERT_TRUE(SetCurrentDirectory("C:"));
  EXPECT_EQ(GetCurrentDirectory(), "C:\\WINDOWS");
}

TEST_F(TempMachine, ZIsReadOnlyUnlessMadeWritable) {
  std::string host = HostFile("medium/setup.idf");
  std::string on_z = "Z:" + host;
  for (auto& c : on_z) c = c == '/' ? '\\' : c;
  EXPECT_TRUE(FileExists(on_z));
  EXPECT_FALSE(DeleteFile(on_z));
  EXPECT_EQ(GetLastError(), ErrorCode::kAccessDenied);
  EXPECT_FALSE(CreateDirectory(on_z + ".dir"));
  EXPECT_FALSE(ReplaceFileAtomically(on_z, "new"));
  // A move would take the file away from Z:, so it is refused, while the copy below only reads
  // from there.
  EXPECT_FALSE(MoveFile(on_z, on_z + ".old"));
  EXPECT_TRUE(CopyFile(on_z, "C:\\setup.idf", true));
  EXPECT_TRUE(FileExists(host));
}

}  // namespace
}  // namespace vlm::platform
