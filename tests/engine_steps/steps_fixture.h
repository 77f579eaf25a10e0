// Shared pieces of the tests of the program-group, continuation and file-check steps: a
// temporary machine, the scripted front end on the test thread (the window thread), a
// recording log, work trees from definition-file text, and a runner that performs a step
// on a worker thread while the test thread serves its hand-overs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/attributes.h"
#include "platform/directories.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/machine_setup.h"
#include "platform/emulated/path_map.h"
#include "platform/files.h"
#include "platform/host_path.h"
#include "platform/registry/registry.h"
#include "platform/shell_link/shell_link.h"
#include "platform/system_info.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/engine/engine_steps.h"
#include "setup/engine/progress_thread.h"
#include "setup/idf/idf_text_file.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/log_file.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"
#include "tests/support/recording_log.h"
#include "tests/support/scripted_front_end.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_machine.h"

namespace vlm::testing {

// The steps' tests read the log as the engine's do.
using LineLog = RecordingLog;

class StepsTest : public ::testing::Test {
 protected:
  void SetUp() override { UseMachine(platform::PlatformFamily::kNT); }

  void TearDown() override {
    SetFrontEnd(nullptr);
    vlm::Run() = RunState();
    if (!cwd_.empty()) (void)chdir(cwd_.c_str());
  }

  // A fresh machine, the scripted front end, a recording log and a work directory made the
  // current one; the run is Russian unless a test says otherwise.
  void UseMachine(platform::PlatformFamily family) {
    if (cwd_.empty()) cwd_ = std::filesystem::current_path().string();
    (void)chdir(cwd_.c_str());
    worker_.reset();
    machine_.reset();
    machine_ = std::make_unique<TempMachine>(family);
    Dispatcher::Instance().BindToCurrentThread();
    front_ = std::make_shared<ScriptedFrontEnd>();
    SetFrontEnd(front_);
    vlm::Run() = RunState();
    auto log = std::make_unique<LineLog>();
    log_ = log.get();
    vlm::Run().LogFile = std::move(log);
    work_ = platform::WindowsPathOf(machine_->Scratch("work"));
    ASSERT_FALSE(work_.empty());
    ASSERT_TRUE(platform::SetCurrentDirectory(work_));
    wizard_ = std::make_unique<TWizardFields>();
    wizard_->InstallPath = "C:\\Velmora";
    wizard_->ProgramGroup = "Велмора";
    worker_ = std::make_unique<TProgressThread>(*wizard_, MakeStandardEngineSteps());
  }

  // Performs `step` on a thread of its own while this thread, the window thread, serves
  // the hand-overs; errors come back here.
  template <typename Step>
  void OnWorker(Step&& step) {
    std::atomic<bool> done{false};
    std::exception_ptr error;
    std::thread worker([&] {
      try {
        step();
      } catch (...) {
        error = std::current_exception();
      }
      done.store(true);
      Dispatcher::Instance().Notify();
    });
    Dispatcher::Instance().WaitServing([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(front_->offThreadCalls(), 0) << "a window call came from the worker";
    if (error) std::rethrow_exception(error);
  }

  // A definition file from lines ("\n" line ends).
  std::unique_ptr<TIDFTextFile> IdfFrom(const std::string& text) {
    std::string crlf;
    // UTF-8 test text: the file says so with the byte-order mark.
    for (char c : "\xEF\xBB\xBFIDF-CPS-text\n\n" + text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    const std::string path = machine_->Scratch("idf") + "/setup.idf";
    WriteFileBytes(path, crlf);
    auto idf = std::make_unique<TIDFTextFile>();
    EXPECT_TRUE(idf->LoadFromFile(path));
    return idf;
  }

  // Makes the install tree from definition-file lines, every subsystem still to process.
  void InstallTreeFrom(const std::string& text) {
    auto idf = IdfFrom(text);
    wizard_->InstallTree = std::make_unique<TSysTree>();
    ASSERT_TRUE(wizard_->InstallTree->LoadTree(idf.get()));
    wizard_->InstallTree->DeselectAll();
  }

  // The fields of a shortcut file, or none.
  static std::optional<platform::ShellLink> ReadLink(const std::string& windows_path) {
    const std::string host = platform::HostPath(windows_path);
    if (host.empty() || !std::filesystem::exists(host)) return std::nullopt;
    return platform::DecodeShellLink(ReadFileBytes(host));
  }

  static std::string ShellFolder(bool all_users, const std::string& name) {
    return platform::ShellFolderPath(all_users, name);
  }

  static void SetShellFolderValue(platform::RegRoot root, const std::string& name,
                                  const std::string* value) {
    auto registry = platform::OpenMachineRegistry();
    const platform::RegKey key = registry->CreateKey(root, platform::kShellFoldersKey);
    if (value) {
      registry->SetValue(key, name, platform::RegValue::Sz(*value));
    } else {
      registry->DeleteValue(key, name);
    }
  }

  std::string cwd_;
  std::unique_ptr<TempMachine> machine_;
  std::shared_ptr<ScriptedFrontEnd> front_;
  LineLog* log_ = nullptr;
  std::string work_;
  std::unique_ptr<TWizardFields> wizard_;
  std::unique_ptr<TProgressThread> worker_;
};

}  // namespace vlm::testing
