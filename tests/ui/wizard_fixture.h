// Shared pieces of the wizard tests: a temporary machine with a small medium (setup.idf and
// two archives made with zip), the run state reset, a front end that answers boxes from a
// queue, and a wizard whose disk size and worker start a test controls.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/emulated/path_map.h"
#include "platform/registry/registry.h"
#include "setup/catalogue/installed_records.h"
#include "setup/catalogue/pending_action.h"
#include "setup/engine/engine_steps.h"
#include "setup/idf/idf_text_file.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/front_end.h"
#include "setup/startup/run_state.h"
#include "setup/ui/inst_dlg.h"
#include "setup/ui/wizard_host.h"
#include "tests/support/temp_machine.h"

namespace vlm::testing {

struct Box {
  std::string english;
  uint32_t flags;
};

// Answers boxes from a queue (Yes when it is empty) and keeps what was shown.
class QueueFrontEnd : public FrontEnd {
 public:
  std::deque<int> answers;
  std::vector<Box> shown;
  int MessageBox(const std::string&, const std::string& english, const std::string&,
                 uint32_t flags) override {
    shown.push_back({english, flags});
    if (answers.empty()) return 6;
    int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool Showed(const std::string& prefix) const {
    for (const auto& box : shown) {
      if (box.english.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
};

class HostDouble : public TWizardHost {
 public:
  bool background_closed = false;
  std::vector<std::string> errors;
  void CloseBackground() override { background_closed = true; }
  void ShowErrorDialog(const std::string& text) override { errors.push_back(text); }
};

// The wizard with a disk of a chosen size and without the worker.
class TestWizard : public TfmInstDlg {
 public:
  using TfmInstDlg::TfmInstDlg;
  int64_t free_k = 1 << 30;
  bool started = false;
  std::string free_space_of;  // the path the last question was asked of
  int64_t FreeSpaceK(const std::string& path) override {
    free_space_of = path;
    return free_k;
  }
  void StartInstallThread() override {
    started = true;
    Visible = false;
  }
};

// base.zip holds 10000 bytes, tools.zip 30000: full needs round(40000*1.1/1024) = 43 K.
inline constexpr char kMediumIdf[] =
    "[Params]\r\nSystem name=Velmora test\r\n%PARAMS%"
    "[SubSystems]\r\nBase=1\r\nTools=2\r\n"
    "[Base]\r\nParent=0\r\nArchive=base.zip\r\nShort name=Base\r\nFull name=The base\r\n"
    "[Tools]\r\nParent=0\r\nArchive=tools.zip\r\nShort name=Tools\r\nFull name=The tools\r\n";

class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vlm::Run() = RunState();
    Dispatcher::Instance().BindToCurrentThread();
    boxes = std::make_shared<QueueFrontEnd>();
    SetFrontEnd(boxes);
    medium = machine.Scratch("medium");
    Shell("cd '" + medium + "' && head -c 10000 /dev/zero > base.dat && zip -q base.zip base.dat"
          " && head -c 30000 /dev/zero > tools.dat && zip -q tools.zip tools.dat");
    saved_cwd = std::filesystem::current_path();
    std::filesystem::current_path(medium);
    WriteIdf("");
  }
  void TearDown() override {
    std::filesystem::current_path(saved_cwd);
    SetFrontEnd(nullptr);
    vlm::Run().SetupIDF = nullptr;
    vlm::Run() = RunState();
  }

  static void Shell(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // Writes setup.idf with extra Params lines and loads it as the run's definition file.
  void WriteIdf(const std::string& params) {
    std::string text = kMediumIdf;
    text.replace(text.find("%PARAMS%"), 8, params);
    WriteFileBytes(medium + "/setup.idf", "\xEF\xBB\xBFIDF-CPS-text\r\n\r\n" + text);  // UTF-8, marked
    idf = std::make_unique<TIDFTextFile>();
    ASSERT_TRUE(idf->LoadFromFile("setup.idf"));
    vlm::Run().SetupIDF = idf.get();
  }

  // Records an installation of `names` at C:\Installed.
  void MarkInstalled(const std::vector<std::string>& names) {
    auto registry = platform::OpenMachineRegistry();
    auto key = registry->CreateKey(platform::RegRoot::kLocalMachine, "Software\\Velmora");
    registry->SetValue(key, "Path", platform::RegValue::Sz("C:\\Installed\\"));
    registry->SetValue(key, "Program Group", platform::RegValue::Sz("Installed group"));
    auto subsystems = registry->CreateKey(platform::RegRoot::kLocalMachine, kSubSystemsKey);
    for (const auto& name : names) {
      registry->SetValue(subsystems, name, platform::RegValue::Sz(kInstalledData));
    }
  }

  // Marks an action that never finished ("Install", "Change", "Uninstall"), in
  // C:\Interrupted.
  void MarkInterrupted(const std::string& action) {
    const TPendingKind kind = action == "Install"  ? TPendingKind::kInstall
                              : action == "Change" ? TPendingKind::kChange
                                                   : TPendingKind::kUninstall;
    ASSERT_TRUE(WritePendingAction({kind, "C:\\Interrupted", "Interrupted group", "Velmora test"}));
  }

  std::unique_ptr<TestWizard> MakeWizard() {
    return std::make_unique<TestWizard>(host, [] { return std::unique_ptr<TEngineSteps>(); });
  }

  TempMachine machine;
  std::string medium;
  std::filesystem::path saved_cwd;
  std::shared_ptr<QueueFrontEnd> boxes;
  HostDouble host;
  std::unique_ptr<TIDFTextFile> idf;
};

}  // namespace vlm::testing
