// The archive reader's folders on Windows (HostDirectory): each folder is read once per
// extraction and new names are made with CREATE_NEW, so a name that someone else makes
// meanwhile must still meet every check of an existing file, a folder changed between two
// extractions must be read afresh, and nothing may be followed through a link.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/attributes.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/process.h"
#include "platform/unzip_support.h"

namespace vlm::platform {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kReparsePoint = 0x400;        // FILE_ATTRIBUTE_REPARSE_POINT
constexpr uint32_t kCantResolveFilename = 1921;  // ERROR_CANT_RESOLVE_FILENAME

class HostDirectoryIndex : public ::testing::Test {
 protected:
  void SetUp() override { root_ = Fresh(fs::temp_directory_path()); }
  void TearDown() override {
    for (const fs::path& link : links_) RemoveLink(link);
    for (const fs::path& dir : made_) {
      std::error_code ec;
      for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ec);
      }
      fs::remove_all(dir, ec);  // a link itself, never what it points to
    }
  }

  // A new empty folder below `parent`, removed after the test.
  fs::path Fresh(const fs::path& parent) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const int seed = ::testing::UnitTest::GetInstance()->random_seed();
    fs::path dir = parent / ("vlm-index-" + std::string(info->name()) + "-" + std::to_string(seed) + "-" +
                             std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "-" + std::to_string(made_.size()));
    fs::create_directories(dir);
    made_.push_back(dir);
    return dir;
  }

  static std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Put(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }
  static bool Create(const HostDirectory& dir, const std::string& name, const std::string& text) {
    HostFile file;
    if (!dir.CreateFile(name, 0, &file, nullptr)) return false;
    file.Write(text.data(), text.size());
    return true;
  }
  static std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Makes `link` a link to the folder `target`: a junction on Windows (no privilege
  // needed). Wine makes none, but shows a link of the host's as a reparse point and runs the
  // host's ln when asked to. False when neither way gives one.
  bool MakeFolderLink(const fs::path& link, const fs::path& target) {
    links_.push_back(link);
    RunAndWait("cmd.exe /c mklink /J \"" + link.string() + "\" \"" + target.string() + "\"");
    if (IsLink(link)) return true;
    std::error_code ec;
    fs::remove(link, ec);
    if (!HostPath(link)) return false;
    RunAndWait("Z:\\bin\\ln -s " + *HostPath(target) + " " + *HostPath(link));
    return WaitFor([&] { return IsLink(link); });
  }

  // Takes the link itself away, never what it points to (a removal of the tree would go
  // through it, which the standard library takes for a folder), the way it was made.
  static void RemoveLink(const fs::path& link) {
    if (HostPath(link)) {
      RunAndWait("Z:\\bin\\rm -f " + *HostPath(link));
      WaitFor([&] { return GetFileAttributes(link.string()) == kInvalidFileAttributes; });
      return;
    }
    std::error_code ec;
    fs::remove(link, ec);  // a junction goes as a folder does, its target untouched
  }

  static bool IsLink(const fs::path& path) {
    const uint32_t attributes = GetFileAttributes(path.string());
    return attributes != kInvalidFileAttributes && (attributes & kReparsePoint);
  }

  // The host's path of a path on Wine's drive Z:, when the host's tools are there.
  static std::optional<std::string> HostPath(const fs::path& path) {
    std::string text = path.string();
    if (text.rfind("Z:\\", 0) != 0 || !fs::exists("Z:\\bin\\ln")) return std::nullopt;
    text.erase(0, 2);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
  }

  // The host's programs may outlive the wait that Wine gives them.
  template <typename Done>
  static bool WaitFor(Done done) {
    for (int i = 0; i < 50 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(40));
    return done();
  }

  fs::path root_;
  std::vector<fs::path> made_;
  std::vector<fs::path> links_;
};

// A name asked for in another letter case is the file made before: never a sibling.
TEST_F(HostDirectoryIndex, ACaseTwinOfANewNameIsTheSameFile) {
  HostDirectory dir;
  ASSERT_TRUE(dir.Open(root_.string(), false));
  ASSERT_TRUE(Create(dir, "Readme.txt", "first"));
  EXPECT_EQ(dir.Match("README.TXT"), "Readme.txt");
  ASSERT_TRUE(Create(dir, "README.TXT", "second"));
  EXPECT_EQ(Names(root_), std::vector<std::string>{"Readme.txt"});
  EXPECT_EQ(Contents(root_ / "Readme.txt"), "second");
}

// The folder is read before these names appear; CREATE_NEW then fails on each, and each
// gets the checks of a name that was there: a folder or a read-only file refuses, a plain
// file is replaced under the name it has, a folder is taken as one.
TEST_F(HostDirectoryIndex, ANameMadeSinceTheFolderWasReadIsCheckedAsAnExistingOne) {
  HostDirectory dir;
  ASSERT_TRUE(dir.Open(root_.string(), false));
  EXPECT_EQ(dir.Match("nothing yet"), "nothing yet");  // reads the empty folder

  fs::create_directory(root_ / "late_dir");
  Put(root_ / "late_ro", "kept");
  fs::permissions(root_ / "late_ro", fs::perms::all, fs::perm_options::remove);
  ASSERT_NE(GetFileAttributes((root_ / "late_ro").string()) & kAttrReadOnly, 0u);
  Put(root_ / "Late_File", "old");

  struct Case {
    const char* name;
    bool created;
  } cases[] = {{"late_dir", false}, {"late_ro", false}, {"LATE_FILE", true}};
  for (const Case& c : cases) {
    HostFile file;
    EXPECT_EQ(dir.CreateFile(c.name, 0, &file, nullptr), c.created) << c.name;
    if (!c.created) {
      EXPECT_EQ(GetLastError(), ErrorCode::kAccessDenied) << c.name;
    }
  }
  EXPECT_EQ(Contents(root_ / "late_ro"), "kept");
  ASSERT_TRUE(Create(dir, "LATE_FILE", "new"));
  EXPECT_EQ(Contents(root_ / "Late_File"), "new");
  EXPECT_EQ(dir.Match("late_file"), "Late_File");
  HostDirectory sub;
  EXPECT_TRUE(dir.Sub("LATE_DIR", true, &sub));
  EXPECT_EQ(Names(root_), (std::vector<std::string>{"Late_File", "late_dir", "late_ro"}));
}

// What one extraction learnt is not trusted by the next: someone may rename things between.
TEST_F(HostDirectoryIndex, AFolderChangedBetweenTwoOpensIsReadAfresh) {
  {
    HostDirectory dir;
    ASSERT_TRUE(dir.Open(root_.string(), false));
    ASSERT_TRUE(Create(dir, "NOTES.TXT", "n"));
    HostDirectory sub;
    ASSERT_TRUE(dir.Sub("sub", true, &sub));
  }
  // Through another name: Wine would take a change of case alone for no change.
  fs::rename(root_ / "NOTES.TXT", root_ / "renaming");
  fs::rename(root_ / "renaming", root_ / "Notes.txt");
  fs::remove(root_ / "sub");
  HostDirectory dir;
  ASSERT_TRUE(dir.Open(root_.string(), false));
  EXPECT_EQ(dir.Match("NOTES.TXT"), "Notes.txt");
  HostDirectory sub;
  EXPECT_FALSE(dir.Sub("sub", false, &sub));
  EXPECT_TRUE(dir.Sub("sub", true, &sub));
  EXPECT_TRUE(fs::is_directory(root_ / "sub"));
}

// The date and time, and the attributes, go through the file still open for writing.
TEST_F(HostDirectoryIndex, StampFileGivesTimeAndAttributesThroughTheOpenFile) {
  HostDirectory dir;
  ASSERT_TRUE(dir.Open(root_.string(), false));
  const uint32_t dos = (uint32_t{(2021 - 1980) << 9 | 7 << 5 | 14} << 16) | (9 << 11 | 30 << 5 | 29);
  {
    HostFile file;
    ASSERT_TRUE(dir.CreateFile("stamped.txt", 0, &file, nullptr));
    file.Write("data", 4);
    const uint32_t attributes = kAttrReadOnly | kAttrArchive;
    ASSERT_TRUE(dir.StampFile("stamped.txt", file, dos, &attributes));
    file.Write("", 0);
  }
  const std::string path = (root_ / "stamped.txt").string();
  uint32_t read = 0;
  ASSERT_TRUE(GetFileDosDateTime(path, &read));
  EXPECT_EQ(read, dos);
  EXPECT_NE(GetFileAttributes(path) & kAttrReadOnly, 0u);
  // The index knows what it set: clearing the bit later reaches the file.
  EXPECT_TRUE(dir.SetAttributes("stamped.txt", kAttrArchive));
  EXPECT_EQ(GetFileAttributes(path) & kAttrReadOnly, 0u);
  EXPECT_EQ(Contents(root_ / "stamped.txt"), "data");
}

// A folder that is a link, wherever it points, is neither entered nor written through.
TEST_F(HostDirectoryIndex, NothingIsFollowedThroughALink) {
  // Under Wine the host's own folders are reachable as Z:, where the host's ln can make a
  // link; on Windows the temporary folder does.
  const fs::path base = fs::exists("Z:\\tmp") && fs::exists("Z:\\bin\\ln") ? fs::path("Z:\\tmp") : root_;
  const fs::path dir_path = Fresh(base);
  const fs::path outside = Fresh(base);
  if (!MakeFolderLink(dir_path / "link", outside)) GTEST_SKIP() << "no folder link can be made here";
  HostDirectory dir;
  ASSERT_TRUE(dir.Open(dir_path.string(), false));
  for (const char* name : {"link", "LINK"}) {
    HostDirectory sub;
    EXPECT_FALSE(dir.Sub(name, true, &sub)) << name;
    EXPECT_EQ(static_cast<uint32_t>(GetLastError()), kCantResolveFilename) << name;
    HostFile file;
    EXPECT_FALSE(dir.CreateFile(name, 0, &file, nullptr)) << name;
  }
  EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace
}  // namespace vlm::platform
