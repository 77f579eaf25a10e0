// The sample medium end to end: setup, its plug-in libraries, vlmuinst, machine and reg run
// as on a user's workstation, unattended, each test on a machine and a medium of its own.
// Every test checks what a user would find afterwards: files, uninst.inf, registry values,
// the search path, shortcuts and the exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/machine_setup.h"
#include "platform/emulated/path_map.h"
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
    auto opened = registry->OpenKey(root, platform::Utf8ToCp1251(key));
    if (!opened) return std::nullopt;
    return registry->QueryValue(*opened, platform::Utf8ToCp1251(name));
  }
  static std::string Text(RegRoot root, const std::string& key, const std::string& name) {
    auto value = Value(root, key, name);
    return value ? platform::Cp1251ToUtf8(value->text) : "<none>";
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
        names.push_back(platform::Cp1251ToUtf8(name));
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
    return folder + "\\" + platform::Utf8ToCp1251(group_utf8);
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
};

class Uninstallation : public EndToEnd, public ::testing::WithParamInterface<UninstallCase> {};

// The registered way out: the uninstaller copy in the Windows directory starts the installed
// setup, whose plug-ins undo their work before the directory, Path, group and keys go.
TEST_P(Uninstallation, RemovesEverything) {
  const std::string path_before = SystemPath();
  ASSERT_EQ(Setup("[Wizard]\nLicenceAccepted=1\nType=full\n").status, 0);
  const std::string answers = "[Wizard]\nAction=uninstall\n";
  ProgramResult run;
  if (GetParam().through_uninstall_string) {
    run = Machine({"run", Text(RegRoot::kLocalMachine, kUninstallEntry, "UnInstallString")}, answers);
  } else {
    run = RunProgram({machine_->Host("C:\\WINDOWS\\vlmuinst.exe"), "C:\\Velmora\\uninst.idf"}, "",
                     {"VLM_ANSWERS=" + AnswersFile(answers)});
  }
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ExpectNothingInstalled(path_before);
  EXPECT_EQ(Text(RegRoot::kCurrentUser, "SOFTWARE\\VLMUNINSTALL", "SystemName"), "Velmora");
  EXPECT_NE(Log().find(" VLMREGS: HKEY_LOCAL_MACHINE\\Software\\Velmora Reports removed"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ways, Uninstallation,
                         ::testing::Values(UninstallCase{"Vlmuinst", false},
                                           UninstallCase{"UninstallString", true}),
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

// Ctrl-C while a large stored member is copied: the member is finished, nothing after it
// is extracted, and no record of the installation is made.
TEST_F(EndToEnd, CancelDuringExtraction) {
  const std::string stage = machine_->Scratch("big");
  {
    std::FILE* big = std::fopen((stage + "/big.bin").c_str(), "wb");
    ASSERT_NE(big, nullptr);
    const std::string block(1 << 20, 'v');
    for (int i = 0; i < 256; ++i) std::fwrite(block.data(), 1, block.size(), big);
    std::fclose(big);
    // Deflated: the extractor acts on a cancel when it next reads compressed input.
    WriteFileBytes(stage + "/zafter.txt", std::string(64 << 10, 'a'));
  }
  ASSERT_EQ(std::system(("cd '" + stage + "' && zip -q -0 -X '" + medium_ + "/big.zip' big.bin && zip -q -X '" +
                         medium_ + "/big.zip' zafter.txt && rm big.bin").c_str()), 0);
  // First among the archives of Office: the first progress line naming Office comes from it.
  EditIdf("Archive=office.zip", "Archive=big.zip,office.zip");
  const std::string path_before = SystemPath();

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const std::string env = "VLM_ANSWERS=" + AnswersFile("[Wizard]\nLicenceAccepted=1\nType=full\n");
  const std::string program = medium_ + "/setup.exe";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    if (chdir(medium_.c_str()) != 0) _exit(126);
    putenv(const_cast<char*>(env.c_str()));
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string seen;
  bool interrupted = false;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    seen.append(buffer, n);
    if (!interrupted && seen.find("Copy files of subsystem \"Office\" ") != std::string::npos) {
      kill(pid, SIGINT);
      interrupted = true;
    }
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(interrupted) << seen;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << seen;
  std::error_code ec;
  EXPECT_EQ(fs::file_size(machine_->Host("C:\\Velmora\\big.bin"), ec), 256u << 20)
      << "a stored member is copied to its end";
  // The next member stops at its first read of compressed input, as far as it got.
  EXPECT_LT(fs::file_size(machine_->Host("C:\\Velmora\\zafter.txt"), ec), 64u << 10);
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\office.exe")) << "no later archive";
  EXPECT_NE(Log().find(" cancel archive operation"), std::string::npos);
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\docs.exe")) << "no later archive";
  EXPECT_FALSE(Exists("C:\\Velmora\\DATA\\office.ini"));
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, kVelmoraKey));
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, kUninstallEntry));
  EXPECT_EQ(SystemPath(), path_before);
  EXPECT_EQ(Links(false), Names{});
}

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

  ProgramResult found = Setup("[Wizard]\nAction=change\nComponents=2,3,4,5,7\nSourceDirectory=" +
                              platform::Cp1251ToUtf8(other_windows) + "\n");
  ASSERT_EQ(found.status, 0) << found.out << found.err;
  EXPECT_NE(Log().find(" destination directory is " + other_windows), std::string::npos);
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\reports.exe"));
  EXPECT_EQ(UsesCount("reports.zip"), 1);
  EXPECT_EQ(Text(RegRoot::kLocalMachine, kReportsKey, "InstallDir"), kDir);
  EXPECT_EQ(Links(false), kAllMenu);
}

}  // namespace
}  // namespace vlm::testing
