// The built setup killed with SIGKILL at points spread over an unattended installation, a
// change and an uninstallation, chosen by the log's progress, and two setups run on one
// machine at once.
//
// After a kill: uninst.inf parses, every archive it counts lists exactly its members and
// they exist, and the registry database passes its integrity check. Then exactly what an
// administrator runs repairs the machine, with the deployment command's own answer files:
// after a killed installation, the same command again leaves a whole installation (files,
// records, Path, shortcut, uninstaller and uninstall entry), and the registered uninstall
// string, run with `machine run`, removes it all; after a killed change, the same change
// again leaves what an undisturbed change leaves; after a killed uninstallation, the
// uninstall string (or setup UNINSTALL from the medium) leaves a clean machine: no
// directory, records, mark, Path entries, shortcut or uninstall entry. Never a machine that
// neither can repair.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "platform/directories.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/path_map.h"
#include "platform/emulated/registry_database.h"
#include "platform/registry/registry.h"
#include "setup/catalogue/pending_action.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/engine/engine_steps.h"
#include "setup/engine/progress_thread.h"
#include "setup/idf/idf_text_file.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/run_state.h"
#include "tests/reliability/host_faults.h"
#include "tests/reliability/registry_check.h"
#include "tests/support/recording_log.h"
#include "tests/support/run_program.h"
#include "tests/support/scripted_front_end.h"
#include "tests/support/temp_machine.h"

namespace vlm::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::RegRoot;

// Kill points of each run kind, and a time limit for them on a slow machine: the three
// kinds together about two minutes.
constexpr int kKillPoints = 16;
constexpr auto kKillBudget = std::chrono::seconds(40);
// Points of a disk filling up during an installation, and their time limit.
constexpr int kDiskFullPoints = 10;
constexpr auto kDiskFullBudget = std::chrono::seconds(40);

constexpr char kIdf[] =
    "IDF-CPS-text\r\n\r\n[Params]\r\nSystem name=Velmora test\r\n[Language]\r\nLanguage=English\r\n"
    "[SubSystems]\r\nBase=1\r\nTools=2\r\nData=3\r\n"
    "[Base]\r\nParent=0\r\nArchive=base.zip\r\nShort name=Base\r\nMenuLink1=EXE\\base.exe|||Base\r\n"
    "[Tools]\r\nParent=0\r\nArchive=tools.zip\r\nShort name=Tools\r\n"
    "[Data]\r\nParent=0\r\nArchive=data.zip, tools.zip\r\nShort name=Data\r\n";

// Members of each archive, as uninst.inf must list them below the directory.
const std::map<std::string, std::set<std::string>> kMembers = {
    {"base.zip", {"EXE\\base.exe", "SYSTEM\\base.dll", "DATA\\big.dat"}},
    {"tools.zip", {"EXE\\tool1.exe", "EXE\\tool2.exe", "USER\\tools.ini"}},
    {"data.zip", {"DATA\\d1.dat", "DATA\\d2.dat", "DATA\\d3.dat", "DATA\\d4.dat"}},
};

constexpr char kEntryKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora test";
constexpr char kShortcut[] =
    "C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Velmora\\Base.lnk";

class SetupUnderStress : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    medium_ = new TempDir;
    // DATA\big.dat is stored, 6 MB, so that a kill often lands inside an extraction.
    const std::string make =
        "cd '" + medium_->path() + "' && mkdir -p b/EXE b/SYSTEM b/DATA t/EXE t/USER d/DATA"
        " && echo base > b/EXE/base.exe && echo lib > b/SYSTEM/base.dll"
        " && head -c 6000000 /dev/urandom > b/DATA/big.dat"
        " && echo 1 > t/EXE/tool1.exe && echo 2 > t/EXE/tool2.exe && echo ini > t/USER/tools.ini"
        " && for i in 1 2 3 4; do head -c 200000 /dev/urandom > d/DATA/d$i.dat; done"
        " && (cd b && zip -q0r ../base.zip .) && (cd t && zip -qr ../tools.zip .)"
        " && (cd d && zip -qr ../data.zip .) && rm -r b t d";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // The medium carries setup and the uninstaller, as a real one does: the installation
    // copies them, and the uninstall string starts them.
    for (auto [from, to] : {std::pair{SETUP_PATH, "setup.exe"}, {VLMUINST_PATH, "vlmuinst.exe"}}) {
      std::error_code error;
      fs::create_hard_link(from, medium_->path() + "/" + to, error);
      if (error) fs::copy_file(from, medium_->path() + "/" + to);
    }
    WriteFileBytes(medium_->path() + "/setup.idf", kIdf);
    // The deployment command's answer files, and nothing more: a repair needs no answer
    // beyond the file that made the interrupted run.
    WriteFileBytes(medium_->path() + "/install.txt", "[Wizard]\nType=full\nDirectory=C:\\Vlm\n");
    WriteFileBytes(medium_->path() + "/change.txt", "[Wizard]\nAction=change\nComponents=1,2\n");
    WriteFileBytes(medium_->path() + "/uninstall.txt", "[Wizard]\nAction=uninstall\n");
  }
  static void TearDownTestSuite() {
    delete medium_;
    medium_ = nullptr;
  }

  static std::string Answers(const char* name) { return medium_->path() + "/" + name; }
  static std::string MediumSetup() { return medium_->path() + "/setup.exe"; }

  // Starts a run without waiting, in a process group of its own (the uninstall string's
  // vlmuinst starts setup, and a kill takes both); stdout and stderr go to files in `io`.
  // `args` empty: the medium's setup; "UNINSTALL": setup UNINSTALL; "string": the
  // registered uninstall string through `machine run`.
  pid_t Start(const std::string& answers, const std::vector<std::string>& args, const TempDir& io) {
    const std::string out = io / "out", err = io / "err";
    const std::string env = "VLM_ANSWERS=" + answers;
    std::vector<std::string> argv{MediumSetup()};
    if (args == std::vector<std::string>{"string"}) {
      argv = {MACHINE_TOOL_PATH, "run", Text(RegRoot::kLocalMachine, kEntryKey, "UnInstallString")};
    } else {
      argv.insert(argv.end(), args.begin(), args.end());
    }
    pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int in = open("/dev/null", O_RDONLY);
      dup2(in, 0), dup2(o, 1), dup2(e, 2);
      if (chdir(medium_->path().c_str()) != 0) _exit(126);
      putenv(const_cast<char*>(env.c_str()));
      std::vector<char*> pointers;
      for (const auto& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
      pointers.push_back(nullptr);
      execv(pointers[0], pointers.data());
      _exit(127);
    }
    setpgid(pid, pid);
    return pid;
  }

  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // A run as an administrator makes it, to its end.
  ProgramResult RunToItsEnd(const char* answers, const std::vector<std::string>& args) {
    if (args == std::vector<std::string>{"string"}) return UninstallString(answers);
    return Setup(answers, args);
  }

  ProgramResult Setup(const char* answers, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{MediumSetup()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, medium_->path(), {"VLM_ANSWERS=" + Answers(answers)});
  }

  // The registered uninstall string, run the way the system runs it.
  ProgramResult UninstallString(const char* answers) {
    const std::string command = Text(RegRoot::kLocalMachine, kEntryKey, "UnInstallString");
    EXPECT_FALSE(command.empty()) << "no uninstall entry";
    return RunProgram({MACHINE_TOOL_PATH, "run", command}, "", {"VLM_ANSWERS=" + Answers(answers)});
  }

  // The lines of the setup log so far: a run's progress, whatever the machine's speed.
  static size_t LogLines(const TempMachine& machine) {
    const std::string log = ReadFileBytes(machine.Host("C:\\WINDOWS\\TEMP\\vlminst.log"));
    return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
  }

  // The log lines an undisturbed run writes.
  size_t Measure(const TempMachine& machine, const char* answers,
                 const std::vector<std::string>& args) {
    const size_t before = LogLines(machine);
    ProgramResult result = RunToItsEnd(answers, args);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return LogLines(machine) - before;
  }

  static std::string Text(RegRoot root, const std::string& key, const std::string& name) {
    platform::RegistryDatabase registry(platform::MachineRegistryFile());
    auto opened = registry.OpenKey(root, key);
    if (!opened) return "";
    auto value = registry.QueryValue(*opened, name);
    return value ? value->text : "";
  }
  static bool KeyExists(const std::string& key) {
    platform::RegistryDatabase registry(platform::MachineRegistryFile());
    return registry.KeyExists(RegRoot::kLocalMachine, key);
  }
  static std::string SystemPath() {
    return Text(RegRoot::kLocalMachine,
                "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "Path");
  }
  static std::set<std::string> Registered() {
    platform::RegistryDatabase registry(platform::MachineRegistryFile());
    auto key = registry.OpenKey(RegRoot::kLocalMachine, "Software\\Velmora\\SubSystems");
    if (!key) return {};
    auto names = registry.EnumValueNames(*key);
    return {names.begin(), names.end()};
  }

  // The checks right after a kill; returns the archives uninst.inf counts. A removal in
  // progress (its mark says so) deletes the files of an archive before it drops the
  // archive's section: those may be missing then.
  std::set<std::string> CheckConsistent(const TempMachine& machine, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(IntegrityCheck(machine.dir() + "/registry.db"), "ok");
    const auto mark = ReadPendingAction();
    const bool removing = mark && mark->Action != TPendingKind::kInstall;
    std::set<std::string> archives;
    if (!fs::exists(machine.Host("C:\\Vlm\\uninst.inf"))) return archives;
    TIDFTextFile usage;
    EXPECT_TRUE(usage.LoadFromFile("C:\\Vlm\\uninst.inf")) << "uninst.inf does not parse";
    for (int s = 0; s < usage.SectionCount(); ++s) {
      const TIDFSection* section = usage.SectionAt(s);
      auto members = kMembers.find(section->Name);
      EXPECT_NE(members, kMembers.end()) << section->Name;
      if (members == kMembers.end() || section->ParamCount() == 0) continue;
      EXPECT_GT(section->ParamAt(0)->AsInteger(), 0) << section->Name;
      archives.insert(section->Name);
      std::set<std::string> files;
      for (int p = 1; p < section->ParamCount(); ++p) {
        const std::string& name = section->ParamAt(p)->Name;
        files.insert(name.substr(std::string("C:\\Vlm\\").size()));
        EXPECT_TRUE(removing || fs::exists(machine.Host(name))) << name << " listed but missing";
      }
      EXPECT_EQ(files, members->second) << section->Name;
    }
    return archives;
  }

  // Everything a completed installation leaves, and no mark of an unfinished action.
  void ExpectWhole(const TempMachine& machine, const std::string& path_before) {
    EXPECT_EQ(CheckConsistent(machine, "whole"), (std::set<std::string>{"base.zip", "data.zip", "tools.zip"}));
    EXPECT_EQ(Registered(), (std::set<std::string>{"Base", "Data", "Tools"}));
    EXPECT_EQ(SystemPath(), "C:\\Vlm\\USER;C:\\Vlm\\SYSTEM;" + path_before);
    EXPECT_TRUE(fs::exists(machine.Host(kShortcut)));
    for (const char* file : {"C:\\Vlm\\uninst.idf", "C:\\Vlm\\EXE\\setup.exe", "C:\\Vlm\\EXE\\setup.idf",
                             "C:\\WINDOWS\\vlmuinst.exe"}) {
      EXPECT_TRUE(fs::exists(machine.Host(file))) << file;
    }
    EXPECT_EQ(fs::file_size(machine.Host("C:\\WINDOWS\\vlmuinst.exe")), fs::file_size(VLMUINST_PATH));
    EXPECT_EQ(Text(RegRoot::kLocalMachine, kEntryKey, "UnInstallString"),
              "C:\\WINDOWS\\vlmuinst.exe C:\\Vlm\\uninst.idf");
    EXPECT_FALSE(ReadPendingAction());
  }

  // What the change to Base and Tools leaves: Data and its own archive gone, the archive it
  // shares with Tools counted once.
  void ExpectChanged(const TempMachine& machine, const std::string& path_before) {
    EXPECT_EQ(CheckConsistent(machine, "changed"), (std::set<std::string>{"base.zip", "tools.zip"}));
    EXPECT_EQ(Registered(), (std::set<std::string>{"Base", "Tools"}));
    EXPECT_FALSE(fs::exists(machine.Host("C:\\Vlm\\DATA\\d1.dat")));
    EXPECT_TRUE(fs::exists(machine.Host("C:\\Vlm\\EXE\\tool1.exe")));
    EXPECT_EQ(SystemPath(), "C:\\Vlm\\USER;C:\\Vlm\\SYSTEM;" + path_before);
    EXPECT_TRUE(fs::exists(machine.Host(kShortcut)));
    EXPECT_EQ(Text(RegRoot::kLocalMachine, kEntryKey, "UnInstallString"),
              "C:\\WINDOWS\\vlmuinst.exe C:\\Vlm\\uninst.idf");
    EXPECT_FALSE(ReadPendingAction());
  }

  // What an undisturbed uninstallation leaves: nothing of the installation (the uninstaller
  // in the Windows directory stays).
  bool Clean(const TempMachine& machine, const std::string& path_before) {
    return !fs::exists(machine.Host("C:\\Vlm")) && !KeyExists("Software\\Velmora") &&
           SystemPath() == path_before && !fs::exists(machine.Host(kShortcut)) &&
           !ReadPendingAction() && !KeyExists(kEntryKey) &&
           !fs::exists(machine.Host(PendingMarkFile()));
  }
  void ExpectClean(const TempMachine& machine, const std::string& path_before) {
    EXPECT_FALSE(fs::exists(machine.Host("C:\\Vlm")));
    EXPECT_FALSE(KeyExists("Software\\Velmora"));
    EXPECT_EQ(SystemPath(), path_before);
    EXPECT_FALSE(fs::exists(machine.Host(kShortcut)));
    EXPECT_FALSE(ReadPendingAction());
    EXPECT_FALSE(KeyExists("Software\\Velmora Setup\\Pending"));
    EXPECT_FALSE(fs::exists(machine.Host(PendingMarkFile())));
    EXPECT_FALSE(KeyExists(kEntryKey)) << "the uninstall entry of a removed installation";
  }

  // The machine as `snapshot` holds it (cp -a keeps the DOS attributes).
  static void Restore(const TempMachine& machine, const std::string& snapshot) {
    platform::Machine::Reset();
    fs::remove_all(machine.dir());
    const std::string command = "cp -a '" + snapshot + "' '" + machine.dir() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    platform::Machine::Reset();
  }

  enum class Kind { kInstall, kChange, kUninstall };

  // Kills the run `answers`/`args` once the log has grown by `lines` on the machine as
  // `snapshot` has it (fresh, or installed), then repairs the machine the way an
  // administrator does. True when the kill hit a live run.
  bool KillAt(const TempMachine& machine, const std::string& snapshot,
              const std::string& path_before, int point, size_t lines, Kind kind,
              const char* answers, const std::vector<std::string>& args) {
    Restore(machine, snapshot);
    TempDir io;
    const size_t target = LogLines(machine) + lines;
    pid_t pid = Start(Answers(answers), args, io);
    bool running = true;
    while (running && LogLines(machine) < target) {
      running = waitpid(pid, nullptr, WNOHANG) == 0;
      if (running) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    bool hit = false;
    if (running) {
      hit = kill(-pid, SIGKILL) == 0;
      hit = Wait(pid) == 128 + SIGKILL && hit;
    }
    const std::string where = std::string(answers) + " killed at log line " + std::to_string(lines);
    SCOPED_TRACE(where);
    CheckConsistent(machine, where);
    switch (kind) {
      case Kind::kInstall: {
        // The same command again finishes or repairs the installation...
        ProgramResult again = Setup(answers);
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        ExpectWhole(machine, path_before);
        break;
      }
      case Kind::kChange: {
        ProgramResult again = Setup(answers);
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        ExpectChanged(machine, path_before);
        break;
      }
      case Kind::kUninstall:
        break;
    }
    // ... and the removal finishes on either road an administrator takes.
    if (kind != Kind::kUninstall || !Clean(machine, path_before)) {
      ProgramResult removal = point % 2 == 0 ? UninstallString("uninstall.txt")
                                             : Setup("uninstall.txt", {"UNINSTALL"});
      EXPECT_EQ(removal.status, 0) << removal.out << removal.err;
    }
    ExpectClean(machine, path_before);
    return hit;
  }

  void KillLoop(Kind kind, const char* answers, const std::vector<std::string>& args) {
    TempMachine machine;
    const std::string path_before = SystemPath();
    if (kind != Kind::kInstall) Measure(machine, "install.txt", {});
    const std::string snapshot = machine.Scratch("snapshot") + "/machine";
    ASSERT_EQ(std::system(("cp -a '" + machine.dir() + "' '" + snapshot + "'").c_str()), 0);
    const size_t lines = Measure(machine, answers, args);
    ASSERT_GT(lines, 0u);
    const auto start = Clock::now();
    int tried = 0, hit = 0;
    // Points spread evenly over the log of an undisturbed run, visited in a scattered order
    // so that a loop cut short by the time limit still covers the whole run.
    for (int i = 0; i < kKillPoints && Clock::now() - start < kKillBudget; ++i) {
      const size_t at = 1 + static_cast<size_t>((lines - 1) * ((i * 5) % kKillPoints) / kKillPoints);
      hit += KillAt(machine, snapshot, path_before, i, at, kind, answers, args) ? 1 : 0;
      ++tried;
      if (HasFailure()) break;
    }
    std::printf("[ kills    ] %s: %d kill points recovered, %d inside a live run (%zu log lines)\n",
                answers, HasFailure() ? tried - 1 : tried, hit, lines);
    RecordProperty("kill_points", tried);
    EXPECT_GT(hit, 0);
  }

  // The installation install.txt makes, run in this process by the worker with the real
  // steps, so that its host calls can meet a nearly full disk.
  void InstallInProcess() {
    Dispatcher::Instance().BindToCurrentThread();
    auto front_end = std::make_shared<ScriptedFrontEnd>();
    SetFrontEnd(front_end);
    RunState& run = vlm::Run();
    run = RunState();
    run.Language = 1;
    run.SystemName = "Velmora test";
    run.UninstFileName = "uninst.inf";
    run.StartDir = platform::WindowsPathOf(medium_->path());
    run.DestDir = run.StartDir;
    run.LogFile = std::make_unique<RecordingLog>();
    TIDFTextFile idf;
    ASSERT_TRUE(idf.LoadFromFile(medium_->path() + "/setup.idf"));
    run.SetupIDF = &idf;
    const auto cwd = fs::current_path();
    ASSERT_TRUE(platform::SetCurrentDirectory(run.StartDir));
    TSysTree catalogue;
    ASSERT_TRUE(catalogue.LoadTree(&idf));
    catalogue.SelectAll();
    TWizardFields fields;
    fields.InstallPath = "C:\\Vlm";
    fields.ProgramGroup = "Velmora";
    catalogue.CopySelected(*fields.InstallTree);
    fields.InstallTree->RestrictDependencies();
    fields.InstallTree->DeselectAll();
    {
      TProgressThread worker(fields, MakeStandardEngineSteps());
      worker.Resume();
      worker.WaitFor();
    }
    fs::current_path(cwd);
    run.SetupIDF = nullptr;
    run.LogFile.reset();
    run = RunState();
    SetFrontEnd(nullptr);
  }

  static TempDir* medium_;
};

TempDir* SetupUnderStress::medium_ = nullptr;

TEST_F(SetupUnderStress, KilledInstallationIsRepairedByTheSameCommandAndThenRemoved) {
  KillLoop(Kind::kInstall, "install.txt", {});
}

TEST_F(SetupUnderStress, KilledChangeIsFinishedByTheSameChange) {
  KillLoop(Kind::kChange, "change.txt", {});
}

TEST_F(SetupUnderStress, KilledUninstallationIsFinished) {
  KillLoop(Kind::kUninstall, "uninstall.txt", {"string"});
}

// A full disk during the installation ended it honestly, but once space was freed the same
// command was refused ("There is not enough place on the disk": it counted the files of the
// interrupted installation that the repair deletes first), and a 0-byte EXE\setup.exe.~copy
// stayed behind. Now the disk may fill up at any point of the run: freed, the same command
// ends with a whole installation, which the uninstall string removes.
TEST_F(SetupUnderStress, DiskFullAtAnyPointThenFreedEndsCompleteWithTheSameCommand) {
  TempMachine machine;
  const std::string path_before = SystemPath();
  const std::string snapshot = machine.Scratch("snapshot") + "/machine";
  ASSERT_EQ(std::system(("cp -a '" + machine.dir() + "' '" + snapshot + "'").c_str()), 0);
  int needed = 0;
  {
    HostFault count(FaultKind::kDiskFull, std::numeric_limits<int>::max(), ENOSPC);
    InstallInProcess();
    needed = count.Calls();
  }
  ASSERT_GT(needed, 0);
  const auto start = Clock::now();
  int tried = 0;
  for (int i = 0; i < kDiskFullPoints && Clock::now() - start < kDiskFullBudget; ++i) {
    const int room = static_cast<int>(int64_t{(i * 3) % kDiskFullPoints} * needed / kDiskFullPoints);
    SCOPED_TRACE(std::to_string(room) + " of " + std::to_string(needed) + " bytes free");
    Restore(machine, snapshot);
    {
      HostFault nearly_full(FaultKind::kDiskFull, room, ENOSPC);
      InstallInProcess();
      EXPECT_TRUE(nearly_full.Fired());
    }
    for (const char* temporary : {"C:\\Vlm\\EXE\\setup.exe.~copy", "C:\\Vlm\\EXE\\setup.idf.~copy",
                                  "C:\\WINDOWS\\vlmuinst.exe.~copy"}) {
      EXPECT_FALSE(fs::exists(machine.Host(temporary))) << temporary;
    }
    CheckConsistent(machine, "disk full");
    ProgramResult again = Setup("install.txt");
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    ExpectWhole(machine, path_before);
    ProgramResult removal = UninstallString("uninstall.txt");
    EXPECT_EQ(removal.status, 0) << removal.out << removal.err;
    ExpectClean(machine, path_before);
    ++tried;
    if (HasFailure()) break;
  }
  std::printf("[ faults   ] %d runs on a disk that filled up, each mended by the same command\n",
              tried);
}

// Two installations on one machine at once. What must hold: one setup at a time works on
// a machine; the other ends with status 1 and says why (unless the first was already done
// before it started); neither crashes or hangs; the registry stays intact; the one log
// holds both runs' lines, none mixed into another; and the installation is whole and can
// be uninstalled completely.
TEST_F(SetupUnderStress, TwoSetupsAtOnceLeaveOneWholeInstallation) {
  TempMachine machine;
  const std::string path_before = SystemPath();
  TempDir io1, io2;
  pid_t first = Start(Answers("install.txt"), {}, io1);
  pid_t second = Start(Answers("install.txt"), {}, io2);
  const int status1 = Wait(first), status2 = Wait(second);
  for (auto [status, io] : {std::pair{status1, &io1}, {status2, &io2}}) {
    const std::string output = ReadFileBytes(*io / "out") + ReadFileBytes(*io / "err");
    EXPECT_TRUE(status == 0 || status == 1) << status << output;
    if (status == 1) {
      EXPECT_NE(output.find("Another setup is already running on this computer"), std::string::npos)
          << output;
    }
  }
  EXPECT_TRUE(status1 == 0 || status2 == 0);

  const std::string log = ReadFileBytes(machine.Host("C:\\WINDOWS\\TEMP\\vlminst.log"));
  // A message of several lines continues without a stamp; a stamp anywhere but at the
  // start of a line means two writers' lines ran into each other.
  const std::regex stamp(R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{4}\]:)");
  size_t start = 0, run_starts = 0;
  while (start < log.size()) {
    size_t end = log.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "a line without its end";
    const std::string text = log.substr(start, end - start);
    std::smatch found;
    if (text.size() > 1 && std::regex_search(text.cbegin() + 1, text.cend(), found, stamp)) {
      ADD_FAILURE() << "lines of two writers mixed: " << text;
    }
    // Every run begins with two lines of a stamp alone.
    if (text.size() == 27 && std::regex_search(text, found, stamp)) ++run_starts;
    start = end + 2;
  }
  EXPECT_GE(run_starts, 4u) << "both runs wrote to the one log";
  if (status1 == 1 || status2 == 1) {
    EXPECT_NE(log.find("]: Another setup is already running on this computer\r\n"), std::string::npos);
  }

  ExpectWhole(machine, path_before);
  ProgramResult removal = UninstallString("uninstall.txt");
  EXPECT_EQ(removal.status, 0) << removal.out << removal.err;
  ExpectClean(machine, path_before);
}

}  // namespace
}  // namespace vlm::testing
