// The built setup killed with SIGKILL at many points of an unattended installation and of
// an uninstallation, and two setups run on one machine at once.
//
// After a kill: uninst.inf parses, every archive it counts lists exactly its members and
// they exist, the registry database passes its integrity check, and setup run again (to
// install once more when removal is not offered yet, then to uninstall) removes every file
// uninst.inf listed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "setup/idf/idf_text_file.h"
#include "tests/reliability/registry_check.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_machine.h"

namespace vlm::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// About a minute for the kills of each run kind, and never more than this many kills.
constexpr auto kKillBudget = std::chrono::seconds(60);
constexpr int kMaxKills = 30;

constexpr char kIdf[] =
    "IDF-CPS-text\r\n\r\n[Params]\r\nSystem name=Velmora test\r\n[Language]\r\nLanguage=English\r\n"
    "[SubSystems]\r\nBase=1\r\nTools=2\r\nData=3\r\n"
    "[Base]\r\nParent=0\r\nArchive=base.zip\r\nShort name=Base\r\n"
    "[Tools]\r\nParent=0\r\nArchive=tools.zip\r\nShort name=Tools\r\n"
    "[Data]\r\nParent=0\r\nArchive=data.zip, tools.zip\r\nShort name=Data\r\n";

// Members of each archive, as uninst.inf must list them below the directory.
const std::map<std::string, std::set<std::string>> kMembers = {
    {"base.zip", {"EXE\\base.exe", "SYSTEM\\base.dll", "DATA\\big.dat"}},
    {"tools.zip", {"EXE\\tool1.exe", "EXE\\tool2.exe", "USER\\tools.ini"}},
    {"data.zip", {"DATA\\d1.dat", "DATA\\d2.dat", "DATA\\d3.dat", "DATA\\d4.dat"}},
};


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

  // Starts setup on the medium without waiting; stdout and stderr go to files in `io`.
  pid_t Start(const std::string& answers, const std::vector<std::string>& args, const TempDir& io) {
    const std::string out = io / "out", err = io / "err";
    const std::string env = "VLM_ANSWERS=" + answers;
    pid_t pid = fork();
    if (pid == 0) {
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int in = open("/dev/null", O_RDONLY);
      dup2(in, 0), dup2(o, 1), dup2(e, 2);
      if (chdir(medium_->path().c_str()) != 0) _exit(126);
      putenv(const_cast<char*>(env.c_str()));
      std::vector<char*> argv{const_cast<char*>(SETUP_PATH)};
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
    std::vector<std::string> argv{SETUP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, medium_->path(), {"VLM_ANSWERS=" + Answers(answers)});
  }

  // The duration of an undisturbed run, to spread the kill points over.
  double Measure(const char* answers, const std::vector<std::string>& args) {
    const auto start = Clock::now();
    ProgramResult result = Setup(answers, args);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  bool Registered(const TempMachine& machine) {
    platform::RegistryDatabase registry(machine.dir() + "/registry.db");
    auto key = registry.OpenKey(platform::RegRoot::kLocalMachine, "Software\\Velmora");
    return key && registry.QueryValue(*key, "Path").has_value();
  }

  // The checks after a kill; returns the files uninst.inf listed.
  std::vector<std::string> CheckConsistent(const TempMachine& machine, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(IntegrityCheck(machine.dir() + "/registry.db"), "ok");
    std::vector<std::string> listed;
    if (!fs::exists(machine.Host("C:\\Vlm\\uninst.inf"))) return listed;
    TIDFTextFile usage;
    EXPECT_TRUE(usage.LoadFromFile("C:\\Vlm\\uninst.inf")) << "uninst.inf does not parse";
    for (int s = 0; s < usage.SectionCount(); ++s) {
      const TIDFSection* section = usage.SectionAt(s);
      auto members = kMembers.find(section->Name);
      EXPECT_NE(members, kMembers.end()) << section->Name;
      if (members == kMembers.end() || section->ParamCount() == 0) continue;
      EXPECT_GT(section->ParamAt(0)->AsInteger(), 0) << section->Name;
      std::set<std::string> files;
      for (int p = 1; p < section->ParamCount(); ++p) {
        const std::string& name = section->ParamAt(p)->Name;
        listed.push_back(name);
        files.insert(name.substr(std::string("C:\\Vlm\\").size()));
        EXPECT_TRUE(fs::exists(machine.Host(name))) << name << " listed but missing";
      }
      EXPECT_EQ(files, members->second) << section->Name;
    }
    return listed;
  }

  // Setup run again: the interrupted installation finished first when it was not yet
  // registered, then uninstalled; nothing uninst.inf listed may remain.
  void RecoverAndUninstall(const TempMachine& machine, const std::vector<std::string>& listed,
                           const std::string& where) {
    SCOPED_TRACE(where);
    // An installation killed before its records were complete is not offered for removal:
    // the user runs the installation again over it, then removes it.
    ProgramResult uninstall = Setup("uninstall.txt", {"UNINSTALL"});
    if (uninstall.status == 1 && uninstall.err.find("is not offered") != std::string::npos) {
      ProgramResult again = Setup("install.txt");
      ASSERT_EQ(again.status, 0) << again.out << again.err;
      uninstall = Setup("uninstall.txt", {"UNINSTALL"});
    }
    ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
    for (const auto& name : listed) EXPECT_FALSE(fs::exists(machine.Host(name))) << name << " left";
    EXPECT_FALSE(fs::exists(machine.Host("C:\\Vlm\\uninst.inf")));
    EXPECT_FALSE(Registered(machine));
  }

  // Kills the run `answers`/`args` after `delay` seconds in a fresh machine (installed
  // first when `installed`) and checks what it left. True when the kill hit a live run.
  bool KillAt(double delay, bool installed, const char* answers,
              const std::vector<std::string>& args) {
    TempMachine machine;
    if (installed) {
      ProgramResult install = Setup("install.txt");
      EXPECT_EQ(install.status, 0) << install.out << install.err;
    }
    TempDir io;
    pid_t pid = Start(Answers(answers), args, io);
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    const bool killed = kill(pid, SIGKILL) == 0;
    const int status = Wait(pid);
    const bool hit = killed && status == 128 + SIGKILL;
    const std::string where = std::string(answers) + " killed at " + std::to_string(delay) + " s";
    std::vector<std::string> listed = CheckConsistent(machine, where);
    RecoverAndUninstall(machine, listed, where);
    return hit;
  }

  void KillLoop(const char* answers, const std::vector<std::string>& args, bool installed) {
    double duration = 0;
    {
      TempMachine machine;
      if (installed) Measure("install.txt", {});
      duration = Measure(answers, args);
    }
    const auto start = Clock::now();
    int tried = 0, hit = 0;
    // Points spread evenly over the run and a little past its measured end (a loaded
    // machine runs slower), shifted per round so that repeated rounds meet new points.
    for (int i = 0; i < kMaxKills && Clock::now() - start < kKillBudget; ++i) {
      const double delay = duration * 1.2 * ((i * 7) % kMaxKills + 0.5) / kMaxKills;
      hit += KillAt(delay, installed, answers, args) ? 1 : 0;
      ++tried;
      if (HasFailure()) break;
    }
    std::printf("[ kills    ] %s: %d kill points tried, %d inside a live run (run %.2f s)\n", answers,
                tried, hit, duration);
    RecordProperty("kill_points", tried);
    EXPECT_GT(hit, 0);
  }

  static TempDir* medium_;
};

TempDir* SetupUnderStress::medium_ = nullptr;

TEST_F(SetupUnderStress, KilledInstallationLeavesAConsistentState) {
  KillLoop("install.txt", {}, false);
}

TEST_F(SetupUnderStress, KilledUninstallationLeavesAConsistentState) {
  KillLoop("uninstall.txt", {"UNINSTALL"}, true);
}

// Two installations on one machine at once. What must hold: one setup at a time works on
// a machine; the other ends with status 1 and says why (unless the first was already done
// before it started); neither crashes or hangs; the registry stays intact; the one log
// holds both runs' lines, none mixed into another; and the installation is whole and can
// be uninstalled completely.
TEST_F(SetupUnderStress, TwoSetupsAtOnceLeaveOneWholeInstallation) {
  TempMachine machine;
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
  EXPECT_TRUE(Registered(machine));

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

  std::vector<std::string> listed = CheckConsistent(machine, "two at once");
  EXPECT_FALSE(listed.empty());
  RecoverAndUninstall(machine, listed, "two at once");
}

}  // namespace
}  // namespace vlm::testing
