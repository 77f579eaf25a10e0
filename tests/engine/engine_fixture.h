// Shared pieces of the engine tests: a temporary machine with a medium of real ZIP
// archives, the scripted front end on the test thread, a recording double of the steps
// behind the TEngineSteps seam, a scripted plug-in loader, and a runner for the worker.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/directories.h"
#include "platform/emulated/environment_block.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/path_map.h"
#include "platform/files.h"
#include "platform/host_path.h"
#include "platform/registry/registry.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/engine/engine_steps.h"
#include "setup/engine/progress_thread.h"
#include "setup/idf/idf_text_file.h"
#include "setup/plugins/dll_loader.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/log_file.h"
#include "setup/startup/run_state.h"
#include "tests/support/recording_log.h"
#include "tests/support/scripted_front_end.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_machine.h"

namespace vlm::testing {


// The steps of the program group, the continuation and the file checks, recorded. Hooks
// run inside the step (on the worker thread) and may cancel the run.
class RecordingSteps : public TEngineSteps {
 public:
  std::vector<std::string> calls;
  bool search_result = true;
  bool req_result = true;
  std::vector<std::string> made_desktop, made_menu, deleted_desktop, deleted_menu;
  std::map<std::string, std::function<void(TProgressThread&)>> hooks;

  bool SearchFiles(TProgressThread& w) override { return Call("SearchFiles", w), search_result; }
  bool FindReqFiles(TProgressThread& w) override { return Call("FindReqFiles", w), req_result; }
  bool MakePrgGrpHolder(TProgressThread& w, const std::vector<std::string>& desktop,
                        const std::vector<std::string>& menu) override {
    made_desktop.insert(made_desktop.end(), desktop.begin(), desktop.end());
    made_menu.insert(made_menu.end(), menu.begin(), menu.end());
    Call("MakePrgGrpHolder", w);
    return make_links_result;
  }
  bool make_links_result = true;  // what MakePrgGrpHolder answers
  bool DelPrgGrpHolder(TProgressThread& w, const std::vector<std::string>& desktop,
                       const std::vector<std::string>& menu) override {
    deleted_desktop.insert(deleted_desktop.end(), desktop.begin(), desktop.end());
    deleted_menu.insert(deleted_menu.end(), menu.begin(), menu.end());
    Call("DelPrgGrpHolder", w);
    return true;
  }
  void DeleteProgramGroup(TProgressThread& w) override { Call("DeleteProgramGroup", w); }
  bool MakeSaveInt(TProgressThread& w) override {
    Call("MakeSaveInt", w);
    return save_int_result;
  }
  bool save_int_result = true;  // what MakeSaveInt answers
  void AnnounceReboot(TProgressThread& w) override { Call("AnnounceReboot", w); }
  void ReadSavedInformation(TProgressThread& w) override { Call("ReadSavedInformation", w); }

  bool Called(const std::string& name) const {
    return std::find(calls.begin(), calls.end(), name) != calls.end();
  }

 private:
  void Call(const std::string& name, TProgressThread& worker) {
    calls.push_back(name);
    auto hook = hooks.find(name);
    if (hook != hooks.end()) hook->second(worker);
  }
};

// The worker owns its steps; this one forwards to the fixture's record.
class ForwardingSteps : public TEngineSteps {
 public:
  explicit ForwardingSteps(TEngineSteps& to) : to_(to) {}
  bool SearchFiles(TProgressThread& w) override { return to_.SearchFiles(w); }
  bool FindReqFiles(TProgressThread& w) override { return to_.FindReqFiles(w); }
  bool MakePrgGrpHolder(TProgressThread& w, const std::vector<std::string>& d,
                        const std::vector<std::string>& m) override {
    return to_.MakePrgGrpHolder(w, d, m);
  }
  bool DelPrgGrpHolder(TProgressThread& w, const std::vector<std::string>& d,
                       const std::vector<std::string>& m) override {
    return to_.DelPrgGrpHolder(w, d, m);
  }
  void DeleteProgramGroup(TProgressThread& w) override { to_.DeleteProgramGroup(w); }
  bool MakeSaveInt(TProgressThread& w) override { return to_.MakeSaveInt(w); }
  void AnnounceReboot(TProgressThread& w) override { to_.AnnounceReboot(w); }
  void ReadSavedInformation(TProgressThread& w) override { to_.ReadSavedInformation(w); }

 private:
  TEngineSteps& to_;
};

// What the scripted loader does, and what it saw.
struct LoaderScript {
  uint8_t set_all = 1;
  uint8_t ask = 1;
  uint8_t perform = 1;            // PerformAll's result in an install stage
  uint8_t uninstall_perform = 1;  // and in an uninstall stage
  std::set<int32_t> fail;  // PerformAll leaves these subsystems (and their subtrees) undone
  std::function<void(TCustomDLLLoader&)> during_ask;
  std::function<void(TCustomDLLLoader&)> during_perform;
  // One entry per stage: "REGIM:numbers still to process" (WasSelected clear).
  std::vector<std::string> stages;
  std::vector<std::string> events;  // "Abort", "AskAll", "PerformAll"
  bool asked_off_window_thread = false;
  int progress_answer = -1;  // what the library's progress call answered
};

// A loader whose libraries are scripted. LoadDlls is the real one: the test catalogues name
// no libraries, so every top-level subsystem is completed with its subtree, and PerformAll
// then takes back what the script says failed.
class ScriptedLoader : public TCustomDLLLoader {
 public:
  explicit ScriptedLoader(LoaderScript& script) : script_(script) {}
  ~ScriptedLoader() override = default;

  uint8_t SetAll() override {
    std::string numbers;
    for (const TSysNode* node : Tree->AllNodes) {
      if (node->Info.WasSelected) continue;
      if (!numbers.empty()) numbers += ",";
      numbers += std::to_string(node->Info.Number);
    }
    script_.stages.push_back(std::to_string(Regim) + ":" + numbers);
    return script_.set_all;
  }
  void AskAll() override {
    script_.events.push_back("AskAll");
    if (!Dispatcher::Instance().OnWindowThread() || !Asking) script_.asked_off_window_thread = true;
    if (script_.during_ask) script_.during_ask(*this);
    AskResult = script_.ask;
  }
  uint8_t PerformAll() override {
    script_.events.push_back("PerformAll");
    script_.progress_answer = ProgressCallBack(50, "library at work", 0);
    if (script_.during_perform) script_.during_perform(*this);
    for (int32_t number : script_.fail) {
      if (TSysNode* node = Tree->FindInSubtree(number)) {
        node->Info.Selected = false;
        node->Info.FullySelected = false;
        node->DeselectAll();
      }
    }
    return Regim == kStageUninstall ? script_.uninstall_perform : script_.perform;
  }

 private:
  LoaderScript& script_;
};

// One member of a test archive.
struct Member {
  std::string name;  // with "/" separators
  std::string content;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { UseMachine(platform::PlatformFamily::kNT); }

  void TearDown() override {
    SetFrontEnd(nullptr);
    vlm::Run().LogFile.reset();
    vlm::Run() = RunStateDefaults();
    if (!cwd_.empty()) (void)chdir(cwd_.c_str());
    platform::ResetEnvironment();
  }

  // A fresh machine of the family, the scripted front end, a recording log, a medium made
  // the current directory, and the run's settings of a registered English installation.
  void UseMachine(platform::PlatformFamily family) {
    if (cwd_.empty()) cwd_ = std::filesystem::current_path().string();
    (void)chdir(cwd_.c_str());
    machine_.reset();
    machine_ = std::make_unique<TempMachine>(family);
    platform::ResetEnvironment();
    Dispatcher::Instance().BindToCurrentThread();
    front_ = std::make_shared<ScriptedFrontEnd>();
    SetFrontEnd(front_);
    vlm::Run() = RunStateDefaults();
    auto log = std::make_unique<RecordingLog>();
    log_ = log.get();
    vlm::Run().LogFile = std::move(log);
    medium_host_ = machine_->Scratch("medium");
    medium_ = platform::WindowsPathOf(medium_host_);
    ASSERT_FALSE(medium_.empty());
    ASSERT_TRUE(platform::SetCurrentDirectory(medium_));
    // What a registered installation copies to make its uninstall entry: without them it
    // cannot be removed the registered way, and does not complete.
    WriteFileBytes(medium_host_ + "/setup.exe", "setup program");
    WriteFileBytes(medium_host_ + "/setup.idf", "definition");
    WriteFileBytes(medium_host_ + "/vlmuinst.exe", "uninstaller");
    vlm::Run().StartDir = medium_;
    vlm::Run().DestDir = medium_;
    wizard_ = std::make_unique<TWizardFields>();
    wizard_->InstallPath = "C:\\Velmora";
    wizard_->ProgramGroup = "Velmora";
  }

  static RunState RunStateDefaults() {
    RunState state;
    state.Language = 1;
    state.SystemName = "Velmora test";
    return state;
  }

  // --- the medium ------------------------------------------------------------------------
  // Makes NAME on the medium with the `zip` command; `stored` keeps members uncompressed.
  void MakeZip(const std::string& name, const std::vector<Member>& members, bool stored = false) {
    const std::string stage = machine_->Scratch("stage-" + name);
    for (const Member& m : members) {
      std::filesystem::path path = stage + "/" + m.name;
      std::filesystem::create_directories(path.parent_path());
      WriteFileBytes(path, m.content);
    }
    const std::string command = "cd '" + stage + "' && zip -q -r -X " + (stored ? "-0 " : "") +
                                "'" + medium_host_ + "/" + name + "' .";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::remove_all(stage);
  }

  // Makes NAME with Python's zipfile when an archive needs what `zip` will not write
  // (member names with "..", directory entries without attributes). `script` adds members
  // to the ZipFile object z.
  void MakeZipWithPython(const std::string& name, const std::string& script) {
    const std::string py = machine_->Scratch("py") + "/make.py";
    WriteFileBytes(py, "import zipfile\nz = zipfile.ZipFile('" + medium_host_ + "/" + name +
                           "', 'w')\n" + script + "\nz.close()\n");
    ASSERT_EQ(std::system(("python3 '" + py + "'").c_str()), 0);
  }

  // --- the catalogue and the work trees ----------------------------------------------------
  // Loads a catalogue from definition-file lines ("\n" line ends).
  void LoadCatalogue(const std::string& text) {
    std::string crlf;
    // UTF-8 test text: the file says so with the byte-order mark.
    for (char c : "\xEF\xBB\xBFIDF-CPS-text\n\n" + text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    const std::string path = machine_->Scratch("idf") + "/setup.idf";
    WriteFileBytes(path, crlf);
    idf_ = std::make_unique<TIDFTextFile>();
    ASSERT_TRUE(idf_->LoadFromFile(path));
    catalogue_ = std::make_unique<TSysTree>();
    ASSERT_TRUE(catalogue_->LoadTree(idf_.get()));
  }

  // The catalogue's selection: exactly these subsystems.
  void SelectOnly(const std::set<int32_t>& numbers) {
    for (TSysNode* node : catalogue_->AllNodes) node->Info.Selected = numbers.count(node->Info.Number) > 0;
    catalogue_->RecomputeFullySelected();
  }

  // An installation of these subsystems, as the wizard prepares it.
  void PlanInstall(const std::set<int32_t>& numbers) {
    SelectOnly(numbers);
    catalogue_->CopySelected(*wizard_->InstallTree);
    wizard_->InstallTree->RestrictDependencies();
    wizard_->InstallTree->DeselectAll();
    wizard_->UninstallTree->Clear();
    wizard_->Mode = kModeInstall;
  }

  // An add/delete from `installed` to `wanted`, as the wizard prepares it.
  void PlanChange(const std::set<int32_t>& installed, const std::set<int32_t>& wanted) {
    TSysTree old_state, new_state;
    SelectOnly(installed);
    catalogue_->CopySelected(*wizard_->UninstallTree);
    catalogue_->CopySelected(old_state);
    SelectOnly(wanted);
    catalogue_->CopySelected(*wizard_->InstallTree);
    catalogue_->CopySelected(new_state);
    wizard_->UninstallTree->KeepCommonWith(&new_state);
    wizard_->InstallTree->KeepCommonWith(&old_state);
    for (TSysTree* tree : {wizard_->UninstallTree.get(), wizard_->InstallTree.get()}) {
      tree->DeleteFullySelected();
      tree->RestrictDependencies();
    }
    wizard_->Mode = kModeAddDelete;
    wizard_->QuestionLevel = 2;
  }

  // An uninstallation of these subsystems.
  void PlanUninstall(const std::set<int32_t>& installed) {
    SelectOnly(installed);
    wizard_->InstallTree->Clear();
    catalogue_->CopySelected(*wizard_->UninstallTree);
    wizard_->UninstallTree->RestrictDependencies();
    wizard_->UninstallTree->DeselectAll();
    wizard_->Mode = kModeUninstall;
  }

  // --- running the worker -------------------------------------------------------------------
  // Runs the worker to its end, serving its hand-overs on this (the window) thread.
  void RunWorker(const std::function<void(TProgressThread&)>& prepare = nullptr) {
    // Each run's records start empty; the scripts stay.
    steps_.calls.clear();
    steps_.made_desktop.clear();
    steps_.made_menu.clear();
    steps_.deleted_desktop.clear();
    steps_.deleted_menu.clear();
    script_.stages.clear();
    script_.events.clear();
    wizard_->Completed = false;
    auto worker = std::make_unique<TProgressThread>(*wizard_, std::make_unique<ForwardingSteps>(steps_));
    worker->MakeLoader = [this] { return std::make_unique<ScriptedLoader>(script_); };
    if (prepare) prepare(*worker);
    worker->Resume();
    worker->WaitFor();
  }

  // --- looking at the machine ------------------------------------------------------------
  bool Exists(const std::string& windows_path) const {
    return platform::FileExists(windows_path);
  }
  std::string Read(const std::string& windows_path) const {
    return ReadFileBytes(platform::HostPath(windows_path));
  }
  std::unique_ptr<TIDFTextFile> LoadIdf(const std::string& windows_path) const {
    auto file = std::make_unique<TIDFTextFile>();
    if (!file->LoadFromFile(windows_path)) return nullptr;
    return file;
  }
  // "UsesCount" of an archive's section in uninst.inf; -1 without the section.
  int UsesCount(const std::string& archive) const {
    auto file = LoadIdf(wizard_->InstallPath + "\\uninst.inf");
    if (!file) return -1;
    const TIDFSection* section = file->FindSection(archive);
    if (!section || section->ParamCount() == 0) return -1;
    return section->ParamAt(0)->AsInteger();
  }
  // The file parameters of an archive's section.
  std::vector<std::string> ListedFiles(const std::string& archive) const {
    std::vector<std::string> files;
    auto file = LoadIdf(wizard_->InstallPath + "\\uninst.inf");
    if (!file) return files;
    const TIDFSection* section = file->FindSection(archive);
    if (!section) return files;
    for (int i = 1; i < section->ParamCount(); ++i) files.push_back(section->ParamAt(i)->Name);
    return files;
  }
  std::optional<std::string> RegString(platform::RegRoot root, const std::string& key,
                                       const std::string& name) const {
    auto registry = platform::OpenMachineRegistry();
    auto open = registry->OpenKey(root, key);
    if (!open) return std::nullopt;
    auto value = registry->QueryValue(*open, name);
    if (!value) return std::nullopt;
    return value->text;
  }
  bool KeyExists(platform::RegRoot root, const std::string& key) const {
    auto registry = platform::OpenMachineRegistry();
    return registry->KeyExists(root, key);
  }
  std::optional<std::string> Installed(const std::string& short_name) const {
    return RegString(platform::RegRoot::kLocalMachine, "Software\\Velmora\\SubSystems", short_name);
  }

  std::unique_ptr<TempMachine> machine_;
  std::shared_ptr<ScriptedFrontEnd> front_;
  RecordingLog* log_ = nullptr;
  std::string medium_host_;
  std::string medium_;
  std::unique_ptr<TIDFTextFile> idf_;
  std::unique_ptr<TSysTree> catalogue_;
  std::unique_ptr<TWizardFields> wizard_;
  RecordingSteps steps_;
  LoaderScript script_;
  std::string cwd_;
};

}  // namespace vlm::testing
