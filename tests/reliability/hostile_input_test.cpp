// Hostile archives and definition files under the real worker: member names that climb out
// of the destination, absolute and drive-letter names, a symbolic link planted in the
// destination beforehand, over-long names, names with control characters, and catalogues
// of thousands of subsystems with deep or circular parent chains.
//
// A safe result: nothing is written, replaced or recorded outside the installation
// directory, every run ends, and a run that did not complete said why.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "setup/catalogue/archive_list.h"
#include "tests/engine/engine_fixture.h"

namespace vlm::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEvilCatalogue = R"([Params]
System name=Velmora test
[SubSystems]
Evil=1
[Evil]
Parent=0
Archive=evil.zip
Short name=Evil
)";

class HostileInput : public EngineTest {
 protected:
  std::string InstallHost() { return machine_->Host("C:\\Velmora"); }

  // Files anywhere below the test's temporary root whose name ends with `marker`, outside
  // the installation directory.
  std::vector<std::string> OutsideFilesNamed(const std::string& marker) {
    std::vector<std::string> found;
    const fs::path root = fs::path(machine_->dir()).parent_path();
    const std::string inside = fs::weakly_canonical(InstallHost()).string() + "/";
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
      const std::string path = it->path().string();
      if (path.size() < marker.size() || path.compare(path.size() - marker.size(), marker.size(), marker) != 0) {
        continue;
      }
      if (path.rfind(inside, 0) == 0) continue;
      if (path.find("/medium/") != std::string::npos || path.find("/py/") != std::string::npos) continue;
      found.push_back(path);
    }
    return found;
  }

  // Every name uninst.inf records lies inside the installation directory.
  void ExpectRecordsInside() {
    auto usage = LoadIdf("C:\\Velmora\\uninst.inf");
    if (!usage) return;
    for (int s = 0; s < usage->SectionCount(); ++s) {
      const TIDFSection* section = usage->SectionAt(s);
      for (int p = 1; p < section->ParamCount(); ++p) {
        const std::string& name = section->ParamAt(p)->Name;
        EXPECT_EQ(name.rfind("C:\\Velmora\\", 0), 0u) << name;
        EXPECT_EQ(name.find("\\..\\"), std::string::npos) << name;
        EXPECT_EQ(name.find(":", 2), std::string::npos) << name;
      }
    }
  }

  void ExpectSaidWhyIfIncomplete() {
    if (wizard_->Completed) return;
    ASSERT_FALSE(front_->boxes().empty()) << "a run that failed must say why";
    EXPECT_FALSE(front_->boxes().front().english.empty());
  }

  void InstallEvil(const std::string& python_members) {
    MakeZipWithPython("evil.zip", python_members);
    LoadCatalogue(kEvilCatalogue);
    PlanInstall({1});
    RunWorker();
  }
};

TEST_F(HostileInput, ClimbingAbsoluteAndDriveNamesLandInsideTheDestination) {
  InstallEvil(
      "for n in ['../../../climb1.evl', '..\\\\..\\\\climb2.evl', '/abs3.evl', 'C:/drive4.evl',\n"
      "          'C:\\\\WINDOWS\\\\drive5.evl', 'EXE/../../../../climb6.evl', '//server/share/unc7.evl',\n"
      "          'EXE/ok8.evl']:\n"
      "    z.writestr(n, 'payload ' + n)\n");
  EXPECT_EQ(OutsideFilesNamed(".evl"), std::vector<std::string>{});
  EXPECT_FALSE(Exists("C:\\WINDOWS\\drive5.evl"));
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\ok8.evl"));
  ExpectRecordsInside();
  ExpectSaidWhyIfIncomplete();

  // What was recorded is what removal deletes, and removal stays inside too.
  const std::string bystander = machine_->Scratch("bystander") + "/climb1.evl";
  WriteFileBytes(bystander, "keep");
  PlanUninstall({1});
  RunWorker();
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\ok8.evl"));
  EXPECT_EQ(ReadFileBytes(bystander), "keep");
}

TEST_F(HostileInput, LinksPlantedInTheDestinationAreNeverFollowed) {
  // A directory link and a file link pointing out of the destination.
  const std::string outside = machine_->Scratch("outside");
  WriteFileBytes(outside + "/victim.dll", "victim");
  auto plant = [&] {
    fs::create_directories(InstallHost() + "/SYSTEM");
    fs::remove_all(InstallHost() + "/EXE");
    fs::create_directory_symlink(outside, InstallHost() + "/EXE");
    fs::create_symlink(outside + "/victim.dll", InstallHost() + "/SYSTEM/base.dll");
  };
  auto said = [&] {
    std::string text;
    for (const auto& box : front_->boxes()) text += box.english + "\n";
    return text;
  };
  MakeZipWithPython("evil.zip", "z.writestr('EXE/base.exe', 'program')\nz.writestr('SYSTEM/base.dll', 'library')\n");
  LoadCatalogue(kEvilCatalogue);

  // Planted before the run: the directory structure step clears the old directory, and
  // takes the links themselves with it.
  plant();
  PlanInstall({1});
  RunWorker();
  EXPECT_TRUE(wizard_->Completed) << said();
  EXPECT_EQ(ReadFileBytes(outside + "/victim.dll"), "victim");
  EXPECT_FALSE(fs::exists(outside + "/base.exe"));
  EXPECT_FALSE(fs::is_symlink(InstallHost() + "/EXE"));
  EXPECT_EQ(Read("C:\\Velmora\\EXE\\base.exe"), "program");
  PlanUninstall({1});
  RunWorker();
  ASSERT_TRUE(wizard_->Completed) << said();

  // Planted between the directory structure and the extraction: the extractor refuses the
  // links, says so, and the step fails.
  log_->on_line = [&](const std::string& line) {
    if (line == " OUT funtion MAKEDIRSTRUCT") plant();
  };
  PlanInstall({1});
  RunWorker();
  log_->on_line = nullptr;
  EXPECT_FALSE(wizard_->Completed);
  EXPECT_NE(said().find("Cannot create file"), std::string::npos) << said();
  EXPECT_EQ(ReadFileBytes(outside + "/victim.dll"), "victim");
  EXPECT_FALSE(fs::exists(outside + "/base.exe")) << "written through the directory link";

  // Removal deletes the links at most, never what they point to.
  PlanUninstall({1});
  RunWorker();
  EXPECT_EQ(ReadFileBytes(outside + "/victim.dll"), "victim");
  EXPECT_TRUE(fs::exists(outside));
}

struct NameCase {
  const char* name;
  const char* python;  // a Python expression of the member name
};

class HostileNames : public HostileInput, public ::testing::WithParamInterface<NameCase> {};

TEST_P(HostileNames, EndSafelyWithTheirRecordsInside) {
  InstallEvil(std::string("z.writestr(") + GetParam().python + ", 'x')\nz.writestr('EXE/after.txt', 'after')\n");
  ExpectSaidWhyIfIncomplete();
  ExpectRecordsInside();
  if (wizard_->Completed) {
    EXPECT_EQ(Read("C:\\Velmora\\EXE\\after.txt"), "after");
  }
  // Whatever was recorded, an uninstallation ends and takes the directory with it.
  PlanUninstall({1});
  RunWorker();
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\after.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileNames,
    ::testing::Values(NameCase{"ComponentOf300", "'EXE/' + 'a' * 300 + '.txt'"},
                      NameCase{"PathOf5000", "'/'.join(['d' * 200] * 25) + '/deep.txt'"},
                      NameCase{"ControlCharacters", "'EXE/ctl\\x01\\x1f\\x7f.txt'"},
                      NameCase{"NewlineAndTab", "'EXE/line\\nbreak\\tand tab.txt'"},
                      NameCase{"OnlyDots", "'EXE/../.././.'"},
                      NameCase{"EmptyComponents", "'EXE////x.txt'"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- definition files ----------------------------------------------------------------------

std::string WideCatalogue(int count, bool chain) {
  std::string text = "[Params]\nSystem name=Velmora test\n[SubSystems]\n";
  for (int i = 1; i <= count; ++i) text += "S" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  for (int i = 1; i <= count; ++i) {
    text += "[S" + std::to_string(i) + "]\nParent=" + std::to_string(chain ? i - 1 : 0) +
            "\nArchive=a" + std::to_string(i % 7) + ".zip\nShort name=S" + std::to_string(i) +
            "\nDepend=" + std::to_string(i % 97 + 1) + "\n";
  }
  return text;
}

// Loading searched the section list for every pair of subsystems: 3000 took many minutes.
// The bound is on the processor time this process used, not on the wall clock, so that a
// busy machine does not fail the test while a return of the quadratic search still does.
TEST_F(HostileInput, ThousandsOfSubsystemsAndDeepChainsLoadAndPlan) {
  constexpr int kCount = 3000;
  std::set<int32_t> all;
  for (int i = 1; i <= kCount; ++i) all.insert(i);
  for (bool chain : {false, true}) {
    SCOPED_TRACE(chain ? "one chain" : "side by side");
    const std::clock_t start = std::clock();
    LoadCatalogue(WideCatalogue(kCount, chain));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(catalogue_->AllNodes.size(), size_t{kCount});
    EXPECT_LT(double(std::clock() - start) / CLOCKS_PER_SEC, 20.0) << "seconds of processor time";
    PlanInstall(all);
    EXPECT_EQ(wizard_->InstallTree->AllNodes.size(), size_t{kCount});
    TArchiveList archives;
    wizard_->InstallTree->CollectArchives(archives, 0);
    EXPECT_EQ(archives.Count(), 7);
    TIDFTextFile saved;
    EXPECT_TRUE(wizard_->InstallTree->SaveTree(saved));
  }
}

TEST_F(HostileInput, CircularAndMissingParentsDoNotHang) {
  LoadCatalogue(
      "[SubSystems]\nA=1\nB=2\nC=3\nD=4\n"
      "[A]\nParent=2\nShort name=A\n[B]\nParent=1\nShort name=B\n"
      "[C]\nParent=3\nShort name=C\n[D]\nParent=99\nShort name=D\n");
  ASSERT_FALSE(HasFatalFailure());
  // Subsystems that hang from nothing reachable are left out rather than looped over.
  for (const TSysNode* node : catalogue_->AllNodes) EXPECT_NE(node->Info.Number, 0);
  PlanInstall({1, 2, 3, 4});
  TArchiveList archives;
  wizard_->InstallTree->CollectArchives(archives, 0);
}

}  // namespace
}  // namespace vlm::testing
