// Windows path rules as pure functions.
#include <gtest/gtest.h>

#include "platform/paths.h"

namespace vlm::platform {
namespace {

// Checks the rules for Windows path text from tables of cases: full names, device names, trimming,
// splitting, joining and wildcards. Nothing here needs a machine or a disk, because the current
// directory is passed in as an argument and the results depend on the arguments alone.
TEST(Paths, FullPathName) {
  struct Case {
    const char* path;
    // Supplies just what the path lacks. "C:NAME" under C:\X becomes C:\X\NAME, but under D:\X it
    // becomes C:\NAME, as nothing is known of C:'s directory. A leading backslash borrows only the
    // drive, and surplus ".." parts stop at the root.
    const char* current;
    const char* full;
  } cases[] = {
      {"C:\\A\\B", "D:\\X", "C:\\A\\B"},
      {"c:/a/b/", "D:\\X", "C:\\a\\b"},
      {"C:\\", "D:\\X", "C:\\"},
      {"C:", "D:\\X", "C:\\"},
      {"C:", "C:\\X\\Y", "C:\\X\\Y"},
      {"C:NAME", "C:\\X", "C:\\X\\NAME"},
      {"C:NAME", "D:\\X", "C:\\NAME"},
      {"\\A\\..\\..\\B", "D:\\X", "D:\\B"},
      {"name.txt", "D:\\X", "D:\\X\\name.txt"},
      {"..\\..\\..\\y", "D:\\X", "D:\\y"},
      {".\\a\\.\\b\\\\c", "C:\\", "C:\\a\\b\\c"},
      {"/tmp//x/../y", "C:\\", "/tmp/y"},
      {"/", "C:\\", "/"},
      {"rel", "/tmp", "/tmp/rel"},
      {"\\\\server\\share\\x", "C:\\", ""},
      // Windows drops the dots and blanks a name ends with; host names keep theirs.
      {"C:\\Velmora. \\readme.txt. . ", "D:\\X", "C:\\Velmora\\readme.txt"},
      {"C:\\a\\...\\b", "D:\\X", "C:\\a\\b"},
      {"C:\\a\\ \\b ", "D:\\X", "C:\\a\\b"},
      {"name. ", "D:\\X", "D:\\X\\name"},
      {"/tmp/x. ", "C:\\", "/tmp/x. "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FullPathName(c.path, c.current), c.full) << c.path << " in " << c.current;
  }
}

// An archive member named aux.txt opened the AUX device on Windows instead of making a file.
TEST(Paths, DeviceNames) {
  // Case, extension, stream suffix and trailing dots or blanks do not matter. The bytes C2 B9 and
  // C2 B3 are superscript one and three in UTF-8, which count as port digits.
  for (const char* name : {"CON", "con", "Prn", "aux.txt", "NUL.tar.gz", "nul.", "AUX. ",
                           "con .txt", "COM1", "com9.log", "LPT0", "lpt5.bin", "COM\xC2\xB9",
                           "lpt\xC2\xB3.txt", "con:", "CON:stream"}) {
    EXPECT_TRUE(IsDeviceName(name)) << name;
  }
  // A port needs exactly one digit, so COM and COM10 are ordinary names, and the device name must
  // be the part before the first dot.
  for (const char* name : {"", "CONX", "console", "nul1", "COM", "COM10", "LPT", "xaux",
                           ".aux", "a.con", "AUX_", "COM\xC2\xB4", "com1x.txt", "l.pt1"}) {
    EXPECT_FALSE(IsDeviceName(name)) << name;
  }
}

TEST(Paths, TrailingDotsAndBlanks) {
  EXPECT_EQ(WithoutTrailingDotsAndBlanks("readme.txt. . "), "readme.txt");
  EXPECT_EQ(WithoutTrailingDotsAndBlanks(" a b "), " a b");
  // A part made only of dots trims to nothing, which fits the full path case where "..."
  // disappears.
  EXPECT_EQ(WithoutTrailingDotsAndBlanks("..."), "");
  EXPECT_EQ(WithoutTrailingDotsAndBlanks(".profile"), ".profile");
}

TEST(Paths, NameAndDirectory) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  } cases[] = {
      {"C:\\A\\B.TXT", "C:\\A", "B.TXT"},
      {"C:\\B.TXT", "C:\\", "B.TXT"},
      {"C:B.TXT", "C:", "B.TXT"},
      {"C:\\A\\", "C:\\A", ""},
      {"B.TXT", "", "B.TXT"},
      {"/tmp/x", "/tmp", "x"},
      {"/x", "/", "x"},
  };
  for (const auto& c : cases) {
    // A root keeps its backslash, because "C:" alone would mean the current directory on C:.
    EXPECT_EQ(DirectoryOf(c.path), c.dir) << c.path;
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
  }
  EXPECT_EQ(JoinPath("C:\\A\\", "\\B"), "C:\\A\\B");
  // No separator is added after a bare drive, since C:\B would be a different file.
  EXPECT_EQ(JoinPath("C:", "B"), "C:B");
}

TEST(Paths, Wildcards) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"readme.txt", "*.*", true},   {"README", "*.*", true},
      {"readme.txt", "*.TXT", true}, {"readme.txt.bak", "*.TXT", false},
      {"a.txt", "?.txt", true},      {"ab.txt", "?.txt", false},
      {"README", "*.", true},        {"readme.txt", "*.", false},
      {"setup", "SETUP.*", true},    {"\xDF\xD9.txt", "\xFF\xF9.TXT", true},  // ЯЩ / ящ
      {"abcabd", "*abd", true},      {"", "*", true},
  };
  // "*.*" also accepts names without a dot, and "*." accepts only those. For "*abd" on "abcabd"
  // the star has to take more text after the first "ab" fails at "c".
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
  }
}

}  // namespace
}  // namespace vlm::platform
