// Answer files: reading, matching boxes, and the start-up helpers of the entry.
#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "setup/idf/idf_text_file.h"
#include "setup/app/setup_entry.h"
#include "setup/startup/text.h"
#include "setup/ui/answer_file.h"
#include "setup/ui/unattended/unattended_front_end.h"
#include "tests/support/temp_dir.h"

namespace vlm::testing {
namespace {

TEST(AnswerFile, LongestPrefixWinsEnglishFirstCaseIgnoredLfOrCrLf) {
  TAnswerFile file;
  file.LoadFromText(
      "[Wizard]\nType= custom \r\n[Answers]\ndirectory=No\r\nDirectory C:\\Data exists.=Yes\n"
      "Программная группа=Yes\n");
  EXPECT_EQ(file.Wizard("type"), "custom");
  EXPECT_FALSE(file.Wizard("Directory"));
  EXPECT_EQ(file.Answer("", "Directory C:\\Data exists.\r\n Continue?"), "Yes");
  EXPECT_EQ(file.Answer("", "Directory D:\\Other exists.\r\n Continue?"), "No");
  // The text is cut at its first line end before matching.
  EXPECT_FALSE(file.Answer("", "Something\r\nDirectory"));
  // The Russian text is tried when the English one has no key.
  EXPECT_EQ(file.Answer("Программная группа X уже существует", "Program group X"), "Yes");
  EXPECT_FALSE(file.Answer("Другое", "Other"));
}

TEST(AnswerFile, WordsForBoxesAndReports) {
  EXPECT_EQ(BoxButtonForWord("yes", platform::kMbYesNo), platform::kIdYes);
  EXPECT_FALSE(BoxButtonForWord("OK", platform::kMbYesNo));
  EXPECT_EQ(BoxButtonForWord("Cancel", platform::kMbOkCancel), platform::kIdCancel);
  EXPECT_EQ(ReportAnswerForWord("ContinueAll"), 1);
  EXPECT_EQ(ReportAnswerForWord("abort"), 2);
  EXPECT_FALSE(ReportAnswerForWord("Yes"));
}

class NoBoxes : public FrontEnd {
 public:
  int MessageBox(const std::string&, const std::string&, const std::string&, uint32_t flags) override {
    return (flags & 0x0F) == platform::kMbYesNo ? platform::kIdNo : platform::kIdOk;
  }
  int SameNamedFileReport(const std::string&, const std::string&) override { return 1; }
};

TEST(AnswerFile, RecordingReplaysTheSameAnswers) {
  TempDir dir;
  auto recorder = std::make_shared<TAnswerRecorder>(std::make_shared<NoBoxes>(), dir / "a.txt");
  recorder->MessageBox("", "Directory C:\\X=Y exists.\r\n Continue?", "", platform::kMbYesNo);
  recorder->MessageBox("", "Installation is completed", "", platform::kMbOk);
  recorder->SameNamedFileReport("", "Files with the same names\r\nfound");
  ASSERT_TRUE(recorder->Save({{"Type", "full"}, {"Directory", "C:\\Каталог"}}));
  TAnswerFile file;
  ASSERT_TRUE(file.Load(dir / "a.txt", nullptr));
  EXPECT_EQ(file.Wizard("Type"), "full");
  EXPECT_EQ(file.Wizard("Directory"), "C:\\Каталог");
  EXPECT_EQ(file.Answer("", "Directory C:\\X=Y exists.\r\n Continue?"), "No");
  EXPECT_EQ(file.Answer("", "Files with the same names"), "ContinueAll");
  EXPECT_FALSE(file.Answer("", "Installation is completed"));
}

// A directory or a binary file was read as an empty answer file: the run went on with every
// default instead of the choices someone meant to give.
TEST(AnswerFile, OnlyUtf8TextIsRead) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;  // none: the file is read
  } cases[] = {
      {"plain.ini", "[Wizard]\nType=custom\n", nullptr},
      {"bom.ini", "\xEF\xBB\xBF[Wizard]\nType=custom\n", nullptr},
      {"replacement.ini", "[Wizard]\nType=custom\nProgramGroup=\xEF\xBF\xBD\n", nullptr},
      // Not "nul.ini": Windows takes that name for its null device, extension or not.
      {"zero-byte.ini", std::string("[Wizard]\nType=custom\n\0", 22), "is not UTF-8 text (byte 21)"},
      {"cp1251.ini", "[Wizard]\nDirectory=C:\\\xCA\xE0\xF2\n", "is not UTF-8 text (byte 22)"},
      {"folder", "", "is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) != "folder") WriteFileBytes(dir / c.name, c.bytes);
    TAnswerFile file;
    std::string error;
    const bool read = file.Load(dir / c.name, &error);
    EXPECT_EQ(read, c.error == nullptr) << error;
    if (c.error) {
      EXPECT_EQ(error, "the answer file " + (dir / c.name) + " " + c.error);
    } else {
      EXPECT_EQ(file.Wizard("Type"), "custom");
    }
  }
}

TEST(SetupEntry, CommandLineTextJoinsWithSingleBlanks) {
  EXPECT_EQ(CommandLineText({}), "");
  EXPECT_EQ(CommandLineText({"C:\\Saved", "state\\temp.inf"}), "C:\\Saved state\\temp.inf");
  EXPECT_EQ(CommandLineText({"UNINSTALL", "now"}), "UNINSTALL now");
  // A first parameter that is blank adds no separator of its own.
  EXPECT_EQ(CommandLineText({" ", "x"}), " x");
}

TEST(SetupEntry, ReadLanguageAcceptsEnglishInAnyCaseWithBlanks) {
  struct Case {
    const char* text;
    uint8_t language;
  } cases[] = {{"[Language]\r\nLanguage= english \r\n", 1},
               {"[LANGUAGE]\r\nLanguage=ENGLISH\r\n", 1},
               {"[Language]\r\nLanguage=Russian\r\n", 0},
               {"[Params]\r\nLanguage=English\r\n", 0},
               {"", 0}};
  for (const auto& c : cases) {
    TIDFTextFile file;
    for (std::string_view rest = c.text; !rest.empty();) {
      size_t end = rest.find("\r\n");
      file.ParseLine(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    }
    EXPECT_EQ(ReadLanguage(&file), c.language) << c.text;
  }
  EXPECT_EQ(ReadLanguage(nullptr), 0);
}

}  // namespace
}  // namespace vlm::testing

namespace vlm::testing {
namespace {

// A file that answers No to a question that comes back would loop for ever: after three
// answers from the file in one state the safe answer is given.
TEST(UnattendedBoxes, AtMostThreeAnswersFromTheFileThenTheSafeOne) {
  TAnswerFile file;
  file.LoadFromText("[Answers]\nProceed=Yes\nWhich=OK\n");
  TUnattendedFrontEnd front_end(file);
  std::vector<int> buttons;
  for (int i = 0; i < 4; ++i) {
    buttons.push_back(front_end.MessageBox("", "Proceed?\r\nReally", "", platform::kMbYesNo));
  }
  EXPECT_EQ(buttons, (std::vector<int>{6, 6, 6, 7}));
  // A word the box cannot take gives the safe answer.
  EXPECT_EQ(front_end.MessageBox("", "Which one", "", platform::kMbYesNo), platform::kIdNo);
  EXPECT_EQ(front_end.SameNamedFileReport("", "Same names"), 2);
  std::string directory;
  EXPECT_EQ(front_end.ChooseDirectory(directory, "vlmrt.dll"), platform::kIdCancel);
}

// A required file that the answer file's directory lacks too brought the directory choice
// back for ever, answered each time with the same directory.
TEST(UnattendedBoxes, TheSourceDirectoryIsGivenOnceThenTheChoiceIsCancelled) {
  TAnswerFile file;
  file.LoadFromText("[Wizard]\nSourceDirectory=D:\\Medium\n");
  TUnattendedFrontEnd front_end(file);
  std::string directory = "C:\\Old";
  EXPECT_EQ(front_end.ChooseDirectory(directory, "vlmrt.dll"), platform::kIdOk);
  EXPECT_EQ(directory, "D:\\Medium");
  EXPECT_EQ(front_end.ChooseDirectory(directory, "vlmrt.dll"), platform::kIdCancel);
}

}  // namespace
}  // namespace vlm::testing
