// The sample medium end to end: setup, its plug-in libraries, vlmuinst, machine and reg run
// as on a user's workstation, unattended, each test on a machine and a medium of its own.
// Every test checks what a user would find afterwards: files, uninst.inf, registry values,
// the search path, shortcuts and the exit status.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/machine_setup.h"
#include "platform/emulated/path_map.h"
#include "platform/file_stream.h"
#include "platform/files_in_use.h"
#include "platform/registry/registry.h"
#include "platform/shell_link/shell_link.h"
#include "setup/idf/idf_param.h"
#include "setup/idf/idf_section.h"
#include "setup/idf/idf_text_file.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_machine.h"

namespace vlm::testing {
namespace {

namespace fs = std::filesystem;
using platform::RegRoot;
using Names = std::vector<std::string>;

constexpr char kVelmoraKey[] = "Software\\Velmora";
constexpr char kReportsKey[] = "Software\\Velmora Reports";  // the registry plug-in's own key
constexpr char kUninstallEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora";
constexpr char kDir[] = "C:\\Velmora";

// What a full installation of the English medium leaves: every subsystem but the view-only
// group is registered; each subsystem's links, the hidden one's files.
const Names kAllRegistered = {"Backup",  "Documents", "Office",       "Reports",
                              "Runtime", "Samples",   "Spreadsheets", "Viewer"};
const Names kAllMenu = {"Backup", "Documents", "Monthly reports", "Spreadsheets", "Velmora Office"};
const Names kAllDesktop = {"Velmora Office", "Velmora Viewer"};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { UseMachine(platform::PlatformFamily::kNT); }

  // A fresh machine and a private copy of the medium (hard links where the file system
  // allows), so that a test may change its medium without touching the build's.
  void UseMachine(platform::PlatformFamily family, const std::string& source = VLM_MEDIUM_EN_DIR) {
    machine_.reset();
    machine_ = std::make_unique<TempMachine>(family);
    medium_ = CopyMedium(source, "medium");
  }

  std::string CopyMedium(const std::string& source, const std::string& name) {
    const std::string target = machine_->Scratch(name);
    for (const auto& entry : fs::directory_iterator(source)) {
      const fs::path to = fs::path(target) / entry.path().filename();
      std::error_code ec;
      fs::create_hard_link(entry.path(), to, ec);
      if (ec) fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing);
    }
    return target;
  }

  // Replaces a file of a medium copy without writing through a hard link into the build.
  static void ReplaceFile(const std::string& host, const std::string& bytes) {
    fs::remove(host);
    WriteFileBytes(host, bytes);
  }
  void EditIdf(const std::string& from, const std::string& to) {
    std::string idf = ReadFileBytes(medium_ + "/setup.idf");
    const size_t at = idf.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ReplaceFile(medium_ + "/setup.idf", idf.replace(at, from.size(), to));
  }

  std::string AnswersFile(const std::string& answers) {
    static int count = 0;
    const std::string file = machine_->Scratch("answers") + "/answers" + std::to_string(++count) + ".ini";
    WriteFileBytes(file, answers);
    return file;
  }
  ProgramResult Setup(const std::string& answers, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{medium_ + "/setup.exe"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, medium_, {"VLM_ANSWERS=" + AnswersFile(answers)});
  }
  ProgramResult Machine(const std::vector<std::string>& args, const std::string& answers) {
    std::vector<std::string> argv{VLM_MACHINE_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, "", {"VLM_ANSWERS=" + AnswersFile(answers)});
  }

  // --- what the machine holds -----------------------------------------------------------------
  bool Exists(const std::string& windows) const { return fs::exists(machine_->Host(windows)); }
  std::string Read(const std::string& windows) const { return ReadFileBytes(machine_->Host(windows)); }
  std::string Log() const { return Read("C:\\WINDOWS\\TEMP\\vlminst.log"); }

  static std::optional<platform::RegValue> Value(RegRoot root, const std::string& key,
                                                 const std::string& name) {
    auto registry = platform::OpenMachineRegistry();
    auto opened = registry->OpenKey(root, key);
    if (!opened) return std::nullopt;
    return registry->QueryValue(*opened, name);
  }
  static std::string Text(RegRoot root, const std::string& key, const std::string& name) {
    auto value = Value(root, key, name);
    return value ? value->text : "<none>";
  }
  static bool KeyExists(RegRoot root, const std::string& key) {
    auto registry = platform::OpenMachineRegistry();
    return registry->KeyExists(root, key);
  }
  // The installed subsystems as the SubSystems key records them, in UTF-8, sorted.
  static Names Registered() {
    auto registry = platform::OpenMachineRegistry();
    auto key = registry->OpenKey(RegRoot::kLocalMachine, "Software\\Velmora\\SubSystems");
    Names names;
    if (key) {
      for (const auto& name : registry->EnumValueNames(*key)) {
        names.push_back(name);
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string SystemPath() { return platform::ReadSystemPath(platform::Machine::Current()); }

  // The shortcut names (UTF-8, without ".lnk") of the group folder in the all-users menu or
  // desktop, sorted; the current user's folders on a machine without all-users folders.
  std::string GroupFolder(bool desktop, const std::string& group_utf8) const {
    const char* common = desktop ? "Common Desktop" : "Common Programs";
    std::string folder = platform::ShellFolderPath(true, common);
    if (folder.empty()) folder = platform::ShellFolderPath(false, desktop ? "Desktop" : "Programs");
    return folder + "\\" + group_utf8;
  }
  Names Links(bool desktop, const std::string& group = "Velmora") const {
    Names names;
    const fs::path host = machine_->Host(GroupFolder(desktop, group));
    if (!fs::is_directory(host)) return names;
    for (const auto& entry : fs::directory_iterator(host)) {
      if (entry.path().extension() == ".lnk") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string LinkTarget(bool desktop, const std::string& name) const {
    const std::string bytes =
        ReadFileBytes(machine_->Host(GroupFolder(desktop, "Velmora") + "\\" + name + ".lnk"));
    auto link = platform::DecodeShellLink(bytes);
    return link ? link->target : "<unreadable>";
  }

  // "UsesCount" of an archive in uninst.inf; none when the archive has no section.
  std::optional<int> UsesCount(const std::string& archive) const {
    TIDFTextFile inf;
    if (!inf.LoadFromFile(std::string(kDir) + "\\uninst.inf")) return std::nullopt;
    const TIDFSection* section = inf.FindSection(archive);
    if (!section) return std::nullopt;
    const TIDFParam* uses = section->FindParam("UsesCount");
    return uses ? std::optional<int>(uses->AsInteger()) : std::nullopt;
  }

  // Everything a registered full installation of the English medium leaves on an NT machine.
  void ExpectFullInstallation() {
    for (const char* file : {"EXE\\office.exe", "EXE\\docs.exe", "EXE\\sheets.exe", "EXE\\reports.exe",
                             "EXE\\backup.exe", "EXE\\viewer.exe", "EXE\\VLMCONF.DLL", "SYSTEM\\vlmrt.dll",
                             "USER\\templates\\letter.txt", "DATA\\samples\\sample3.txt",
                             "EXE\\setup.exe", "EXE\\setup.idf", "uninst.idf", "DATA\\office.ini"}) {
      EXPECT_TRUE(Exists(std::string(kDir) + "\\" + file)) << file;
    }
    EXPECT_TRUE(fs::exists(machine_->Host(kDir) + "/USER/templates/Письмо.txt"))
        << "a member with a Cyrillic name";
    EXPECT_EQ(UsesCount("documents.zip"), 2) << "Documents and Spreadsheets share it";
    EXPECT_EQ(UsesCount("runtime.zip"), 1);
    EXPECT_EQ(Registered(), kAllRegistered);
    EXPECT_EQ(Text(RegRoot::kLocalMachine, kVelmoraKey, "Path"), kDir);
    EXPECT_EQ(Text(RegRoot::kLocalMachine, kVelmoraKey, "Program Group"), "Velmora");
    EXPECT_EQ(Text(RegRoot::kLocalMachine, kUninstallEntry, "UnInstallString"),
              "C:\\WINDOWS\\vlmuinst.exe C:\\Velmora\\uninst.idf");
    EXPECT_TRUE(Exists("C:\\WINDOWS\\vlmuinst.exe"));
    // The medium's registry script, imported with reg.exe.
    auto port = Value(RegRoot::kLocalMachine, "Software\\Velmora\\Defaults", "Port");
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(port->dword, 4100u);
    // The registry plug-in's record of its subtree.
    EXPECT_EQ(Text(RegRoot::kLocalMachine, kReportsKey, "InstallDir"), kDir);
    EXPECT_EQ(Text(RegRoot::kLocalMachine, std::string(kReportsKey) + "\\Subsystems", "Reports"), "Installed");
    EXPECT_EQ(SystemPath().rfind("C:\\Velmora\\USER;C:\\Velmora\\SYSTEM;", 0), 0u) << SystemPath();
    EXPECT_EQ(Links(false), kAllMenu);
    EXPECT_EQ(Links(true), kAllDesktop);
    EXPECT_EQ(LinkTarget(false, "Monthly reports"), "C:\\Velmora\\EXE\\reports.exe");
  }

  // Nothing of the suite is left on an NT machine whose Path was `path_before`.
  void ExpectNothingInstalled(const std::string& path_before) {
    EXPECT_FALSE(Exists(kDir));
    EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, kVelmoraKey));
    EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, kReportsKey)) << "the plug-in removed its record";
    EXPECT_EQ(SystemPath(), path_before);
    EXPECT_EQ(Links(false), Names{});
    EXPECT_EQ(Links(true), Names{});
  }

  std::unique_ptr<TempMachine> machine_;
  std::string medium_;
};

// --- installations ------------------------------------------------------------------------------

TEST_F(EndToEnd, FullInstallation) {
  ProgramResult run = Setup("[Wizard]\nLicenceAccepted=1\nType=full\n");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Installation is completed"), std::string::npos) << run.out;
  ExpectFullInstallation();
  // Default parameters: the settings library asks nothing and writes its defaults.
  EXPECT_EQ(Read("C:\\Velmora\\DATA\\office.ini"),
            "[Settings]\r\nServer=localhost\r\nPort=4100\r\nAutostart=0\r\nInstallPath=C:\\Velmora\r\n");
  EXPECT_EQ(run.out.find("Start the Velmora server"), std::string::npos);
}

// The Russian medium: names in code page 1251 reach the registry, the shortcuts and the
// program group intact.
TEST_F(EndToEnd, FullInstallationFromTheRussianMedium) {
  UseMachine(platform::PlatformFamily::kNT, VLM_MEDIUM_DIR);
  ProgramResult run = Setup("[Wizard]\nLicenceAccepted=1\nType=full\n");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(Registered(), (Names{"Документы", "Образцы", "Отчёты", "Офис", "Просмотр",
                                 "Резервное копирование", "Среда выполнения", "Таблицы"}));
  EXPECT_EQ(Text(RegRoot::kLocalMachine, kVelmoraKey, "Program Group"), "Велмора");
  EXPECT_EQ(Links(false, "Велмора"), (Names{"Документы", "Отчёты за месяц", "Офис Велмора",
                                             "Резервное копирование", "Таблицы"}));
  EXPECT_EQ(Links(true, "Велмора"), (Names{"Офис Велмора", "Просмотр Велмора"}));
  EXPECT_EQ(Text(RegRoot::kLocalMachine, std::string(kReportsKey) + "\\Subsystems", "Отчёты"), "Installed");
}

// A custom choice with detailed questions: a child pulls in its parent but not its sibling,
// a display child comes along, a dependency and a display group are selected, and the
// settings library asks its own question, answered from the same file.
TEST_F(EndToEnd, CustomInstallation) {
  ProgramResult run = Setup(
      "[Wizard]\nLicenceAccepted=1\nType=custom\nComponents=3,7\nDefaultParameters=0\n"
      "[Answers]\nStart the Velmora server=Yes\n");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(Registered(), (Names{"Backup", "Documents", "Office", "Runtime", "Samples", "Viewer"}));
  EXPECT_NE(run.out.find("Start the Velmora server with Windows?\n-> Yes"), std::string::npos) << run.out;
  EXPECT_NE(Read("C:\\Velmora\\DATA\\office.ini").find("Autostart=1\r\n"), std::string::npos);
  EXPECT_NE(Log().find(" VLMCONF: unattended answer Yes (answer file): Start the Velmora server"),
            std::string::npos);
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\docs.exe"));
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\viewer.exe")) << "Backup depends on the Viewer";
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\reports.exe"));
  EXPECT_EQ(UsesCount("documents.zip"), 1);
  EXPECT_EQ(UsesCount("reports.zip"), std::nullopt);
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, kReportsKey));
  EXPECT_EQ(Links(false), (Names{"Backup", "Documents", "Velmora Office"}));
  EXPECT_EQ(Links(true), kAllDesktop);
}

// Without the registration nothing records the installation: no keys, no Path entries, no
// uninstaller; files, plug-in work and shortcuts still happen.
TEST_F(EndToEnd, UnregisteredInstallation) {
  EditIdf("[Params]\r\n", "[Params]\r\nInstall type=0\r\n");
  const std::string path_before = SystemPath();
  ProgramResult run = Setup("[Wizard]\nLicenceAccepted=1\nType=full\n");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\office.exe"));
  EXPECT_TRUE(Exists("C:\\Velmora\\DATA\\office.ini"));
  EXPECT_EQ(UsesCount("documents.zip"), 2);
  EXPECT_FALSE(Exists("C:\\Velmora\\uninst.idf"));
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\setup.exe"));
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, kVelmoraKey));
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, kUninstallEntry));
  EXPECT_EQ(SystemPath(), path_before);
  EXPECT_EQ(Links(false), kAllMenu);
}

// A 9x machine: the installation stops for a restart; `machine boot` runs the continuation,
// which finishes it unattended. The search path lives in autoexec.bat; 9x has no reg.exe, so
// the registry script is not imported.
TEST_F(EndToEnd, NinetyFiveFamilyInstallationCompletedByBoot) {
  UseMachine(platform::PlatformFamily::k9x);
  const std::string answers = "[Wizard]\nLicenceAccepted=1\nType=full\n";
  ProgramResult first = Setup(answers);
  ASSERT_EQ(first.status, 3) << first.out << first.err;
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\office.exe"));
  EXPECT_FALSE(Exists("C:\\Velmora\\DATA\\office.ini")) << "the plug-ins wait for the restart";
  EXPECT_EQ(Links(false), Names{});
  EXPECT_NE(Read("c:\\autoexec.bat").find("C:\\Velmora\\SYSTEM"), std::string::npos)
      << Read("c:\\autoexec.bat");

  ProgramResult boot = Machine({"boot"}, answers);
  EXPECT_EQ(boot.status, 0) << boot.out << boot.err;
  EXPECT_NE(boot.out.find("Installation is completed"), std::string::npos) << boot.out;
  EXPECT_TRUE(Exists("C:\\Velmora\\DATA\\office.ini"));
  EXPECT_EQ(Text(RegRoot::kLocalMachine, kReportsKey, "InstallDir"), kDir);
  EXPECT_EQ(Registered(), kAllRegistered);
  EXPECT_EQ(Links(false), kAllMenu);
  EXPECT_EQ(Links(true), kAllDesktop);
  EXPECT_TRUE(Exists("C:\\Velmora\\uninst.idf"));
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, "Software\\Velmora\\Defaults"));
  EXPECT_EQ(Machine({"boot"}, answers).out, "") << "the continuation ran once";
}

// --- changes and removal ------------------------------------------------------------------------

// Documents and Spreadsheets share one archive: removing one keeps the files the other
// needs; removing the second takes them.
TEST_F(EndToEnd, AddDeleteWithTheSharedArchive) {
  ASSERT_EQ(Setup("[Wizard]\nLicenceAccepted=1\nType=full\n").status, 0);
  ProgramResult drop_sheets = Setup("[Wizard]\nAction=change\nComponents=2,3,9,5,7,8\n");
  ASSERT_EQ(drop_sheets.status, 0) << drop_sheets.out << drop_sheets.err;
  EXPECT_EQ(UsesCount("documents.zip"), 1);
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\sheets.exe")) << "still one user of the archive";
  EXPECT_EQ(Registered(), (Names{"Backup", "Documents", "Office", "Reports", "Runtime", "Samples", "Viewer"}));
  EXPECT_EQ(Links(false), (Names{"Backup", "Documents", "Monthly reports", "Velmora Office"}));

  ProgramResult drop_documents = Setup("[Wizard]\nAction=change\nComponents=2,5,7,8\n");
  ASSERT_EQ(drop_documents.status, 0) << drop_documents.out << drop_documents.err;
  EXPECT_EQ(UsesCount("documents.zip"), std::nullopt);
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\sheets.exe"));
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\docs.exe"));
  EXPECT_FALSE(Exists("C:\\Velmora\\DATA\\samples\\sample1.txt")) << "Samples went with its parent";
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\office.exe"));
  EXPECT_EQ(Registered(), (Names{"Backup", "Office", "Reports", "Runtime", "Viewer"}));
  EXPECT_EQ(Links(false), (Names{"Backup", "Monthly reports", "Velmora Office"}));

  // And back: the archive comes again with one user.
  ProgramResult add = Setup("[Wizard]\nAction=change\nComponents=2,4,5,7,8\n");
  ASSERT_EQ(add.status, 0) << add.out << add.err;
  EXPECT_EQ(UsesCount("documents.zip"), 1);
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\sheets.exe"));
  EXPECT_EQ(Links(false), (Names{"Backup", "Monthly reports", "Spreadsheets", "Velmora Office"}));
}

struct UninstallCase {
  const char* name;
  bool through_uninstall_string;  // else vlmuinst started directly
  bool quiet = false;             // the quiet string, no answer file, a log of its own
};

class Uninstallation : public EndToEnd, public ::testing::WithParamInterface<UninstallCase> {};

// The registered way out: the uninstaller copy in the Windows directory starts the installed
// setup, whose plug-ins undo their work before the directory, Path, group and keys go.
TEST_P(Uninstallation, RemovesEverything) {
  const std::string path_before = SystemPath();
  ASSERT_EQ(Setup("[Wizard]\nLicenceAccepted=1\nType=full\n").status, 0);
  const std::string answers = "[Wizard]\nAction=uninstall\n";
  ProgramResult run;
  if (GetParam().quiet) {
    // What a distribution tool runs: the quiet string as it stands, no answer file anywhere,
    // the log where the tool collects it.
    const std::string quiet = Text(RegRoot::kLocalMachine, kUninstallEntry, "QuietUninstallString");
    EXPECT_EQ(quiet, Text(RegRoot::kLocalMachine, kUninstallEntry, "UnInstallString") + " /quiet");
    run = RunProgram({VLM_MACHINE_TOOL, "run", quiet + " /log=C:\\Deploy\\logs\\velmora.log"});
    EXPECT_EQ(run.err.find("MessageBox"), std::string::npos) << run.err;
    const std::string log = Read("C:\\Deploy\\logs\\velmora.log");
    EXPECT_NE(log.find(" vlmuinst C:\\Velmora\\uninst.idf /quiet"), std::string::npos) << log;
    EXPECT_NE(log.find(" IN procedure UNINSTALL"), std::string::npos) << "the setup copy's lines too";
    EXPECT_FALSE(Exists("C:\\WINDOWS\\TEMP\\vlmquiet.txt")) << "the quiet answers are deleted";
  } else if (GetParam().through_uninstall_string) {
    run = Machine({"run", Text(RegRoot::kLocalMachine, kUninstallEntry, "UnInstallString")}, answers);
  } else {
    run = RunProgram({machine_->Host("C:\\WINDOWS\\vlmuinst.exe"), "C:\\Velmora\\uninst.idf"}, "",
                     {"VLM_ANSWERS=" + AnswersFile(answers)});
  }
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ExpectNothingInstalled(path_before);
  EXPECT_EQ(Text(RegRoot::kCurrentUser, "SOFTWARE\\VLMUNINSTALL", "SystemName"), "Velmora");
  const std::string log = GetParam().quiet ? Read("C:\\Deploy\\logs\\velmora.log") : Log();
  EXPECT_NE(log.find(" VLMREGS: HKEY_LOCAL_MACHINE\\Software\\Velmora Reports removed"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ways, Uninstallation,
                         ::testing::Values(UninstallCase{"Vlmuinst", false},
                                           UninstallCase{"UninstallString", true},
                                           UninstallCase{"QuietString", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// SetupType 1: a second normal start installs anew, replacing every record of the first;
// the uninstall string then goes straight to uninstallation.
TEST_F(EndToEnd, SetupType1Reinstallation) {
  EditIdf("[Params]\r\n", "[Params]\r\nSetupType=1\r\n");
  ASSERT_EQ(Setup("[Wizard]\nLicenceAccepted=1\nType=full\n").status, 0);
  TIDFTextFile uninst;
  ASSERT_TRUE(uninst.LoadFromFile("C:\\Velmora\\uninst.idf"));
  ASSERT_NE(uninst.FindSection("Uninstall")->FindParam("ParamStr"), nullptr);
  EXPECT_EQ(uninst.FindSection("Uninstall")->FindParam("ParamStr")->AsString(), "UNINSTALL");

  ProgramResult again = Setup(
      "[Wizard]\nAction=install\nLicenceAccepted=1\nType=custom\nComponents=8\n"
      "[Answers]\nDirectory=Yes\nThe data in=Yes\nProgram group=Yes\nThe file is retreived=Continue\n");
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  // The first installation's run-time library lies on the search path: the CHECKFILE report.
  EXPECT_NE(again.out.find("The file is retreived C:\\Velmora\\SYSTEM\\vlmrt.dll"), std::string::npos);
  EXPECT_EQ(Registered(), (Names{"Runtime", "Viewer"})) << "the first installation's records are gone";
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\office.exe"));

  ProgramResult removal =
      Machine({"run", Text(RegRoot::kLocalMachine, kUninstallEntry, "UnInstallString")}, "[Wizard]\n");
  ASSERT_EQ(removal.status, 0) << removal.out << removal.err;
  EXPECT_FALSE(Exists(kDir));
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, kVelmoraKey));
}

// A file of the suite held open by a running program (this test) during a silent
// reinstallation and during the quiet removal: each run ends with the restart status, the
// log names the file and its holder, and `machine boot` carries the list out.
TEST_F(EndToEnd, FilesInUseAreReplacedAndDeletedAtTheRestart) {
  EditIdf("[Params]\r\n", "[Params]\r\nSetupType=1\r\n");
  const std::string answers =
      "[Wizard]\nAction=install\nLicenceAccepted=1\nType=full\n"
      "[Answers]\nDirectory=Yes\nThe data in=Yes\nProgram group=Yes\nThe file is retreived=Continue\n";
  ASSERT_EQ(Setup(answers).status, 0);
  const std::string held = "C:\\Velmora\\EXE\\office.exe";
  const std::string original = Read(held);
  WriteFileBytes(machine_->Host(held), "changed since");
  {
    platform::FileStream holder =
        platform::FileStream::Open(held, platform::OpenMode::kRead, platform::ShareMode::kDenyWrite);
    ProgramResult again = Setup(answers);
    EXPECT_EQ(again.status, 3) << again.out << again.err;
    EXPECT_EQ(Read(held), "changed since") << "untouched while it is held";
    EXPECT_NE(Log().find(" file in use: " + held + " (held by e2e_tests ("), std::string::npos) << Log();
    EXPECT_NE(Log().find(" file in use: " + held + " is replaced at the next restart"), std::string::npos);
    EXPECT_NE(Log().find(" restart required: "), std::string::npos);
    EXPECT_FALSE(platform::PendingFileOperations().empty());
  }
  ProgramResult boot = RunProgram({VLM_MACHINE_TOOL, "boot"});
  EXPECT_EQ(boot.status, 0) << boot.out << boot.err;
  EXPECT_EQ(boot.out.find("pending file operation failed"), std::string::npos) << boot.out;
  EXPECT_EQ(Read(held), original);
  EXPECT_FALSE(Exists(held + ".vlmnew"));
  EXPECT_TRUE(platform::PendingFileOperations().empty());

  {
    platform::FileStream holder =
        platform::FileStream::Open(held, platform::OpenMode::kRead, platform::ShareMode::kDenyWrite);
    ProgramResult removal =
        RunProgram({VLM_MACHINE_TOOL, "run", Text(RegRoot::kLocalMachine, kUninstallEntry, "QuietUninstallString")});
    EXPECT_EQ(removal.status, 3) << removal.out << removal.err;
    EXPECT_TRUE(Exists(held));
    EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, kUninstallEntry));
    EXPECT_NE(Log().find(" file in use: " + held + " is deleted at the next restart"), std::string::npos);
  }
  boot = RunProgram({VLM_MACHINE_TOOL, "boot"});
  EXPECT_EQ(boot.status, 0) << boot.out << boot.err;
  EXPECT_FALSE(Exists(kDir)) << "the file and the folders that held it went at the restart";
}

// --- failures -----------------------------------------------------------------------------------

// The settings library cannot write its file; the user aborts, and the roll-back hands what
// the libraries did to them again and removes the whole installation.
TEST_F(EndToEnd, FailingPluginRollsTheInstallationBack) {
  EditIdf("Parameter=office.ini", "Parameter=missing\\office.ini");
  const std::string path_before = SystemPath();
  ProgramResult run = Setup("[Wizard]\nLicenceAccepted=1\nType=full\n[Answers]\nsubsystem Office=Yes\n");
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(Log().find(" VLMCONF: cannot write C:\\Velmora\\DATA\\missing\\office.ini"), std::string::npos);
  ExpectNothingInstalled(path_before);
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, kUninstallEntry));
}

// The settings library cannot write its file and the run goes on without the Office (the
// unattended default): it ended with status 0 for an installation without 4 of the 8
// subsystems it asked for. The box keeps its text; the status says the run is not done, the
// log names what is missing, and the uninstallation still removes all.
TEST_F(EndToEnd, SubsystemsLeftOutAfterTheirLibraryFailedEndTheRunNotDone) {
  EditIdf("Parameter=office.ini", "Parameter=missing\\office.ini");
  const std::string path_before = SystemPath();
  ProgramResult run = Setup("[Wizard]\nLicenceAccepted=1\nType=full\n");
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("Installation is completed"), std::string::npos) << run.out;
  for (const char* name : {"Office", "Documents", "Spreadsheets", "Samples"}) {
    EXPECT_NE(Log().find(std::string(" subsystem ") + name + " was asked for and is not installed"),
              std::string::npos)
        << name;
  }
  EXPECT_TRUE(Exists(kDir));
  ProgramResult removal = Machine({"run", Text(RegRoot::kLocalMachine, kUninstallEntry, "UnInstallString")},
                                  "[Wizard]\nAction=uninstall\n");
  EXPECT_EQ(removal.status, 0) << removal.out << removal.err;
  ExpectNothingInstalled(path_before);
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, kUninstallEntry));
}

// --- cancel -------------------------------------------------------------------------------------

// Everything a cancelled run could still change: each file and directory of drive C: but the
// temporary directory (the log, the run lock), by content, and each registry key and value.
struct MachineState {
  std::map<std::string, std::string> entries;  // what it is -> its content, or a digest of it
};

// Entries added, changed and removed from `before` to `after`, one line each.
Names Differences(const MachineState& before, const MachineState& after) {
  Names lines;
  for (const auto& [name, content] : after.entries) {
    auto was = before.entries.find(name);
    if (was == before.entries.end()) {
      lines.push_back("added " + name);
    } else if (was->second != content) {
      lines.push_back("changed " + name);
    }
  }
  for (const auto& [name, content] : before.entries) {
    if (!after.entries.count(name)) lines.push_back("removed " + name);
  }
  return lines;
}

void AddKey(platform::Registry& registry, const platform::RegKey& key, const std::string& name,
            MachineState* state) {
  state->entries["key " + name] = "";
  for (const auto& entry : registry.EnumValues(key)) {
    state->entries["value " + name + "\\" + entry.name] =
        std::to_string(static_cast<int>(entry.value.type)) + ":" + entry.value.ToBytes();
  }
  for (const auto& sub : registry.EnumKeys(key)) {
    if (auto opened = registry.OpenKey(key, sub)) AddKey(registry, *opened, name + "\\" + sub, state);
  }
}

// The sizes of big.zip's members: the stored one fills the first half of the archive's
// progress, the deflated one the second.
constexpr uintmax_t kStoredSize = 1 << 20;
constexpr uintmax_t kDeflatedSize = 1 << 20;

struct CancelCase {
  const char* name;
  const char* hold;  // the checkpoint where setup waits for the cancel (VLM_TEST_HOLD)
  bool uninstall;    // the cancel hits the uninstallation of a full installation
  // The member being written at the checkpoint: a stored one is finished, a deflated one
  // stops at its next block of input. None when no extraction runs there.
  const char* member;
  uintmax_t member_size;
  bool member_finished;
  Names removed;         // what the libraries' undo takes away after the cancel
  const char* log_line;  // a line the cancel leaves in the log, or none
  // A member after the held one that helper threads may have written meanwhile: the cancel
  // takes it away, as one thread would never have begun it.
  const char* ahead = nullptr;
};

class Cancel : public EndToEnd, public ::testing::WithParamInterface<CancelCase> {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    // big.zip, extracted first of all: a stored member, a deflated one (text of four letters
    // that deflates to about a quarter, so that it is read in many blocks), a small last one.
    const std::string stage = machine_->Scratch("big");
    std::string text(kDeflatedSize, ' ');
    uint32_t seed = 12345;
    for (char& c : text) {
      seed = seed * 1103515245 + 12345;
      c = "acgt"[(seed >> 16) & 3];
    }
    WriteFileBytes(stage + "/a_stored.bin", std::string(kStoredSize, 's'));
    WriteFileBytes(stage + "/b_deflated.txt", text);
    WriteFileBytes(stage + "/c_last.txt", "last\r\n");
    ASSERT_EQ(std::system(("cd '" + stage + "' && zip -q -0 -X '" + medium_ + "/big.zip' a_stored.bin && zip -q -X '" +
                           medium_ + "/big.zip' b_deflated.txt c_last.txt").c_str()), 0);
    EditIdf("Archive=runtime.zip", "Archive=big.zip,runtime.zip");
  }

  MachineState State() const {
    MachineState state;
    const fs::path drive = machine_->Host("C:\\");
    const fs::path temp = machine_->Host("C:\\WINDOWS\\TEMP");
    for (auto it = fs::recursive_directory_iterator(drive); it != fs::recursive_directory_iterator(); ++it) {
      const std::string name = "file " + fs::relative(it->path(), drive).string();
      if (it->path() == temp) {
        it.disable_recursion_pending();
      } else if (it->is_symlink()) {
        state.entries[name] = "link to " + fs::read_symlink(it->path()).string();
      } else if (it->is_directory()) {
        state.entries[name] = "directory";
      } else {
        const std::string bytes = ReadFileBytes(it->path().string());
        state.entries[name] = std::to_string(bytes.size()) + " bytes, hash " +
                              std::to_string(std::hash<std::string>{}(bytes));
      }
    }
    auto registry = platform::OpenMachineRegistry();
    for (RegRoot root : {RegRoot::kLocalMachine, RegRoot::kCurrentUser}) {
      AddKey(*registry, *registry->OpenKey(root, ""), platform::RegRootName(root), &state);
    }
    return state;
  }

  // Starts setup unattended with the checkpoint `hold` and reads its output (stdout and
  // stderr) until it says that the worker waits there. False, with the output, when the run
  // ended without reaching it.
  bool StartHeld(const std::string& answers, const std::string& hold) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return false;
    const std::string answers_env = "VLM_ANSWERS=" + AnswersFile(answers);
    const std::string hold_env = "VLM_TEST_HOLD=" + hold;
    const std::string program = medium_ + "/setup.exe";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipe_ends[1], 1);
      dup2(pipe_ends[1], 2);
      close(pipe_ends[0]);
      if (chdir(medium_.c_str()) != 0) _exit(126);
      putenv(const_cast<char*>(answers_env.c_str()));
      putenv(const_cast<char*>(hold_env.c_str()));
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_ends[1]);
    output_fd_ = pipe_ends[0];
    return ReadOutputUntil("setup: test hold at ");
  }

  // Reads the run's output until `text` has come (true) or the output ends (false); gives
  // up after two minutes, so that a run that hangs fails the test instead of stopping it.
  bool ReadOutputUntil(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    char buffer[4096];
    while (text.empty() || output_.find(text) == std::string::npos) {
      pollfd ready{output_fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
      const ssize_t n = read(output_fd_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  // Ctrl-C, then the run's end: its exit status (128 + the signal that ended it; -1 when
  // it had to be killed because it did not end).
  int InterruptAndWait() {
    kill(pid_, SIGINT);
    ReadOutputUntil("");
    close(output_fd_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The name State() gives a file of drive C:.
  std::string FileEntry(const std::string& windows) const {
    return "file " + fs::relative(machine_->Host(windows), machine_->Host("C:\\")).string();
  }

  // What must hold after any cancel: uninst.inf lists files that exist, and whatever the
  // registry records as installed can be found and removed.
  void ExpectRecordsConsistent() {
    const bool registered = !Registered().empty();
    if (Exists("C:\\Velmora\\uninst.inf")) {
      TIDFTextFile inf;
      ASSERT_TRUE(inf.LoadFromFile("C:\\Velmora\\uninst.inf"));
      for (int s = 0; s < inf.SectionCount(); ++s) {
        const TIDFSection* section = inf.SectionAt(s);
        ASSERT_GT(section->ParamCount(), 0) << section->Name;
        EXPECT_GT(section->ParamAt(0)->AsInteger(), 0) << section->Name;
        for (int p = 1; p < section->ParamCount(); ++p) {
          EXPECT_TRUE(Exists(section->ParamAt(p)->Name)) << section->ParamAt(p)->Name << " listed, missing";
        }
      }
    } else {
      EXPECT_FALSE(registered) << "subsystems registered without uninst.inf";
    }
    EXPECT_EQ(KeyExists(RegRoot::kLocalMachine, kUninstallEntry), Exists("C:\\Velmora\\uninst.idf"));
    if (!registered) {
      EXPECT_EQ(Links(false), Names{});
      EXPECT_EQ(Links(true), Names{});
    }
  }

  pid_t pid_ = -1;
  int output_fd_ = -1;
  std::string output_;
};

// Ctrl-C while the worker waits at a known checkpoint: the run ends with status 1, nothing
// is written after the cancel took effect, and the records left behind agree with each
// other and let later runs remove the installation whole.
TEST_P(Cancel, NothingIsWrittenAfterTheCancel) {
  const CancelCase& c = GetParam();
  const std::string path_before = SystemPath();
  std::string answers = "[Wizard]\nLicenceAccepted=1\nType=full\n";
  if (c.uninstall) {
    ProgramResult install = Setup(answers);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    answers = "[Wizard]\nAction=uninstall\n";
  }
  ASSERT_TRUE(StartHeld(answers, c.hold)) << output_;
  const MachineState held = State();
  std::error_code ec;
  if (c.member) {
    EXPECT_LT(fs::file_size(machine_->Host(c.member), ec), c.member_size) << "held inside the member";
  }
  const int status = InterruptAndWait();
  EXPECT_EQ(status, 1) << output_;
  EXPECT_NE(output_.find("Abort installation?\n-> Yes"), std::string::npos) << output_;

  MachineState after = State();
  if (c.member) {
    const uintmax_t written = fs::file_size(machine_->Host(c.member), ec);
    if (c.member_finished) {
      EXPECT_EQ(written, c.member_size) << "a stored member is copied to its end";
    } else {
      EXPECT_LT(written, c.member_size) << "a deflated member stops at its next block of input";
    }
    // Its growth is checked above; everything else must stay as it was at the checkpoint.
    const std::string name = FileEntry(c.member);
    if (held.entries.count(name)) after.entries[name] = held.entries.at(name);
  }
  Names expected;
  for (const std::string& file : c.removed) expected.push_back("removed " + FileEntry(file));
  if (c.ahead && held.entries.count(FileEntry(c.ahead))) expected.push_back("removed " + FileEntry(c.ahead));
  std::sort(expected.begin(), expected.end());
  if (c.ahead) EXPECT_FALSE(after.entries.count(FileEntry(c.ahead))) << c.ahead;
  EXPECT_EQ(Differences(held, after), expected);
  if (c.log_line) {
    EXPECT_NE(Log().find(c.log_line), std::string::npos) << c.log_line;
  }
  ExpectRecordsConsistent();

  // What the registry holds lets the next runs finish the job: a registered installation is
  // removed; one cancelled before its registration is not offered for removal, so it is
  // installed again over what it left, then removed. Nothing may stay, no Path entry twice.
  if (KeyExists(RegRoot::kLocalMachine, kVelmoraKey)) {
    if (Registered().empty()) {
      ProgramResult again = Setup(
          "[Wizard]\nLicenceAccepted=1\nType=full\n"
          "[Answers]\nDirectory=Yes\nThe data in=Yes\nThe file is retreived=ContinueAll\n");
      ASSERT_EQ(again.status, 0) << again.out << again.err;
    }
    ProgramResult removal = Setup("[Wizard]\nAction=uninstall\n");
    EXPECT_EQ(removal.status, 0) << removal.out << removal.err;
    ExpectNothingInstalled(path_before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, Cancel,
    ::testing::Values(
        CancelCase{"InAStoredMember", "Copy files of subsystem \"Runtime\"@20", false,
                   "C:\\Velmora\\a_stored.bin", kStoredSize, true, {}, " cancel archive operation"},
        CancelCase{"InADeflatedMember", "Copy files of subsystem \"Runtime\"@75", false,
                   "C:\\Velmora\\b_deflated.txt", kDeflatedSize, false, {}, " cancel archive operation",
                   "C:\\Velmora\\c_last.txt"},
        CancelCase{"BetweenArchives", "Copy files of subsystem \"Office\"", false, nullptr, 0, false, {}, nullptr},
        CancelCase{"AmongTheRegistryValues", "Change registry@20", false, nullptr, 0, false, {}, nullptr},
        CancelCase{"BeforeTheSearchPath", "writing path", false, nullptr, 0, false, {}, nullptr},
        // The settings library has written its file; the registry library is about to work.
        CancelCase{"InThePluginStage", "Registry", false, nullptr, 0, false,
                   {"C:\\Velmora\\DATA\\office.ini"}, " VLMCONF: settings withdrawn"},
        CancelCase{"InAnUninstallation", "deleting of the directories", true, nullptr, 0, false, {}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// An existing destination is emptied only with the user's consent.
TEST_F(EndToEnd, ExistingDestinationRefusedThenAccepted) {
  machine_->WriteFile("C:\\Velmora\\old.txt", "old");
  ProgramResult refused = Setup("[Wizard]\nLicenceAccepted=1\nType=full\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("step 3 (pgTypeInst)"), std::string::npos) << refused.err;
  EXPECT_TRUE(Exists("C:\\Velmora\\old.txt"));
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE"));
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, kVelmoraKey));

  ProgramResult accepted = Setup(
      "[Wizard]\nLicenceAccepted=1\nType=full\n[Answers]\nDirectory=Yes\nThe data in=Yes\n");
  ASSERT_EQ(accepted.status, 0) << accepted.out << accepted.err;
  EXPECT_FALSE(Exists("C:\\Velmora\\old.txt"));
  ExpectFullInstallation();
}

// Adding Reports needs reports.dat in the directory the installation was made from; it has
// gone, so the user points to another copy of the medium, whose archives are then used.
TEST_F(EndToEnd, RequiredFileMissingThenFoundElsewhere) {
  ASSERT_EQ(Setup("[Wizard]\nLicenceAccepted=1\nType=custom\nComponents=2,3,4,7\n").status, 0);
  fs::remove(medium_ + "/reports.dat");
  const std::string other = CopyMedium(VLM_MEDIUM_EN_DIR, "other medium");
  const std::string other_windows = platform::WindowsPathOf(other);
  ASSERT_FALSE(other_windows.empty());

  ProgramResult cancelled = Setup("[Wizard]\nAction=change\nComponents=2,3,4,5,7\n");
  EXPECT_EQ(cancelled.status, 1) << cancelled.out << cancelled.err;
  EXPECT_NE(Log().find("reports.dat not found"), std::string::npos);
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\reports.exe"));
  EXPECT_EQ(Registered(), (Names{"Backup", "Documents", "Office", "Runtime", "Samples", "Spreadsheets", "Viewer"}));

  // The answer file's directory lacks the file too: the check asked for a directory again
  // and again and got the same one for ever. It is tried once, then the run ends.
  const std::string lacking = platform::WindowsPathOf(machine_->Scratch("lacking"));
  ProgramResult still_missing = Setup("[Wizard]\nAction=change\nComponents=2,3,4,5,7\nSourceDirectory=" +
                                      lacking + "\n");
  EXPECT_EQ(still_missing.status, 1) << still_missing.out << still_missing.err;
  EXPECT_NE(Log().find(" file " + lacking + "\\reports.dat not found"), std::string::npos);
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\reports.exe"));

  ProgramResult found = Setup("[Wizard]\nAction=change\nComponents=2,3,4,5,7\nSourceDirectory=" +
                              other_windows + "\n");
  ASSERT_EQ(found.status, 0) << found.out << found.err;
  EXPECT_NE(Log().find(" destination directory is " + other_windows), std::string::npos);
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\reports.exe"));
  EXPECT_EQ(UsesCount("reports.zip"), 1);
  EXPECT_EQ(Text(RegRoot::kLocalMachine, kReportsKey, "InstallDir"), kDir);
  EXPECT_EQ(Links(false), kAllMenu);
}

}  // namespace
}  // namespace vlm::testing
