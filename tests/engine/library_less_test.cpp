// Children of a top-level subsystem that has no plug-in library: nobody can mark them done
// but the loader itself, so they used to be deleted right after extraction and never
// registered, while the run still reported success.
#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace vlm::testing {
namespace {

constexpr const char* kCatalogue =
    "[SubSystems]\nBase=1\nChild=2\n"
    "[Base]\nArchive=base.zip\nShort name=Base\n"
    "[Child]\nParent=1\nArchive=child.zip\nShort name=Child\n";

class LibraryLessTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    MakeZip("base.zip", {{"EXE/base.exe", "base"}});
    MakeZip("child.zip", {{"DATA/child.dat", "child"}});
    LoadCatalogue(kCatalogue);
  }
  // The real loader: with no library anywhere, it alone decides what counts as done.
  void RunWithRealLoader() {
    RunWorker([](TProgressThread& w) { w.MakeLoader = nullptr; });
  }
};

TEST_F(LibraryLessTest, FullInstallationKeepsAndRegistersTheChild) {
  PlanInstall({1, 2});
  RunWithRealLoader();
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_TRUE(Exists("C:\\Velmora\\DATA\\child.dat"));
  EXPECT_EQ(UsesCount("child.zip"), 1);
  EXPECT_EQ(Installed("Base"), "Installed");
  EXPECT_EQ(Installed("Child"), "Installed");
}

TEST_F(LibraryLessTest, AddingAChildBelowAnInstalledParent) {
  PlanInstall({1});
  RunWithRealLoader();
  ASSERT_TRUE(wizard_->Completed);
  ASSERT_FALSE(Exists("C:\\Velmora\\DATA\\child.dat"));

  PlanChange({1}, {1, 2});
  RunWithRealLoader();
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_TRUE(Exists("C:\\Velmora\\DATA\\child.dat"));
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\base.exe"));
  EXPECT_EQ(UsesCount("child.zip"), 1);
  EXPECT_EQ(UsesCount("base.zip"), 1);
  EXPECT_EQ(Installed("Child"), "Installed");
}

}  // namespace
}  // namespace vlm::testing
