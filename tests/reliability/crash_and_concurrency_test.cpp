// The built setup killed with SIGKILL at points spread over an unattended installation and
// over an uninstallation, and two setups run on one machine at once.
//
// After a kill: uninst.inf parses, every archive it counts lists exactly its members and
// they exist, and the registry database passes its integrity check. Then the ordinary
// actions repair the machine: after a killed installation, setup run again leaves a whole
// installation (files, records, Path, shortcut, uninstaller and uninstall entry) and the
// registered uninstall string, run with `machine run`, removes it all; after a killed
// uninstallation, the uninstall string (or setup UNINSTALL from the medium) leaves a clean
// machine. Never a machine that neither can repair.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "platform/emulated/machine.h"
#include "platform/emulated/registry_database.h"
#include "platform/registry/registry.h"
#include "setup/catalogue/pending_action.h"
#include "setup/idf/idf_text_file.h"
#include "tests/reliability/registry_check.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_machine.h"

namespace vlm::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::RegRoot;

// Kill points of each run kind, and a time limit for them on a slow machine.
constexpr int kKillPoints = 20;
constexpr auto kKillBudget = std::chrono::seconds(70);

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
    WriteFileBytes(medium_->path() + "/install.txt",
                   "[Wizard]\nType=full\nDirectory=C:\\Vlm\n[Answers]\nDirectory=Yes\nThe data in=Yes\n");
    WriteFileBytes(medium_->path() + "/uninstall.txt", "[Wizard]\nAction=uninstall\n");
  }
  static void TearDownTestSuite() {
    delete medium_;
    medium_ = nullptr;
  }

  static std::string Answers(const char* name) { return medium_->path() + "/" + name; }
  static std::string MediumSetup() { return medium_->path() + "/setup.exe"; }

  // Starts setup on the medium without waiting; stdout and stderr go to files in `io`.
  pid_t Start(const std::string& answers, const std::vector<std::string>& args, const TempDir& io) {
    const std::string out = io / "out", err = io / "err";
    const std::string env = "VLM_ANSWERS=" + answers;
    const std::string setup = MediumSetup();
    pid_t pid = fork();
    if (pid == 0) {
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int in = open("/dev/null", O_RDONLY);
      dup2(in, 0), dup2(o, 1), dup2(e, 2);
      if (chdir(medium_->path().c_str()) != 0) _exit(126);
      putenv(const_cast<char*>(env.c_str()));
      std::vector<char*> argv{const_cast<char*>(setup.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

  // The duration of an undisturbed run, to spread the kill points over.
  double Measure(const char* answers, const std::vector<std::string>& args) {
    const auto start = Clock::now();
    ProgramResult result = Setup(answers, args);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return std::chrono::duration<double>(Clock::now() - start).count();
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

  // The checks right after a kill; returns the archives uninst.inf counts.
  std::set<std::string> CheckConsistent(const TempMachine& machine, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(IntegrityCheck(machine.dir() + "/registry.db"), "ok");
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
        EXPECT_TRUE(fs::exists(machine.Host(name))) << name << " listed but missing";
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

  // What an undisturbed uninstallation leaves (its uninstall entry and uninstaller stay).
  bool Clean(const TempMachine& machine, const std::string& path_before) {
    return !fs::exists(machine.Host("C:\\Vlm")) && !KeyExists("Software\\Velmora") &&
           SystemPath() == path_before && !fs::exists(machine.Host(kShortcut)) &&
           !ReadPendingAction();
  }
  void ExpectClean(const TempMachine& machine, const std::string& path_before) {
    EXPECT_FALSE(fs::exists(machine.Host("C:\\Vlm")));
    EXPECT_FALSE(KeyExists("Software\\Velmora"));
    EXPECT_EQ(SystemPath(), path_before);
    EXPECT_FALSE(fs::exists(machine.Host(kShortcut)));
    EXPECT_FALSE(ReadPendingAction());
  }

  // The machine as `snapshot` holds it (cp -a keeps the DOS attributes).
  static void Restore(const TempMachine& machine, const std::string& snapshot) {
    platform::Machine::Reset();
    fs::remove_all(machine.dir());
    const std::string command = "cp -a '" + snapshot + "' '" + machine.dir() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    platform::Machine::Reset();
  }

  // Kills the run `answers`/`args` after `delay` seconds on the machine as `snapshot` has
  // it (installed or fresh), then repairs the machine the ordinary way. True when the kill
  // hit a live run.
  bool KillAt(const TempMachine& machine, const std::string& snapshot,
              const std::string& path_before, int point, double delay, bool installed,
              const char* answers, const std::vector<std::string>& args) {
    Restore(machine, snapshot);
    TempDir io;
    pid_t pid = Start(Answers(answers), args, io);
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    const bool killed = kill(pid, SIGKILL) == 0;
    const int status = Wait(pid);
    const bool hit = killed && status == 128 + SIGKILL;
    const std::string where = std::string(answers) + " killed at " + std::to_string(delay) + " s";
    SCOPED_TRACE(where);
    CheckConsistent(machine, where);
    if (!installed) {
      // Setup run again finishes or repairs the installation...
      ProgramResult again = Setup("install.txt");
      EXPECT_EQ(again.status, 0) << again.out << again.err;
      ExpectWhole(machine, path_before);
      // ... and the registered uninstall string removes it.
      ProgramResult removal = UninstallString("uninstall.txt");
      EXPECT_EQ(removal.status, 0) << removal.out << removal.err;
    } else if (!Clean(machine, path_before)) {
      // The uninstall string finishes the uninstallation; so does setup from the medium.
      ProgramResult removal = point % 2 == 0 ? UninstallString("uninstall.txt")
                                             : Setup("uninstall.txt", {"UNINSTALL"});
      EXPECT_EQ(removal.status, 0) << removal.out << removal.err;
    }
    ExpectClean(machine, path_before);
    return hit;
  }

  void KillLoop(const char* answers, const std::vector<std::string>& args, bool installed) {
    TempMachine machine;
    const std::string path_before = SystemPath();
    if (installed) Measure("install.txt", {});
    const std::string snapshot = machine.Scratch("snapshot") + "/machine";
    ASSERT_EQ(std::system(("cp -a '" + machine.dir() + "' '" + snapshot + "'").c_str()), 0);
    // The quicker of two undisturbed runs: the first one also loads the programs.
    double duration = Measure(answers, args);
    Restore(machine, snapshot);
    duration = std::min(duration, Measure(answers, args));
    const auto start = Clock::now();
    int tried = 0, hit = 0;
    // Points spread evenly over the run and a little past its measured end (a loaded
    // machine runs slower), visited in a scattered order so that a loop cut short by the
    // time limit still covers the whole run.
    for (int i = 0; i < kKillPoints && Clock::now() - start < kKillBudget; ++i) {
      const double delay = duration * 1.2 * ((i * 7) % kKillPoints + 0.5) / kKillPoints;
      hit += KillAt(machine, snapshot, path_before, i, delay, installed, answers, args) ? 1 : 0;
      ++tried;
      if (HasFailure()) break;
    }
    std::printf("[ kills    ] %s: %d kill points recovered, %d inside a live run (run %.2f s)\n",
                answers, HasFailure() ? tried - 1 : tried, hit, duration);
    RecordProperty("kill_points", tried);
    EXPECT_GT(hit, 0);
  }

  static TempDir* medium_;
};

TempDir* SetupUnderStress::medium_ = nullptr;

TEST_F(SetupUnderStress, KilledInstallationIsRepairedAndThenRemoved) {
  KillLoop("install.txt", {}, false);
}

TEST_F(SetupUnderStress, KilledUninstallationIsFinished) {
  KillLoop("uninstall.txt", {"UNINSTALL"}, true);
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
