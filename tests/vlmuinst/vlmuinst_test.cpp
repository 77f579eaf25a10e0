// The uninstaller: reads uninst.idf, starts the named program with its parameter in its own
// directory, passes its exit status on, and refuses missing or broken definitions clearly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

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

TEST(Vlmuinst, BadDefinitionsAreClearErrors) {
  TempMachine machine;
  machine.WriteFile("C:\\VLM\\garbage.idf", "not a definition file");
  WriteDefinition("C:\\VLM\\noprogram.idf", "", nullptr);
  WriteDefinition("C:\\VLM\\missing-program.idf", "C:\\VLM\\EXE\\Setup.exe", nullptr);
  struct Case {
    const char* path;
    const char* message;
  } cases[] = {
      {"C:\\VLM\\none.idf", "does not exist"},
      {"C:\\VLM\\garbage.idf", "invalid uninstall definition"},
      {"C:\\VLM\\noprogram.idf", "names no program"},
      {"C:\\VLM\\missing-program.idf", "cannot start"},
  };
  for (const auto& c : cases) {
    auto result = RunProgram({VLMUINST_PATH, c.path});
    EXPECT_EQ(result.status, 2) << c.path;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.path << ": " << result.err;
  }
  EXPECT_EQ(RunProgram({VLMUINST_PATH}).status, 2);
}

// An uninstallation interrupted after its records were gone left no uninst.idf (or no
// setup copy) behind, and the uninstall string failed for good with "does not exist".
TEST(Vlmuinst, InterruptedUninstallationIsFinishedOrExplained) {
  struct Case {
    const char* name;
    TPendingKind action;
    const char* mark_path;
    bool records;       // \Software\Velmora still there
    bool definition;    // uninst.idf still there (naming a setup copy that is gone)
    int status;
    const char* message;  // part of what vlmuinst prints
    bool directory_left;
  } cases[] = {
      {"LastFilesOnly", TPendingKind::kUninstall, "C:\\VLM", false, false, 0,
       "interrupted uninstallation of Velmora test in C:\\VLM is finished", false},
      {"DefinitionWithoutSetup", TPendingKind::kUninstall, "c:\\vlm\\", false, true, 0,
       "is finished", false},
      {"RecordsStillThere", TPendingKind::kUninstall, "C:\\VLM", true, false, 2,
       "with the parameter UNINSTALL to finish it", true},
      {"InterruptedInstallation", TPendingKind::kInstall, "C:\\VLM", true, false, 2,
       "installation of Velmora test into C:\\VLM was interrupted", true},
      {"AnotherDirectory", TPendingKind::kUninstall, "C:\\Other", false, false, 2,
       "does not exist", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempMachine machine;
    machine.WriteFile("C:\\VLM\\EXE\\setup.idf", "definition");
    if (c.definition) WriteDefinition("C:\\VLM\\uninst.idf", "C:\\VLM\\EXE\\Setup.exe", nullptr);
    ASSERT_TRUE(WritePendingAction({c.action, c.mark_path, "Velmora", "Velmora test"}));
    if (c.records) {
      platform::RegistryDatabase registry(platform::MachineRegistryFile());
      registry.CreateKey(platform::RegRoot::kLocalMachine, "Software\\Velmora");
    }
    auto result = RunProgram({VLMUINST_PATH, "C:\\VLM\\uninst.idf"});
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    EXPECT_NE((result.out + result.err).find(c.message), std::string::npos) << result.out << result.err;
    EXPECT_EQ(std::filesystem::exists(machine.Host("C:\\VLM")), c.directory_left);
    EXPECT_EQ(ReadPendingAction().has_value(), c.status != 0) << "the mark goes with the last files";
  }
}

// Windows keeps a running program's file, and setup keeps the uninstall entry that started
// it: once the setup copy has completed the uninstallation and ended, vlmuinst removes both,
// and nothing when the uninstallation is not complete or the entry is not this one's.
TEST(Vlmuinst, WhatTheRunningSetupKeptIsRemovedAfterACompletedUninstallation) {
  struct Case {
    const char* name;
    int status;
    bool deletes_definition;  // the run got as far as uninst.idf
    bool records;             // \Software\Velmora still there
    bool pending;             // an uninstallation of C:\VLM still marked as in progress
    const char* entry_command;  // the uninstall entry's UnInstallString
    bool files_removed;
    bool entry_removed;
  } cases[] = {
      {"Completed", 0, true, false, false, "C:\\WINDOWS\\vlmuinst.exe c:\\vlm\\UNINST.IDF", true, true},
      {"Failed", 1, true, false, false, "C:\\WINDOWS\\vlmuinst.exe C:\\VLM\\uninst.idf", false, false},
      {"DefinitionLeft", 0, false, false, false, "C:\\WINDOWS\\vlmuinst.exe C:\\VLM\\uninst.idf", false, false},
      {"RecordsLeft", 0, true, true, false, "C:\\WINDOWS\\vlmuinst.exe C:\\VLM\\uninst.idf", false, false},
      {"StillMarked", 0, true, false, true, "C:\\WINDOWS\\vlmuinst.exe C:\\VLM\\uninst.idf", false, false},
      {"AnotherInstallationsEntry", 0, true, false, false, "C:\\WINDOWS\\vlmuinst.exe D:\\VLM\\uninst.idf", true, false},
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
      ASSERT_TRUE(WritePendingAction({TPendingKind::kUninstall, "C:\\VLM", "Velmora", "Velmora test"}));
    }
    auto result = RunProgram({VLMUINST_PATH, "C:\\VLM\\uninst.idf"});
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    EXPECT_EQ(std::filesystem::exists(machine.Host("C:\\VLM")), !c.files_removed);
    EXPECT_EQ(std::filesystem::exists(machine.Host("C:\\VLM\\EXE\\setup.exe")), !c.files_removed);
    platform::RegistryDatabase registry(platform::MachineRegistryFile());
    EXPECT_EQ(registry.KeyExists(platform::RegRoot::kLocalMachine, kEntry), !c.entry_removed);
  }
}

}  // namespace
}  // namespace vlm
