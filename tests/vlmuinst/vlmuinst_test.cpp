// The uninstaller: reads uninst.idf, starts the named program with its parameter in its own
// directory, passes its exit status on, and refuses missing or broken definitions clearly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "platform/emulated/path_map.h"
#include "platform/emulated/registry_database.h"
#include "platform/registry/registry.h"
#include "setup/catalogue/pending_action.h"
#include "setup/idf/idf_text_file.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_machine.h"
#include "tools/vlmuinst/uninstaller.h"

namespace vlm {
namespace {

using testing::RunProgram;
using testing::TempMachine;

// An installed "setup" that records its arguments and working directory.
void InstallFakeSetup(const TempMachine& machine, const std::string& windows_path, int status) {
  machine.WriteFile(windows_path, "#!/bin/sh\necho \"$@\" > args.txt\npwd >> args.txt\nexit " +
                                      std::to_string(status) + "\n");
  chmod(machine.Host(windows_path).c_str(), 0755);
}

void WriteDefinition(const std::string& path, const std::string& file_name,
                     const char* param_str) {
  TIDFTextFile idf;
  TIDFSection* s = idf.AddSection("Uninstall");
  s->AddParam("FileName")->Value = file_name;
  if (param_str) s->AddParam("ParamStr")->Value = param_str;
  idf.AddSection("Directories")->AddParam("C:\\VLM");
  ASSERT_TRUE(idf.SaveToFile(path));
}

TEST(Vlmuinst, StartsTheInstalledSetupAndPassesItsStatusOn) {
  TempMachine machine;
  InstallFakeSetup(machine, "C:\\Program Files\\VLM\\EXE\\Setup.exe", 5);
  WriteDefinition("C:\\Program Files\\VLM\\uninst.idf",
                  "C:\\Program Files\\VLM\\EXE\\Setup.exe", "UNINSTALL");
  auto result = RunProgram({VLMUINST_PATH, "C:\\Program", "Files\\VLM\\uninst.idf"});
  EXPECT_EQ(result.status, 5) << result.err;
  std::string args = testing::ReadFileBytes(machine.Host("C:\\Program Files\\VLM\\EXE\\args.txt"));
  EXPECT_EQ(args, "UNINSTALL\n" + machine.Host("C:\\Program Files\\VLM\\EXE") + "\n");
}

TEST(Vlmuinst, WithoutParamStrStartsSetupWithNoParameter) {
  TempMachine machine;
  InstallFakeSetup(machine, "C:\\VLM\\EXE\\Setup.exe", 0);
  WriteDefinition("C:\\VLM\\uninst.idf", "C:\\VLM\\EXE\\Setup.exe", nullptr);
  auto result = RunProgram({VLMUINST_PATH, "C:\\VLM\\uninst.idf"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(testing::ReadFileBytes(machine.Host("C:\\VLM\\EXE\\args.txt")).substr(0, 1), "\n");
}

// The setup log, where vlmuinst writes every text it has for the user in English.
std::string SetupLog(const TempMachine& machine) {
  return testing::ReadFileBytes(machine.Host("C:\\WINDOWS\\TEMP\\vlminst.log"));
}

TEST(Vlmuinst, BadDefinitionsAreClearErrors) {
  TempMachine machine;
  machine.WriteFile("C:\\VLM\\garbage.idf", "not a definition file");
  WriteDefinition("C:\\VLM\\noprogram.idf", "", nullptr);
  // A program that is there but is no program.
  machine.WriteFile("C:\\VLM\\EXE\\Setup.exe", "not a program");
  WriteDefinition("C:\\VLM\\unstartable.idf", "C:\\VLM\\EXE\\Setup.exe", nullptr);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"C:\\VLM\\garbage.idf"}, "invalid uninstall definition"},
      {{"C:\\VLM\\noprogram.idf"}, "names no program"},
      {{"C:\\VLM\\unstartable.idf"}, "cannot start"},
      {{}, "usage: vlmuinst PATH\\uninst.idf"},
      {{"uninst.idf"}, "uninstall definition uninst.idf does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> argv{VLMUINST_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto result = RunProgram(argv);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(SetupLog(machine).find(c.message), std::string::npos) << SetupLog(machine);
    // Nobody runs it unattended here: a box, in the installation's language (Russian).
    EXPECT_NE(result.err.find("MessageBox"), std::string::npos) << result.err;
  }
}

// A text has to reach whoever runs the uninstaller: a box in the installation's language,
// or, unattended (VLM_ANSWERS, as for setup), the program's own output, never a console
// window that closes before it is read.
TEST(Vlmuinst, TheTextIsABoxInTheInstallationsLanguageOrUnattendedTheOutput) {
  TempMachine machine;
  machine.WriteFile("C:\\VLM\\EXE\\setup.idf", "IDF-CPS-text\r\n\r\n[Language]\r\nLanguage=English\r\n");
  machine.WriteFile("C:\\VLM\\garbage.idf", "not a definition file");
  auto shown = RunProgram({VLMUINST_PATH, "C:\\VLM\\garbage.idf"});
  EXPECT_NE(shown.err.find("MessageBox"), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find("invalid uninstall definition C:\\VLM\\garbage.idf"), std::string::npos);
  auto unattended =
      RunProgram({VLMUINST_PATH, "C:\\VLM\\garbage.idf"}, "", {"VLM_ANSWERS=/dev/null"});
  EXPECT_EQ(unattended.status, 2);
  EXPECT_EQ(unattended.err.find("MessageBox"), std::string::npos) << unattended.err;
  EXPECT_EQ(unattended.err, "vlmuinst: invalid uninstall definition C:\\VLM\\garbage.idf\n");
}

// The uninstall string failed for good once an interrupted uninstallation had deleted
// uninst.idf or the setup copy ("does not exist", status 2, the entry listed for ever); or
// it said the uninstallation was finished and left the entry.
TEST(Vlmuinst, ARemovalWithoutTheSetupCopyIsFinishedByTheUninstaller) {
  struct Case {
    const char* name;
    std::optional<TPendingKind> mark;
    const char* mark_path;
    const char* records_path;  // \Software\Velmora "Path"; null: no records
    bool definition;           // uninst.idf still there (naming a setup copy that is gone)
    bool user_file;            // a file of the user's in DATA\backup
    const char* message;       // part of what the log says
    bool directory_left;
    bool other_mark_left;      // the mark of another directory stays
    bool installed_files = true;  // base.dll and the uninst.inf that lists it
  } cases[] = {
      {"LastFilesOnly", TPendingKind::kUninstall, "C:\\VLM", nullptr, false, false,
       "the interrupted uninstallation of Velmora test in C:\\VLM is finished", false, false},
      {"DefinitionWithoutSetup", TPendingKind::kUninstall, "c:\\vlm\\", nullptr, true, false,
       "is finished", false, false},
      // A registry that lost its last changes at a power loss: the records are back.
      {"RecordsBackAfterAPowerLoss", TPendingKind::kUninstall, "C:\\VLM", "C:\\VLM\\", false,
       false, "the interrupted uninstallation of Velmora test in C:\\VLM is finished", false, false},
      {"InterruptedInstallation", TPendingKind::kInstall, "C:\\VLM", "C:\\VLM", false, true,
       "the interrupted installation of Velmora test in C:\\VLM is removed", false, false},
      {"RecordedWithoutMark", std::nullopt, "", "C:\\VLM", false, false,
       "the uninstallation of the system in C:\\VLM is finished", false, false},
      {"UsersFilesStay", TPendingKind::kUninstall, "C:\\VLM", nullptr, false, true,
       "C:\\VLM holds files of its own and stays", true, false},
      // Nothing recorded of this directory: removed already, only the entry is left.
      {"AlreadyGone", std::nullopt, "", nullptr, false, false,
       "the system in C:\\VLM was removed already: its uninstall entry is removed", false, false,
       false},
      {"AnotherDirectorysMarkAndRecords", TPendingKind::kUninstall, "C:\\Other", "D:\\Other",
       false, false, "was removed already", false, true, false},
  };
  constexpr char kEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora test";
  constexpr char kEnvironment[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempMachine machine;
    machine.WriteFile("C:\\VLM\\EXE\\setup.idf", "the copy's definition");
    if (c.installed_files) {
      machine.WriteFile("C:\\VLM\\SYSTEM\\base.dll", "library");
      machine.WriteFile("C:\\VLM\\uninst.inf", "IDF-CPS-text\r\n\r\n[base.zip]\r\nUsesCount=1\r\n"
                                              "C:\\VLM\\SYSTEM\\base.dll=\r\n");
    }
    if (c.user_file) machine.WriteFile("C:\\VLM\\DATA\\backup\\b.bak", "the user's");
    if (c.definition) WriteDefinition("C:\\VLM\\uninst.idf", "C:\\VLM\\EXE\\Setup.exe", nullptr);
    if (c.mark) {
      ASSERT_TRUE(WritePendingAction({*c.mark, c.mark_path, "Velmora", "Velmora test"}));
    }
    std::string path_before;
    {
      platform::RegistryDatabase registry(platform::MachineRegistryFile());
      if (c.records_path) {
        auto key = registry.CreateKey(platform::RegRoot::kLocalMachine, "Software\\Velmora");
        registry.SetValue(key, "Path", platform::RegValue::Sz(c.records_path));
        registry.SetValue(registry.CreateKey(key, "SubSystems"), "Base", platform::RegValue::Sz("Installed"));
      }
      auto entry = registry.CreateKey(platform::RegRoot::kLocalMachine, kEntry);
      registry.SetValue(entry, "UnInstallString",
                        platform::RegValue::Sz("C:\\WINDOWS\\vlmuinst.exe C:\\VLM\\uninst.idf"));
      auto environment = registry.OpenKey(platform::RegRoot::kLocalMachine, kEnvironment);
      path_before = registry.QueryValue(*environment, "Path")->text;
      registry.SetValue(*environment, "Path",
                        platform::RegValue::ExpandSz("C:\\VLM\\USER;C:\\VLM\\SYSTEM;" + path_before));
    }
    auto result = RunProgram({VLMUINST_PATH, "C:\\VLM\\uninst.idf"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(SetupLog(machine).find(c.message), std::string::npos) << SetupLog(machine);
    EXPECT_EQ(std::filesystem::exists(machine.Host("C:\\VLM")), c.directory_left);
    EXPECT_FALSE(std::filesystem::exists(machine.Host("C:\\VLM\\SYSTEM\\base.dll")));
    if (c.user_file && c.mark != TPendingKind::kInstall) {
      EXPECT_TRUE(std::filesystem::exists(machine.Host("C:\\VLM\\DATA\\backup\\b.bak")));
    }
    EXPECT_EQ(ReadPendingAction().has_value(), c.other_mark_left);
    platform::RegistryDatabase registry(platform::MachineRegistryFile());
    EXPECT_FALSE(registry.KeyExists(platform::RegRoot::kLocalMachine, kEntry));
    const bool other_records = c.records_path && std::string(c.records_path) == "D:\\Other";
    EXPECT_EQ(registry.KeyExists(platform::RegRoot::kLocalMachine, "Software\\Velmora"), other_records);
    auto environment = registry.OpenKey(platform::RegRoot::kLocalMachine, kEnvironment);
    EXPECT_EQ(registry.QueryValue(*environment, "Path")->text, path_before);
  }
}

// Windows keeps a running program's file, and setup keeps the uninstall entry that started
// it and the mark of its uninstallation: once the setup copy has completed the
// uninstallation and ended, vlmuinst removes them, and nothing when the uninstallation is
// not complete, another action is in progress there, or the entry is not this one's.
TEST(Vlmuinst, WhatTheRunningSetupKeptIsRemovedAfterACompletedUninstallation) {
  struct Case {
    const char* name;
    int status;
    bool deletes_definition;  // the run got as far as uninst.idf
    bool records;             // \Software\Velmora still there
    std::optional<TPendingKind> pending;  // the mark of an action of that directory
    const char* entry_command;  // the uninstall entry's UnInstallString
    bool files_removed;
    bool entry_removed;
  } cases[] = {
      {"Completed", 0, true, false, std::nullopt, "C:\\WINDOWS\\vlmuinst.exe c:\\vlm\\UNINST.IDF", true, true},
      {"CompletedWithTheCopysMark", 0, true, false, TPendingKind::kUninstall,
       "C:\\WINDOWS\\vlmuinst.exe C:\\VLM\\uninst.idf", true, true},
      {"Failed", 1, true, false, std::nullopt, "C:\\WINDOWS\\vlmuinst.exe C:\\VLM\\uninst.idf", false, false},
      {"DefinitionLeft", 0, false, false, std::nullopt, "C:\\WINDOWS\\vlmuinst.exe C:\\VLM\\uninst.idf", false, false},
      {"RecordsLeft", 0, true, true, std::nullopt, "C:\\WINDOWS\\vlmuinst.exe C:\\VLM\\uninst.idf", false, false},
      {"AnotherActionMarked", 0, true, false, TPendingKind::kInstall,
       "C:\\WINDOWS\\vlmuinst.exe C:\\VLM\\uninst.idf", false, false},
      {"AnotherInstallationsEntry", 0, true, false, std::nullopt, "C:\\WINDOWS\\vlmuinst.exe D:\\VLM\\uninst.idf", true, false},
  };
  constexpr char kEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora test";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempMachine machine;
    machine.WriteFile("C:\\VLM\\EXE\\setup.exe",
                      std::string("#!/bin/sh\n") + (c.deletes_definition ? "rm ../uninst.idf\n" : "") +
                          "exit " + std::to_string(c.status) + "\n");
    chmod(machine.Host("C:\\VLM\\EXE\\setup.exe").c_str(), 0755);
    machine.WriteFile("C:\\VLM\\EXE\\setup.idf", "definition");
    WriteDefinition("C:\\VLM\\uninst.idf", "C:\\VLM\\EXE\\setup.exe", "UNINSTALL");
    {
      platform::RegistryDatabase registry(platform::MachineRegistryFile());
      if (c.records) registry.CreateKey(platform::RegRoot::kLocalMachine, "Software\\Velmora");
      registry.SetValue(registry.CreateKey(platform::RegRoot::kLocalMachine, kEntry),
                        "UnInstallString", platform::RegValue::Sz(c.entry_command));
      registry.SetValue(registry.CreateKey(platform::RegRoot::kCurrentUser, "SOFTWARE\\VLMUNINSTALL"),
                        "SystemName", platform::RegValue::Sz("Velmora test"));
    }
    if (c.pending) {
      ASSERT_TRUE(WritePendingAction({*c.pending, "C:\\VLM", "Velmora", "Velmora test", true}));
    }
    auto result = RunProgram({VLMUINST_PATH, "C:\\VLM\\uninst.idf"});
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    EXPECT_EQ(std::filesystem::exists(machine.Host("C:\\VLM")), !c.files_removed);
    EXPECT_EQ(std::filesystem::exists(machine.Host("C:\\VLM\\EXE\\setup.exe")), !c.files_removed);
    platform::RegistryDatabase registry(platform::MachineRegistryFile());
    EXPECT_EQ(registry.KeyExists(platform::RegRoot::kLocalMachine, kEntry), !c.entry_removed);
    EXPECT_EQ(ReadPendingAction().has_value(), c.pending && !c.files_removed);
  }
}

}  // namespace
}  // namespace vlm
