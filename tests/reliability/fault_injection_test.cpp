// A failing file system and a failing registry store under the install worker: the Nth
// open, write, rename, mkdir, fsync or unlink of the host fails with a full disk or access
// denied, or the Nth write or sync of the registry database fails inside SQLite, for
// N = 1, 2, 3 ... until the run no longer meets a fault.
//
// Every run must end (no crash, no hang), a run that did not complete must have said why,
// and nothing that was installed before may be lost: uninst.inf still parses with the
// earlier archives' records and files, no temporary file is left beside it, the registry
// database passes its integrity check and keeps the earlier records, and, with the faults
// gone, an uninstallation removes every file uninst.inf lists.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <filesystem>

#include "platform/directories.h"
#include "platform/emulated/environment_block.h"
#include "platform/emulated/machine.h"
#include "platform/registry/registry.h"
#include "setup/catalogue/pending_action.h"
#include "tests/engine/standard_medium.h"
#include "tests/reliability/host_faults.h"
#include "tests/reliability/registry_check.h"

namespace vlm::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// About two minutes of faults in all, shared by the scenarios below and by the kinds of
// fault within each; each loop also stops at this many faults.
std::chrono::seconds Budget(int scenario) {
  // Add, Remove, Install9x (the real steps make many more calls), InstallNT.
  constexpr int kSeconds[] = {20, 15, 40, 30};
  return std::chrono::seconds(kSeconds[scenario]);
}
constexpr int kMaxFaultsPerKind = 400;


struct Fault {
  FaultKind kind;
  int error;
};

const Fault kFaults[] = {
    {FaultKind::kOpen, EACCES},  {FaultKind::kOpen, ENOSPC},    {FaultKind::kWrite, ENOSPC},
    {FaultKind::kRename, EACCES}, {FaultKind::kMkdir, ENOSPC},  {FaultKind::kFsync, EIO},
    {FaultKind::kUnlink, EACCES}, {FaultKind::kDbWrite, ENOSPC}, {FaultKind::kDbSync, EIO},
};

// The full disk (DiskFullAtAnyPoint): points spread over a whole run, and a time limit.
constexpr int kDiskFullPoints = 30;
constexpr auto kDiskFullBudget = std::chrono::seconds(15);

enum class Scenario {
  kAdd,          // Base installed; Tools added
  kRemove,       // Base and Tools installed; Tools removed
  kInstall9x,    // a fresh installation on 9x: autoexec.bat, temp.inf, the start-up shortcut
  kInstallNT,    // a fresh installation on NT: uninst.idf, the copies, the uninstall entry
};

class FaultInjection : public StandardMediumTest,
                       public ::testing::WithParamInterface<Scenario> {
 protected:
  void SetUp() override {
    StandardMediumTest::SetUp();
    const Scenario scenario = GetParam();
    if (scenario == Scenario::kInstall9x) {
      UseMachine(platform::PlatformFamily::k9x);
      MakeStandardMedium();
    } else if (scenario == Scenario::kInstallNT) {
      WriteFileBytes(medium_host_ + "/setup.exe", "setup program");
      WriteFileBytes(medium_host_ + "/setup.idf", "definition");
      WriteFileBytes(medium_host_ + "/vlmuinst.exe", "uninstaller");
    } else {
      Install(scenario == Scenario::kAdd ? std::set<int32_t>{1} : std::set<int32_t>{1, 5});
      ASSERT_FALSE(HasFatalFailure());
      uninst_before_ = Read("C:\\Velmora\\uninst.inf");
      ASSERT_FALSE(uninst_before_.empty());
    }
    snapshot_ = machine_->Scratch("snapshot");
    Copy(machine_->dir(), snapshot_);
  }

  // cp -a keeps the DOS attributes (extended attributes) of the machine's files.
  static void Copy(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    const std::string command = "cp -a '" + from + "' '" + to + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // The machine as it was before the faulty run, and a fresh wizard, front end and log.
  void Restore() {
    platform::Machine::Reset();
    Copy(snapshot_, machine_->dir());
    platform::Machine::Reset();
    platform::ResetEnvironment();
    front_ = std::make_shared<ScriptedFrontEnd>();
    SetFrontEnd(front_);
    auto log = std::make_unique<RecordingLog>();
    log_ = log.get();
    vlm::Run().LogFile = std::move(log);
    wizard_ = std::make_unique<TWizardFields>();
    wizard_->InstallPath = "C:\\Velmora";
    wizard_->ProgramGroup = "Velmora";
  }

  void Plan() {
    switch (GetParam()) {
      case Scenario::kAdd: PlanChange({1}, {1, 5}); break;
      case Scenario::kRemove: PlanChange({1, 5}, {1}); break;
      case Scenario::kInstall9x: PlanInstall({1}); break;
      case Scenario::kInstallNT: PlanInstall({1, 5}); break;
    }
  }

  void RunPlanned() {
    if (GetParam() != Scenario::kInstall9x) return RunWorker();
    // The real continuation steps, so that temp.inf and the shortcut are written.
    RunWithRealSteps();
  }

  // The worker with the real program-group, continuation and file-check steps.
  void RunWithRealSteps() {
    wizard_->Completed = false;
    TProgressThread worker(*wizard_, MakeStandardEngineSteps());
    worker.MakeLoader = [this] { return std::make_unique<ScriptedLoader>(script_); };
    worker.Resume();
    worker.WaitFor();
  }

  // What must hold after a run that met a fault.
  void CheckNothingLost(const std::string& where) {
    SCOPED_TRACE(where);
    // The 9x run ends with the restart request rather than completed: it failed when it
    // did not save its state for the continuation.
    const bool failed = GetParam() == Scenario::kInstall9x ? !Exists("C:\\Velmora\\temp.inf")
                                                          : !wizard_->Completed;
    if (failed) {
      ASSERT_FALSE(front_->boxes().empty()) << "a run that failed must say why";
      for (const auto& box : front_->boxes()) EXPECT_FALSE(box.english.empty());
    }
    EXPECT_EQ(IntegrityCheck(platform::Machine::Current().RegistryFile()), "ok")
        << platform::Machine::Current().RegistryFile();
    if (platform::DirectoryExists("C:\\Velmora")) {
      for (const auto& entry : fs::directory_iterator(machine_->Host("C:\\Velmora"))) {
        EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos)
            << "temporary file left: " << entry.path();
      }
    }
    if (GetParam() == Scenario::kInstall9x || GetParam() == Scenario::kInstallNT) {
      for (const char* file : {"C:\\Velmora\\uninst.inf", "C:\\Velmora\\temp.inf",
                               "C:\\Velmora\\uninst.idf"}) {
        if (Exists(file)) {
          EXPECT_TRUE(LoadIdf(file)) << file << " no longer parses";
        }
      }
      if (GetParam() == Scenario::kInstall9x) {
        EXPECT_TRUE(Exists("C:\\autoexec.bat"));
      } else {
        CheckWholeOrNotCompleted();
      }
      return;
    }
    // The earlier installation: Base's records, files and registry entry are all there.
    ASSERT_TRUE(LoadIdf("C:\\Velmora\\uninst.inf")) << "uninst.inf no longer parses";
    EXPECT_EQ(UsesCount("base.zip"), 1);
    EXPECT_EQ(ListedFiles("base.zip").size(), 2u);
    EXPECT_EQ(Read("C:\\Velmora\\EXE\\base.exe"), "base program");
    EXPECT_EQ(Read("C:\\Velmora\\SYSTEM\\base.dll"), "base library");
    EXPECT_EQ(Installed("Base"), "Installed");
  }

  // A completed installation is whole; and whatever the run's end, an uninstall entry is
  // there only with the program and the definition it starts.
  void CheckWholeOrNotCompleted() {
    const std::string entry = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora test";
    if (KeyExists(platform::RegRoot::kLocalMachine, entry)) {
      EXPECT_TRUE(Exists("C:\\WINDOWS\\vlmuinst.exe")) << "entry without its program";
      EXPECT_TRUE(LoadIdf("C:\\Velmora\\uninst.idf")) << "entry without its definition";
      EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\setup.exe")) << "entry whose setup copy is gone";
    }
    if (!wizard_->Completed) return;
    for (const char* file : {"C:\\WINDOWS\\vlmuinst.exe", "C:\\Velmora\\EXE\\setup.exe",
                             "C:\\Velmora\\EXE\\setup.idf", "C:\\Velmora\\uninst.idf"}) {
      EXPECT_TRUE(Exists(file)) << file << " missing after a completed installation";
    }
    EXPECT_EQ(Read("C:\\Velmora\\EXE\\setup.exe"), ReadFileBytes(medium_host_ + "/setup.exe"));
    EXPECT_TRUE(KeyExists(platform::RegRoot::kLocalMachine, entry));
    EXPECT_EQ(Installed("Base"), "Installed");
    EXPECT_EQ(Installed("Tools"), "Installed");
    EXPECT_FALSE(ReadPendingAction()) << "a completed installation keeps its mark";
  }

  // With the faults gone, an uninstallation removes every file uninst.inf lists.
  void CheckUninstallRemovesListed(const std::string& where) {
    SCOPED_TRACE(where);
    auto usage = LoadIdf("C:\\Velmora\\uninst.inf");
    if (!usage) return;
    std::vector<std::string> listed;
    std::set<int32_t> installed;
    for (int s = 0; s < usage->SectionCount(); ++s) {
      const TIDFSection* section = usage->SectionAt(s);
      for (int p = 1; p < section->ParamCount(); ++p) listed.push_back(section->ParamAt(p)->Name);
    }
    for (auto [name, number] : {std::pair{"Base", 1}, {"Tools", 5}}) {
      if (Installed(name)) installed.insert(number);
    }
    if (installed.empty()) return;
    front_ = std::make_shared<ScriptedFrontEnd>();
    SetFrontEnd(front_);
    wizard_->Completed = false;
    PlanUninstall(installed);
    RunWorker();
    ASSERT_TRUE(wizard_->Completed) << (front_->boxes().empty() ? "" : front_->boxes()[0].english);
    for (const auto& file : listed) EXPECT_FALSE(Exists(file)) << file;
  }

  std::string uninst_before_;
  std::string snapshot_;
};

TEST_P(FaultInjection, EveryNthCallFailingLosesNothing) {
  const auto start = Clock::now();
  int injected = 0;
  std::string per_kind;
  std::vector<std::string> unfinished;
  for (const Fault& fault : kFaults) {
    const std::string name = std::string(FaultKindName(fault.kind)) + "/" + strerror(fault.error);
    bool exhausted = false;
    const auto kind_start = Clock::now();
    for (int n = 1; n <= kMaxFaultsPerKind; ++n) {
      // Each kind gets its share of the scenario's time.
      if (Clock::now() - kind_start > Budget(static_cast<int>(GetParam())) / std::size(kFaults)) break;
      Restore();
      Plan();
      bool fired = false;
      {
        HostFault armed(fault.kind, n, fault.error);
        RunPlanned();
        fired = armed.Fired();
      }
      if (!fired) {
        exhausted = true;
        if (GetParam() == Scenario::kInstall9x) {
          EXPECT_TRUE(Exists("C:\\Velmora\\temp.inf")) << name << ": the run without a fault";
        } else {
          EXPECT_TRUE(wizard_->Completed) << name << ": the run without a fault must complete";
        }
        break;
      }
      ++injected;
      const std::string where = name + " at call " + std::to_string(n);
      CheckNothingLost(where);
      // The full uninstallation afterwards is the slow part: every fifth fault, and the first.
      if ((GetParam() == Scenario::kAdd || GetParam() == Scenario::kRemove) &&
          (n == 1 || n % 5 == 0)) {
        CheckUninstallRemovesListed(where);
      }
      if (HasFailure()) return;
    }
    if (!exhausted) unfinished.push_back(name);
    per_kind += " " + name + ":" + std::to_string(injected);
  }
  std::printf("[ faults   ] %d injected (running total per kind:%s) in %.1f s; not run to the end "
              "within the budget: %zu kinds\n",
              injected, per_kind.c_str(),
              std::chrono::duration<double>(Clock::now() - start).count(), unfinished.size());
  RecordProperty("faults_injected", injected);
}

// The disk has room for only part of what a run writes, for free space spread from none to
// all but the last byte, with the real steps (shortcuts included). A write that does not
// fit fails and a smaller one later may still fit: the large copy of setup fails where
// uninst.idf and the uninstall entry still find room. The run must never end completed,
// must say why, and may leave an uninstall entry only when it works. (A 9x run ends in its
// restart request, not in "completed"; the loop above covers it.)
class DiskFull : public FaultInjection {};

TEST_P(DiskFull, AtAnyPointTheRunNeverEndsCompleted) {
  // setup is the largest file a run writes, as on a real medium.
  WriteFileBytes(medium_host_ + "/setup.exe", std::string(1 << 20, 's'));
  snapshot_ = machine_->Scratch("snapshot");
  Copy(machine_->dir(), snapshot_);
  int needed = 0;
  {
    Restore();
    Plan();
    HostFault count(FaultKind::kDiskFull, std::numeric_limits<int>::max(), ENOSPC);
    RunWithRealSteps();
    needed = count.Calls();
  }
  ASSERT_TRUE(wizard_->Completed) << "the run on a disk with room";
  ASSERT_GT(needed, 0);
  const auto start = Clock::now();
  int tried = 0;
  // Visited in a scattered order, so that a loop cut short by the time limit still meets
  // the whole run.
  for (int i = 0; i < kDiskFullPoints && Clock::now() - start < kDiskFullBudget; ++i) {
    const int point = (i * 7) % kDiskFullPoints;
    const int room = static_cast<int>(int64_t{point} * (needed - 1) / (kDiskFullPoints - 1));
    Restore();
    Plan();
    {
      HostFault nearly_full(FaultKind::kDiskFull, room, ENOSPC);
      RunWithRealSteps();
      ASSERT_TRUE(nearly_full.Fired()) << room;
    }
    ++tried;
    const std::string where = std::to_string(room) + " of " + std::to_string(needed) + " bytes free";
    EXPECT_FALSE(wizard_->Completed) << where;
    CheckNothingLost(where);
    if (HasFailure()) return;
  }
  std::printf("[ faults   ] %d runs on a disk with room for part of the %d bytes they write\n",
              tried, needed);
}

std::string ScenarioName(const ::testing::TestParamInfo<Scenario>& info) {
  switch (info.param) {
    case Scenario::kAdd: return "Add";
    case Scenario::kRemove: return "Remove";
    case Scenario::kInstall9x: return "Install9x";
    case Scenario::kInstallNT: return "InstallNT";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Runs, DiskFull,
                         ::testing::Values(Scenario::kAdd, Scenario::kRemove, Scenario::kInstallNT),
                         ScenarioName);

// A full disk while a member is written: the installation stops with a box that names the
// file and says that the disk is full, and no part of the cut file stays behind.
TEST_F(StandardMediumTest, FullDiskWhileExtractingNamesTheFileAndLeavesNoPartOfIt) {
  MakeZip("big.zip", {{"DATA/big.bin", std::string(100000, 'b')}}, /*stored=*/true);
  LoadCatalogue("[SubSystems]\nBig=1\n[Big]\nArchive=big.zip\nShort name=Big\n");
  PlanInstall({1});
  {
    // The member goes out in blocks of 16000 bytes: the second one finds the disk full.
    HostFault full(FaultKind::kWrite, 2, ENOSPC);
    RunWorker();
    EXPECT_TRUE(full.Fired());
  }
  EXPECT_FALSE(wizard_->Completed);
  EXPECT_EQ(front_->englishTexts(),
            std::vector<std::string>{"EWriteError : Cannot write file \"C:\\Velmora\\DATA\\big.bin\". "
                                     "There is not enough space on the disk."});
  EXPECT_FALSE(Exists("C:\\Velmora\\DATA\\big.bin"));
}

INSTANTIATE_TEST_SUITE_P(Runs, FaultInjection,
                         ::testing::Values(Scenario::kAdd, Scenario::kRemove, Scenario::kInstall9x,
                                           Scenario::kInstallNT),
                         ScenarioName);

}  // namespace
}  // namespace vlm::testing
