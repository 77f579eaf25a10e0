// Reading the menu file and choosing what an entry runs.
#include <gtest/gtest.h>

#include "install/run_list.h"
#include "platform/last_error.h"

namespace vlm::launcher {
namespace {

TEST(RunList, ParsesEntriesAndCaption) {
  TRunList list;
  list.ParseText(
      "formcaption = First\r\n"
      "\r\n"
      "  Install = setup.exe /q \r\n"
      "Quit=%exit%\n"
      "NoValue\r"
      "Absolute=C:\\other\\prog.exe\r\n"
      "FORMCAPTION=Velmora\r\n",
      "Z:\\media\\cd\\");
  EXPECT_EQ(list.FormCaption, "Velmora") << "a later caption line wins";
  ASSERT_EQ(list.Items.size(), 4u);
  struct Expected {
    const char* button;
    const char* command;
  } expected[] = {
      {"Install", "\"Z:\\media\\cd\\setup.exe\" /q"},
      {"Quit", "%EXIT%"},
      {"NoValue", "\"Z:\\media\\cd\\\""},
      // always below the current directory
      {"Absolute", "\"Z:\\media\\cd\\C:\\other\\prog.exe\""},
  };
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list.Items[i].ButtonText, expected[i].button);
    EXPECT_EQ(list.Items[i].CommandLine, expected[i].command);
  }
}

TEST(RunList, DriveRootGivesOneBackslash) {
  TRunList list;
  list.ParseText("Go=setup.exe", "D:\\");
  EXPECT_EQ(list.Items.at(0).CommandLine, "\"D:\\setup.exe\"");
}

// A medium in "Velmora Setup 2" started "C:\Distrib\Velmora" and gave setup the rest as a
// saved-state path: the program part is quoted, whether or not the value quotes it, and
// the arguments stay as written.
TEST(RunList, TheProgramPartIsQuoted) {
  struct Case {
    const char* value;
    const char* command;
  } cases[] = {
      {"setup.exe", "\"C:\\Distrib\\Velmora Setup 2\\setup.exe\""},
      {"setup.exe /answers=\"a b.txt\" X", "\"C:\\Distrib\\Velmora Setup 2\\setup.exe\" /answers=\"a b.txt\" X"},
      {"\"My Tool.exe\" /x", "\"C:\\Distrib\\Velmora Setup 2\\My Tool.exe\" /x"},
      {"bin\\setup.exe\tX", "\"C:\\Distrib\\Velmora Setup 2\\bin\\setup.exe\"\tX"},
  };
  for (const Case& c : cases) {
    TRunList list;
    list.ParseText(std::string("Go=") + c.value, "C:\\Distrib\\Velmora Setup 2\\");
    EXPECT_EQ(list.Items.at(0).CommandLine, c.command) << c.value;
  }
}

TEST(RunList, FindCommandTakesTheLastMatchIgnoringCaseAndBlanks) {
  TRunList list;
  list.ParseText("Setup=a.exe\r\nsetup=b.exe\r\nOther=c.exe", "C:\\m");
  EXPECT_EQ(list.FindCommand("  SETUP "), "\"C:\\m\\b.exe\"");
  EXPECT_EQ(list.FindCommand("missing"), "");
}

TEST(RunList, RunItemStartsExitsOrFails) {
  TRunList list;
  list.ParseText("Setup=bin\\setup.exe /answers=D:\\a\\b.txt\r\nLeave=%EXIT%", "C:\\m");
  std::string started, dir;
  auto starter = [&](const std::string& cmd, const std::string& wd) {
    started = cmd;
    dir = wd;
    return true;
  };
  bool exit = false;
  EXPECT_TRUE(list.RunItem("Setup", starter, &exit));
  EXPECT_EQ(started, "\"C:\\m\\bin\\setup.exe\" /answers=D:\\a\\b.txt");
  EXPECT_EQ(dir, "C:\\m\\bin\\") << "the program's folder, not one its arguments name";
  EXPECT_FALSE(exit);
  started.clear();
  EXPECT_TRUE(list.RunItem("leave", starter, &exit));
  EXPECT_TRUE(exit);
  EXPECT_EQ(started, "") << "an exit entry starts nothing";
  EXPECT_FALSE(list.RunItem("nothing", starter, nullptr));
  bool declined = true;
  EXPECT_FALSE(list.RunItem("Setup", [](auto&, auto&) { return false; }, nullptr, {}, &declined));
  EXPECT_FALSE(declined);
  // The user refused the consent prompt of a program that runs as administrator.
  auto refused = [](auto&, auto&) {
    platform::SetLastError(platform::ErrorCode::kCancelled);
    return false;
  };
  EXPECT_FALSE(list.RunItem("Setup", refused, nullptr, {}, &declined));
  EXPECT_TRUE(declined);
  EXPECT_FALSE(list.RunItem("Setup", [](auto&, auto&) { return false; }, nullptr, {}, &declined));
  EXPECT_FALSE(declined) << "a refusal before is not this start's";
  std::string error;
  EXPECT_FALSE(list.RunItem(
      "Setup", [](auto&, auto&) -> bool { throw std::runtime_error("boom"); }, nullptr,
      [&](const std::string& e) { error = e; }));
  EXPECT_EQ(error, "Exceptionboom");
}

TEST(RunList, WorkingDirectoryIsUpToTheLastBackslashOrColon) {
  EXPECT_EQ(WorkingDirectoryOf("C:\\a\\b\\setup.exe /x"), "C:\\a\\b\\");
  EXPECT_EQ(WorkingDirectoryOf("D:setup.exe"), "D:");
  EXPECT_EQ(WorkingDirectoryOf("setup.exe"), "");
}

TEST(RunList, ShortensWideCaptionsAndTheirEntries) {
  TextWidth width = [](const std::string& t) { return static_cast<int>(t.size()) * 10; };
  EXPECT_EQ(ShortenCaption("short", width, 100), "short");
  // 20 characters are 200 px; cut while wider than 90, then "..." is added.
  EXPECT_EQ(ShortenCaption(std::string(20, 'x'), width, 100), std::string(9, 'x') + "...");
  TRunList list;
  list.ParseText(std::string(20, 'a') + "=one.exe\r\n" + std::string(25, 'a') + "=two.exe", "C:");
  list.FitCaptions(width, 100);
  EXPECT_EQ(list.Items[0].ButtonText, list.Items[1].ButtonText);
  // Captions cut to the same text both run the later entry.
  EXPECT_EQ(list.FindCommand(list.Items[0].ButtonText), "\"C:\\two.exe\"");
}

// Captions are UTF-8: a cut takes whole letters, never half of one.
TEST(RunList, ShortensByWholeLetters) {
  TextWidth letters = [](const std::string& t) {
    int n = 0;
    for (unsigned char c : t) n += (c & 0xC0) != 0x80;
    return n * 10;
  };
  EXPECT_EQ(ShortenCaption("Установка Łódź", letters, 100), "Установка...");
  EXPECT_EQ(ShortenCaption("Ελληνικά εγκατάσταση", letters, 60), "Ελλην...");
}

}  // namespace
}  // namespace vlm::launcher
