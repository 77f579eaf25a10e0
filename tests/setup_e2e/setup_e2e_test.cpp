// setup end to end: the built program in a temporary machine, run from answer files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/registry/registry.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_machine.h"

namespace vlm::testing {
namespace {

namespace fs = std::filesystem;

// Runs the built setup program against a temporary machine and judges it by exit status, output,
// log, installed files and registry values. The fixture lays out a medium with this definition and
// two archives, the tests supply the answers, and the helpers read back what a run left behind.
// gtest builds a new fixture for each test, so tests do not share a machine, while the runs inside
// one test build on each other in order. In these cases status 1 means a choice was refused or not
// offered, and 2 a bad command line, an unusable input file or no front end. Answers name
// subsystems by the numbers given here: 1 is Base, 2 is Tools.
constexpr char kIdf[] =
    "IDF-CPS-text\r\n\r\n[Params]\r\nSystem name=Velmora test\r\n[Language]\r\nLanguage=English\r\n"
    "[SubSystems]\r\nBase=1\r\nTools=2\r\n"
    "[Base]\r\nParent=0\r\nArchive=base.zip\r\nShort name=Base\r\nFull name=The base\r\n"
    "[Tools]\r\nParent=0\r\nArchive=tools.zip\r\nShort name=Tools\r\nFull name=The tools\r\n";

// Base fixture, also inherited by the two parameterised suites, so their cases get the same
// prepared medium before the body runs.
class SetupEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    medium = machine.Scratch("medium");
    // Zipping from inside b and t keeps those directory names out of the archives: b/lib/l.txt is
    // stored as lib/l.txt and so installs as C:\Vlm\lib\l.txt. The source trees are then removed,
    // leaving just the archives on the medium.
    const std::string make =
        "cd '" + medium + "' && mkdir -p b/lib t && echo base > b/base.txt && echo lib > b/lib/l.txt"
        " && echo tool > t/tool.txt && (cd b && zip -qr ../base.zip .) && (cd t && zip -qr ../tools.zip .)"
        " && rm -r b t";
    // The host needs a shell and the zip tool. A fatal failure here makes gtest skip the test
    // body, which would otherwise fail for want of archives.
    ASSERT_EQ(std::system(make.c_str()), 0);
    WriteFileBytes(medium + "/setup.idf", kIdf);
    // A medium carries the programs an installation copies for its uninstall entry; without
    // them the installation could not be removed the registered way, and would not be done.
    WriteFileBytes(medium + "/setup.exe", "setup program");
    WriteFileBytes(medium + "/vlmuinst.exe", "uninstaller");
  }

  // Runs setup in the medium's directory with the given answers, passed through VLM_ANSWERS, and
  // with args after the program path. The answer file is written before the start because the
  // program reads it by path.
  ProgramResult Setup(const std::string& answers, const std::vector<std::string>& args = {}) {
    std::string file = machine.Scratch("answers") + "/answers.txt";
    WriteFileBytes(file, answers);
    std::vector<std::string> argv{SETUP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, medium, {"VLM_ANSWERS=" + file});
  }

  std::string Log() { return ReadFileBytes(machine.Host("C:\\WINDOWS\\TEMP\\vlminst.log")); }
  bool Exists(const std::string& windows) { return fs::exists(machine.Host(windows)); }
  // Value names under the SubSystems key, read through a registry opened anew on each call so that
  // it reflects the run just ended. A key that does not open gives an empty list, so callers
  // cannot tell a missing key from one without values.
  std::vector<std::string> Installed() {
    auto registry = platform::OpenMachineRegistry();
    auto key = registry->OpenKey(platform::RegRoot::kLocalMachine, "Software\\Velmora\\SubSystems");
    return key ? registry->EnumValueNames(*key) : std::vector<std::string>{};
  }

  // Declared before medium and used by SetUp to create it; the helpers resolve Windows paths to
  // host paths through it.
  TempMachine machine;
  std::string medium;
};

TEST_F(SetupEndToEnd, InstallChangeAndUninstall) {
  ProgramResult install = Setup("[Wizard]\nType=full\nDirectory=C:\\Vlm\n");
  // Fatal, because the change and the uninstallation below need this installation in place.
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  EXPECT_NE(install.out.find("Installation is completed"), std::string::npos);
  EXPECT_TRUE(Exists("C:\\Vlm\\base.txt"));
  EXPECT_TRUE(Exists("C:\\Vlm\\lib\\l.txt"));
  EXPECT_TRUE(Exists("C:\\Vlm\\tool.txt"));
  EXPECT_EQ(Installed(), (std::vector<std::string>{"Base", "Tools"}));
  std::string log = Log();
  for (const char* line : {" Velmora test was not installed", " the type of installation - full",
                           " level of installation by default", " program group is Velmora",
                           " creation if install thread", " close application",
                           " Installation is completed", " closing if dialog window of installation"}) {
    // The "]:" that ends the time stamp and the closing CR LF pin the text to a whole log line, so
    // a longer line that merely contains it does not match.
    EXPECT_NE(log.find(std::string("]:") + line + "\r\n"), std::string::npos) << line;
  }

  // The change keeps Base and removes Tools; the installed directory comes from the registry.
  ProgramResult change = Setup("[Wizard]\nAction=change\nComponents=1\n");
  ASSERT_EQ(change.status, 0) << change.out << change.err;
  EXPECT_NE(change.out.find("Add/Delete subsystems is completed"), std::string::npos);
  EXPECT_TRUE(Exists("C:\\Vlm\\base.txt"));
  EXPECT_FALSE(Exists("C:\\Vlm\\tool.txt"));
  // Components gives the set wanted after the change, not the difference: with 1 listed, subsystem
  // 2 is dropped from both the disk and the registry.
  EXPECT_EQ(Installed(), std::vector<std::string>{"Base"});

  // Uninstallation is asked for twice, by the command line word and by the Action answer. The word
  // is in lower case, yet the log line checked below has it in capitals.
  ProgramResult uninstall = Setup("[Wizard]\nAction=uninstall\n", {"uninstall"});
  ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
  EXPECT_FALSE(Exists("C:\\Vlm\\base.txt"));
  EXPECT_TRUE(Installed().empty());
  EXPECT_NE(Log().find(" process is UNINSTALL\r\n"), std::string::npos);
}

TEST_F(SetupEndToEnd, ExistingDirectoryAnsweredFromTheFileOrRefused) {
  // This file makes the target directory exist beforehand, which is what raises the question about
  // it.
  machine.WriteFile("C:\\Vlm\\old.txt", "old");
  ProgramResult refused = Setup("[Wizard]\nDirectory=C:\\Vlm\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("step 3 (pgTypeInst)"), std::string::npos) << refused.err;
  // With no [Answers] section the question falls back to No, and the run stops at the page that
  // asked, before anything is copied.
  EXPECT_NE(Log().find(" unattended answer No (default): Directory C:\\Vlm exists."), std::string::npos);
  EXPECT_FALSE(Exists("C:\\Vlm\\base.txt"));

  // Same directory again, still there after the refused run. The key Directory matches the start
  // of the logged question "Directory C:\Vlm exists."; these answers use CR LF where others use
  // LF, and both must be read.
  ProgramResult accepted = Setup(
      "[Wizard]\r\nDirectory=C:\\Vlm\r\n[Answers]\r\nDirectory=Yes\r\nThe data in=Yes\r\n");
  EXPECT_EQ(accepted.status, 0) << accepted.out << accepted.err;
  EXPECT_TRUE(Exists("C:\\Vlm\\base.txt"));
}

TEST_F(SetupEndToEnd, ChoicesTheWizardDoesNotOfferEndWithStatus1) {
  // A licence text on the medium brings in the licence page, so a run whose answers do not accept
  // it stops at step 2.
  WriteFileBytes(medium + "/licence.txt", "Terms\r\n");
  ProgramResult no_licence = Setup("[Wizard]\nType=full\n");
  EXPECT_EQ(no_licence.status, 1);
  EXPECT_NE(no_licence.err.find("step 2 (pgLicense)"), std::string::npos) << no_licence.err;
  // The licence is accepted here so that the run gets past that page and fails for the other
  // reason: nothing is installed yet, so there is nothing to change.
  ProgramResult change = Setup("[Wizard]\nAction=change\nLicenceAccepted=1\n");
  EXPECT_EQ(change.status, 1);
  EXPECT_NE(change.err.find("Action change is not offered"), std::string::npos) << change.err;
}

TEST_F(SetupEndToEnd, RecordedRunReplays) {
  const std::string saved = machine.Scratch("answers") + "/saved.txt";
  std::string file = machine.Scratch("answers") + "/answers.txt";
  WriteFileBytes(file, "[Wizard]\nType=custom\nComponents=2\nDirectory=C:\\Rec\nDefaultParameters=0\n");
  ProgramResult first = RunProgram({SETUP_PATH}, medium,
                                   {"VLM_ANSWERS=" + file, "VLM_SAVEANSWERS=" + saved});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  const std::string recorded = ReadFileBytes(saved);
  // The recording ends its lines with CR LF although the input used LF. Including the line end
  // also keeps a longer list such as "Components=21" from matching.
  EXPECT_NE(recorded.find("Components=2\r\n"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("Type=custom\r\n"), std::string::npos) << recorded;
  EXPECT_TRUE(Exists("C:\\Rec\\tool.txt"));
  EXPECT_FALSE(Exists("C:\\Rec\\base.txt"));
}

// One way of starting setup: the arguments, the definition file on the medium, and the status and
// log line expected. log_line starts with the blank that follows the time stamp and has no line
// end.
struct EntryCase {
  const char* name;
  std::vector<std::string> args;
  const char* idf;  // nullptr: no setup.idf
  int status;
  const char* log_line;
};

class SetupEntryModes : public SetupEndToEnd, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(SetupEntryModes, StatusAndLog) {
  const EntryCase& c = GetParam();
  // SetUp has already written a valid definition, so it must go first; otherwise the nullptr case
  // would run with that one.
  fs::remove(medium + "/setup.idf");
  if (c.idf) WriteFileBytes(medium + "/setup.idf", c.idf);
  ProgramResult result = Setup("[Wizard]\n", c.args);
  EXPECT_EQ(result.status, c.status) << result.out << result.err;
  const std::string log = Log();
  EXPECT_NE(log.find(std::string("]:") + c.log_line + "\r\n"), std::string::npos) << log;
}

// Arguments are joined with one blank before they are interpreted: "UNINSTALL" and "now" become a
// path "UNINSTALL now", which does not exist, rather than an uninstallation. UNINSTALL alone is
// recognised in any case used here and ends with 0 even when nothing is installed. The case names
// become part of the test names, so they must be unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Modes, SetupEntryModes,
    ::testing::Values(
        EntryCase{"Missing", {}, nullptr, 2, " setup.idf does not exist"},
        EntryCase{"Invalid", {}, "not a definition file\r\n", 2, " Invalid file format setup.idf"},
        EntryCase{"UninstallLowerCase", {"uninstall"}, kIdf, 0, " Velmora test was not installed"},
        EntryCase{"UninstallAndAWord", {"UNINSTALL", "now"}, kIdf, 2, " UNINSTALL now does not exist"},
        EntryCase{"PathWithBlanks", {"C:\\Saved", "state\\temp.inf"}, kIdf, 2,
                  " command line parameter : C:\\Saved state\\temp.inf"},
        // A host path starts with "/" like a switch and is still a saved state's path.
        EntryCase{"HostPathIsNoSwitch", {"/nonexistent/temp.inf"}, kIdf, 2,
                  " command line parameter : /nonexistent/temp.inf"}),
    [](const auto& info) { return std::string(info.param.name); });

// The answer files named by switches, at Cyrillic paths relative to a medium in a Cyrillic
// directory; the switch wins over the environment variable.
TEST_F(SetupEndToEnd, AnswerFilesBySwitchAtCyrillicPaths) {
  const std::string moved = machine.Scratch("дистрибутив") + "/носитель";
  // The member medium still holds the old path after this, so the run is started with moved
  // directly instead of through Setup().
  fs::rename(medium, moved);
  WriteFileBytes(moved + "/ответы.txt", "[Wizard]\nType=custom\nComponents=2\nDirectory=C:\\Vlm\n");
  // The variable points to a file that was never written, so the Tools-only result below can come
  // only from the file named by the switch.
  ProgramResult run = RunProgram(
      {SETUP_PATH, "/answers=ответы.txt", "/saveanswers=записано.txt"}, moved,
      {"VLM_ANSWERS=" + machine.Scratch("nothing") + "/missing.txt"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Exists("C:\\Vlm\\tool.txt"));
  EXPECT_FALSE(Exists("C:\\Vlm\\base.txt"));
  EXPECT_EQ(Installed(), std::vector<std::string>{"Tools"});
  // The relative name given to /saveanswers is resolved against the medium's directory, where the
  // run was started.
  const std::string recorded = ReadFileBytes(moved + "/записано.txt");
  EXPECT_NE(recorded.find("Components=2\r\n"), std::string::npos) << recorded;
}

// A command line that ends the program early, with the status and the text to look for in each
// output stream.
struct SwitchCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* out;  // expected in standard output
  const char* err;  // expected in standard error
};

class SetupSwitches : public SetupEndToEnd, public ::testing::WithParamInterface<SwitchCase> {};

// The usage, the version and every usage error end the program before a run starts: no log,
// no front end, whatever the command line holds besides.
TEST_P(SetupSwitches, EndBeforeTheRun) {
  const SwitchCase& c = GetParam();
  ProgramResult result = RunProgram(
      [&] {
        std::vector<std::string> argv{SETUP_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        return argv;
      }(),
      medium, {"VLM_ANSWERS="});
  EXPECT_EQ(result.status, c.status) << result.out << result.err;
  EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
  EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
  // A usage error must be exactly one line, counted by its newline; the usage and version cases
  // end with 0 and are exempt.
  if (c.status != 0) {
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "one line on stderr";
  }
  // The machine is new and SetUp writes no log, so a file here could come only from a run that had
  // started.
  EXPECT_FALSE(Exists("C:\\WINDOWS\\TEMP\\vlminst.log"));
}

// In UnknownSwitch a valid UNINSTALL follows the bad switch, and the expected status 2 shows that
// the switch error wins.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, SetupSwitches,
    ::testing::Values(
        SwitchCase{"Usage", {"/?"}, 0, "/answers=FILE", ""},
        SwitchCase{"HelpListsTheExitStatuses", {"--help"}, 0, "2  bad command line", ""},
        SwitchCase{"Version", {"--version"}, 0, "Velmora setup ", ""},
        SwitchCase{"UnknownSwitch", {"/quiet", "UNINSTALL"}, 2, "", "setup: unknown switch /quiet"},
        SwitchCase{"SwitchWithoutFile", {"/answers="}, 2, "", "/answers needs a file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupEndToEnd, MissingFileLogStartsWithTwoStampOnlyLines) {
  fs::remove(medium + "/setup.idf");
  Setup("[Wizard]\n");
  const std::string log = Log();
  // Two stamp-only lines take 2 * 29 = 58 bytes, so 60 means that a third line has begun. The
  // check is fatal because substr throws when its start lies past the end.
  ASSERT_GE(log.size(), 60u);
  // "[DD.MM.YYYY HH:MM:SS.ffff]:" is 27 characters, then CR LF.
  EXPECT_EQ(log.substr(26, 3), ":\r\n") << log;
  // The second line starts at 29, so its colon is at 29 + 26 = 55.
  EXPECT_EQ(log.substr(29 + 26, 3), ":\r\n") << log;
}

TEST_F(SetupEndToEnd, WithoutAnswersAndWithoutAGuiNoFrontEndStarts) {
  ProgramResult result = RunProgram({SETUP_PATH}, medium, {"VLM_ANSWERS="});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("no front end can start"), std::string::npos);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
}

// An answer file that is a directory or no text was read as an empty one, and the run went
// on with every default instead of the choices someone meant to give.
TEST_F(SetupEndToEnd, AnAnswerFileThatIsNoTextEndsWithStatus2) {
  const std::string directory = machine.Scratch("answers-directory");
  const std::string binary = machine.Scratch("answers") + "/binary.txt";
  // The length is explicit because the text holds a NUL: 19 bytes of valid answers, then the bytes
  // 0 and 1, make 21. Built from the plain literal, the string would stop at the NUL and be a good
  // answer file.
  WriteFileBytes(binary, std::string("[Wizard]\nType=full\n\0\x01", 21));
  for (const std::string& file : {directory, binary}) {
    SCOPED_TRACE(file);
    ProgramResult result = RunProgram({SETUP_PATH}, medium, {"VLM_ANSWERS=" + file});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find("the answer file " + file), std::string::npos) << result.err;
    // Had the readable part of the binary file been used, Type=full would have installed both
    // subsystems.
    EXPECT_TRUE(Installed().empty());
  }
}

}  // namespace
}  // namespace vlm::testing
