// Files of the installation held open by a running program: a reinstallation or change
// writes the new file beside it and leaves the replacement to the restart, a removal leaves
// the deletion to it; the box names the file and its holders and offers Retry, Replace at
// restart and Cancel; `machine boot` carries the list out.
#include <gtest/gtest.h>

#include <optional>

#include "platform/emulated/boot.h"
#include "platform/file_stream.h"
#include "platform/files_in_use.h"
#include "setup/engine/files_in_use.h"
#include "tests/engine/standard_medium.h"

namespace vlm::testing {
namespace {

using Operations = std::vector<std::pair<std::string, std::string>>;

class FilesInUseTest : public StandardMediumTest {
 protected:
  void SetUp() override {
    StandardMediumTest::SetUp();
    ForgetFilesLeftForRestart();
  }
  void TearDown() override {
    holder_.reset();
    ForgetFilesLeftForRestart();
    StandardMediumTest::TearDown();
  }
  // Another open of the file with a share mode, as a running program holds its own file.
  void Hold(const std::string& path) {
    holder_.emplace(platform::FileStream::Open(path, platform::OpenMode::kRead,
                                               platform::ShareMode::kDenyWrite));
  }
  std::optional<platform::FileStream> holder_;
};

TEST_F(FilesInUseTest, AHeldFileIsReplacedAtTheRestart) {
  Install({1, 5});
  ASSERT_EQ(FilesLeftForRestart(), 0);
  MakeZip("base.zip", {{"EXE/base.exe", "base program 2"}, {"SYSTEM/base.dll", "base library 2"}});
  Hold("C:\\Velmora\\EXE\\base.exe");

  // The same installation again: the directory is emptied and filled anew.
  PlanInstall({1, 5});
  RunWorker();
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_EQ(Read("C:\\Velmora\\EXE\\base.exe"), "base program") << "still held: untouched";
  EXPECT_EQ(Read("C:\\Velmora\\EXE\\base.exe.vlmnew"), "base program 2");
  EXPECT_EQ(Read("C:\\Velmora\\SYSTEM\\base.dll"), "base library 2");
  EXPECT_EQ(platform::PendingFileOperations(),
            (Operations{{"C:\\Velmora\\EXE\\base.exe", ""},
                        {"C:\\Velmora\\EXE\\base.exe.vlmnew", "C:\\Velmora\\EXE\\base.exe"}}));
  EXPECT_EQ(FilesLeftForRestart(), 2);
  EXPECT_TRUE(log_->Has(" file in use: C:\\Velmora\\EXE\\base.exe is replaced at the next restart "
                        "by C:\\Velmora\\EXE\\base.exe.vlmnew"));
  // Unscripted, the box gets the answer of a run without windows: once, when the
  // directory was emptied; the extraction then knew.
  EXPECT_EQ(front_->fileInUseBoxes().size(), 1u);

  holder_.reset();
  EXPECT_TRUE(platform::CarryOutPendingFileOperations().empty());
  EXPECT_EQ(Read("C:\\Velmora\\EXE\\base.exe"), "base program 2");
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\base.exe.vlmnew"));
  EXPECT_TRUE(platform::PendingFileOperations().empty());
}

// The box's three answers during a change that adds Tools, whose file is held: Retry tries
// again (the holder let go meanwhile), Cancel ends the change with the create error, and
// the box names the file.
TEST_F(FilesInUseTest, TheBoxNamesTheFileAndItsAnswersAreKept) {
  Install({1});
  WriteFileBytes(platform::HostPath("C:\\Velmora\\EXE\\tools.exe"), "someone's tools");
  Hold("C:\\Velmora\\EXE\\tools.exe");

  front_->QueueFileInUseAnswer(platform::kIdCancel);
  PlanChange({1}, {1, 5});
  RunWorker();
  EXPECT_FALSE(wizard_->Completed);
  ASSERT_EQ(front_->fileInUseBoxes().size(), 1u);
  EXPECT_EQ(front_->fileInUseBoxes()[0].rfind("The file C:\\Velmora\\EXE\\tools.exe is in use", 0), 0u)
      << front_->fileInUseBoxes()[0];
  EXPECT_NE(front_->fileInUseBoxes()[0].find("Replace at restart"), std::string::npos);
  EXPECT_TRUE(platform::PendingFileOperations().empty());
  EXPECT_EQ(FilesLeftForRestart(), 0);

  // Retry: the program was closed meanwhile.
  front_->OnFileInUse = [this] { holder_.reset(); };
  front_->QueueFileInUseAnswer(kIdRetry);
  PlanChange({1}, {1, 5});
  RunWorker();
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_EQ(Read("C:\\Velmora\\EXE\\tools.exe"), "tools");
  EXPECT_TRUE(platform::PendingFileOperations().empty());
  EXPECT_EQ(FilesLeftForRestart(), 0);
}

TEST_F(FilesInUseTest, AnUninstallationDeletesAHeldFileAtTheRestart) {
  Install({1, 5});
  Hold("C:\\Velmora\\EXE\\tools.exe");
  PlanUninstall({1, 5});
  RunWorker();
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\tools.exe"));
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\base.exe"));
  EXPECT_FALSE(KeyExists(platform::RegRoot::kLocalMachine, "Software\\Velmora"));
  const Operations pending = platform::PendingFileOperations();
  ASSERT_GE(pending.size(), 3u);
  EXPECT_EQ(pending[0], (std::pair<std::string, std::string>{"C:\\Velmora\\EXE\\tools.exe", ""}));
  EXPECT_TRUE(log_->Has(" file in use: C:\\Velmora\\EXE\\tools.exe is deleted at the next restart"));

  holder_.reset();
  EXPECT_TRUE(platform::CarryOutPendingFileOperations().empty());
  EXPECT_FALSE(platform::DirectoryExists("C:\\Velmora")) << "its folders went after it";
}

// Without a holder that keeps it, a scanner's short hold is waited out: no question.
TEST_F(FilesInUseTest, AShortHoldIsWaitedOut) {
  Install({1, 5});
  Hold("C:\\Velmora\\EXE\\tools.exe");
  std::thread release([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(kInUseWaitMs / 4));
    holder_.reset();
  });
  const bool deleted = DeleteFileInUseAware("C:\\Velmora\\EXE\\tools.exe");
  release.join();
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\tools.exe"));
  EXPECT_TRUE(front_->fileInUseBoxes().empty());
}

}  // namespace
}  // namespace vlm::testing
