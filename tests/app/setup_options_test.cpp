// The command line of setup: which arguments are switches, what they set, and what is a
// usage error rather than a saved-state path.
#include "setup/app/setup_options.h"

#include <gtest/gtest.h>

namespace vlm::testing {
namespace {

using Args = std::vector<std::string>;

struct Case {
  const char* name;
  Args args;
  bool posix;
  Args params;
  const char* answers;       // nullptr: not given
  const char* save_answers;  // nullptr: not given
  bool help;
  bool version;
  const char* error;  // the start of the error, "" for none
  const char* log = nullptr;  // nullptr: not given
};

class SetupOptionsTest : public ::testing::TestWithParam<Case> {};

TEST_P(SetupOptionsTest, Parses) {
  const Case& c = GetParam();
  const SetupOptions o = ParseSetupOptions(c.args, c.posix);
  EXPECT_EQ(o.params, c.params);
  EXPECT_EQ(o.answers, c.answers ? std::optional<std::string>(c.answers) : std::nullopt);
  EXPECT_EQ(o.save_answers,
            c.save_answers ? std::optional<std::string>(c.save_answers) : std::nullopt);
  EXPECT_EQ(o.help, c.help);
  EXPECT_EQ(o.version, c.version);
  EXPECT_EQ(o.log, c.log ? std::optional<std::string>(c.log) : std::nullopt);
  EXPECT_EQ(o.error.rfind(c.error, 0), 0u) << o.error;
  EXPECT_EQ(o.error.empty(), std::string(c.error).empty()) << o.error;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, SetupOptionsTest,
    ::testing::Values(
        Case{"Nothing", {}, true, {}, nullptr, nullptr, false, false, ""},
        // The definition's forms pass through as they are, for the entry to join.
        Case{"SavedStateWithBlanks", {"C:\\Saved", "state\\temp.inf"}, true,
             {"C:\\Saved", "state\\temp.inf"}, nullptr, nullptr, false, false, ""},
        Case{"HostPathIsNoSwitch", {"/tmp/vlm/temp.inf"}, true, {"/tmp/vlm/temp.inf"}, nullptr,
             nullptr, false, false, ""},
        Case{"AnswerFilesAnyCaseBesideUninstall",
             {"/ANSWERS=C:\\a b\\ответы.txt", "uninstall", "/SaveAnswers=out.txt"}, true,
             {"uninstall"}, "C:\\a b\\ответы.txt", "out.txt", false, false, ""},
        Case{"ValueKeepsItsEqualsSigns", {"/answers=a=b.txt"}, true, {}, "a=b.txt", nullptr,
             false, false, ""},
        Case{"Usage", {"/?"}, false, {}, nullptr, nullptr, true, false, ""},
        Case{"LinuxHelpAndVersion", {"--help", "--version"}, true, {}, nullptr, nullptr, true,
             true, ""},
        // Windows has no -- switches: they are unknown there, never a path.
        Case{"WindowsHasNoDashHelp", {"--help"}, false, {}, nullptr, nullptr, false, false,
             "unknown switch --help"},
        Case{"UnknownSlashSwitch", {"/quiet", "UNINSTALL"}, true, {"UNINSTALL"}, nullptr,
             nullptr, false, false, "unknown switch /quiet"},
        Case{"UnknownDashSwitch", {"-s"}, true, {}, nullptr, nullptr, false, false,
             "unknown switch -s"},
        Case{"AnswersWithoutFile", {"/answers="}, true, {}, nullptr, nullptr, false, false,
             "the switch /answers needs a file"},
        Case{"SaveAnswersWithoutValue", {"/saveanswers"}, true, {}, nullptr, nullptr, false,
             false, "the switch /saveanswers needs a file"},
        Case{"LogAnyCase", {"UNINSTALL", "/LOG=\\\\server\\logs\\pc 1.log"}, false, {"UNINSTALL"},
             nullptr, nullptr, false, false, "", "\\\\server\\logs\\pc 1.log"},
        Case{"LogWithoutFile", {"/log"}, true, {}, nullptr, nullptr, false, false,
             "the switch /log needs a file"},
        Case{"FirstErrorIsReported", {"/a", "/b"}, true, {}, nullptr, nullptr, false, false,
             "unknown switch /a"}),
    [](const auto& info) { return std::string(info.param.name); });

// A medium in "C:\Distrib\Velmora Setup 2" started unquoted: setup got "C:\Distrib\Velmora" as
// its name and "Setup 2\setup.exe" as a saved-state path, and said that it did not exist.
TEST(ProgramPieces, PiecesThatNameAnExistingFileAreTheProgram) {
  const auto exists = [](const std::string& name) {
    return name == "C:\\Distrib\\Velmora Setup 2\\setup.exe" || name == "C:\\My Dir\\setup.exe" ||
           name == "C:\\Program Files\\Velmora\\temp.inf" || name == "setup.exe";
  };
  struct Case {
    Args args;
    size_t program;
  } cases[] = {
      {{"C:\\Distrib\\Velmora", "Setup", "2\\setup.exe"}, 3},
      {{"C:\\Distrib\\Velmora", "Setup", "2\\setup.exe", "UNINSTALL"}, 3},
      // The continuation: the program, then its saved state, each in pieces.
      {{"C:\\My", "Dir\\setup.exe", "C:\\Program", "Files\\Velmora\\temp.inf"}, 2},
      {{"setup.exe", "C:\\Program", "Files\\Velmora\\temp.inf"}, 1},
      // Nothing names a file: the first piece is the program, as before.
      {{"setup", "C:\\Program", "Files\\Velmora\\temp.inf"}, 1},
      {{"C:\\Distrib\\Velmora Setup 2\\setup.exe"}, 1},
      {{"C:\\Elsewhere\\Velmora", "Setup"}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramPieces(c.args, exists), c.program) << c.args[0];
}

}  // namespace
}  // namespace vlm::testing
