// The plug-in loader: loads the libraries of a stage's top-level subsystems and drives
// them through their exports, for one plug-in stage of the install worker.
//
// The engine's plug-in stage uses one TDllLoader in a fixed order:
//   create; set Tree, OwnerWindow, Path, SetRegim, QuestionsLevel, the four callbacks and
//   LogName "setup";
//   LoadDlls (false: go to UnloadDlls);
//   SetAll (not 1: go to UnloadDlls);
//   AskAll on the window thread with Asking set, the progress window hidden;
//   PerformAll when AskResult is 1, Abort when it did not return 1 or on a cancel;
//   ReadBackTrees;
//   UnloadDlls; destroy.
// SuspendAll and ResumeAll may come from the window thread at any time in between.
//
// The per-subsystem outcome is the Selected mark of the tree's nodes: set for a subsystem
// its library completed (and for one without a library, with its whole subtree), clear for
// one still to be processed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/library.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/plugins/tree_buffer.h"

#define VLM_PLUGIN_HOST
#include "setup/plugins/vlm_plugin.h"

namespace vlm {

// One top-level subsystem handled by the stage.
struct THndlRec {
  platform::ModuleHandle Handle = nullptr;  // null for a subsystem without a library
  TSysNode* Node = nullptr;                 // belongs to the tree
};

// The look-ups of one library's exports; null where an export is missing.
struct TEntryPoints {
  VlmSetIUGRegimProc SetIUGRegim = nullptr;
  VlmSetPathProc SetPath = nullptr;
  VlmSetClientNumberProc SetClientNumber = nullptr;
  VlmSetExternalParameterProc SetExternalParameter = nullptr;
  VlmSetProgressCallBackProc SetProgressCallBack = nullptr;
  VlmSetTreePointerProc SetTreePointer = nullptr;
  VlmSetQuestionsLevelProc SetQuestionsLevel = nullptr;
  VlmSetSessionNameProc SetSessionName = nullptr;
  VlmSetLogCallBackProc SetLogCallBack = nullptr;
  VlmSetHideProgressCallBackProc SetHideProgressCallBack = nullptr;
  VlmSetShowProgressCallBackProc SetShowProgressCallBack = nullptr;
  VlmAskQuestionsProc AskQuestions = nullptr;
  VlmPerformProc Perform = nullptr;
  VlmUserAbortProc UserAbort = nullptr;
  VlmUserSuspendThreadProc UserSuspendThread = nullptr;
  VlmUserResumeThreadProc UserResumeThread = nullptr;
};

class TCustomDLLLoader {
 public:
  TCustomDLLLoader();
  virtual ~TCustomDLLLoader();
  TCustomDLLLoader(const TCustomDLLLoader&) = delete;
  TCustomDLLLoader& operator=(const TCustomDLLLoader&) = delete;

  VlmProgressCallBack ProgressCallBack = nullptr;
  VlmLogCallBack LogCallBack = nullptr;  // also carries the loader's own log lines
  VlmHideProgressCallBack HideProgressCallBack = nullptr;
  VlmShowProgressCallBack ShowProgressCallBack = nullptr;
  int32_t ClientNumber = 0;
  // True while AskAll runs on the window thread (the worker waits meanwhile), so that the
  // Cancel handler does not pause the worker. Set and cleared by the engine.
  std::atomic<bool> Asking{false};
  // 0 Russian, 1 English, anything else: no boxes, every box counts as answered OK.
  // Starts as the run's Language.
  uint8_t MessageLanguage = 0;
  uint8_t QuestionsLevel = 0;
  std::string LogName;  // prefix of the loader's log lines; the engine sets "setup"
  void* OwnerWindow = nullptr;
  std::string Path;  // the installation directory (UTF-8); libraries get PluginPath's form
  uint8_t Regim = 0;  // 1 install, 2 uninstall, 3 generation
  std::string SessionName;
  TSysTree* Tree = nullptr;  // its direct children are the stage's subsystems
  std::vector<THndlRec> Libraries;
  uint8_t AskResult = 0;  // of AskAll: 1 go on, 2 abort requested, 0 failed

  void SetRegim(uint8_t regim) { Regim = regim; }

  // Loads the library of every top-level subsystem in tree order; stops at the first that
  // cannot be loaded (false).
  bool LoadDlls();
  // Looks up the entry points and hands tree and parameters to every library: 1, 2 when the
  // user chose to abort, 0 after an error.
  virtual uint8_t SetAll() = 0;
  // Window thread: lets every ready library ask its questions; sets AskResult.
  virtual void AskAll() = 0;
  // Worker: lets every ready library do its work: 1, 2 abort, 0 after an error.
  virtual uint8_t PerformAll() = 0;
  // Tells every library that the stage is abandoned.
  void Abort();
  // Window thread: pause and resume every library around the cancel question.
  void SuspendAll();
  void ResumeAll();
  // Frees every library and forgets the records.
  bool UnloadDlls();

 protected:
  // " " + LogName + ": " + text through LogCallBack; nothing without one.
  void LoaderLog(const std::string& text);
  // Logs the English text and shows the text of MessageLanguage; returns the button.
  int LoaderMessage(const std::string& russian, const std::string& english, uint32_t type,
                    const std::string& caption);
  // Logs the text and shows it as it is.
  int LoaderError(const std::string& text, const std::string& caption, uint32_t type);
  // Looks up the eleven Set exports of `module` into the entry-point slots.
  void GetEntryPoints(platform::ModuleHandle module);
  // Marks a subsystem without a library as completed with its whole subtree.
  static void MarkCompleted(TSysNode& node);
  // Every node of Tree that was installed before the stage (WasSelected) stays set.
  void KeepInstalledSelected();
  // Frees one loaded library: false when the system refuses. Tests put a library that will
  // not go in its place.
  virtual bool FreeModule(platform::ModuleHandle handle) { return platform::FreeLibrary(handle); }

  TEntryPoints entry_;

  // A text handed to a library, in its code page, kept until the libraries are unloaded as
  // the interface promises them.
  const char* PluginTextOf(const std::string& utf8);
  // Path in the form the libraries get (PluginPath), found by LoadDlls before any library
  // loads; kept as long as the other texts.
  std::string plugin_path_;

 private:
  std::deque<std::string> plugin_texts_;
};

class TDllLoader : public TCustomDLLLoader {
 public:
  TDllLoader() = default;
  ~TDllLoader() override = default;

  // Index-aligned with Libraries: the buffer handed to that library, or null.
  std::vector<std::unique_ptr<TTreeBuffer>> TreeBuffers;

  uint8_t SetAll() override;
  void AskAll() override;
  uint8_t PerformAll() override;
  // Copies the libraries' results from the tree buffers into the subsystem records.
  void ReadBackTrees();

 private:
  bool SetParams(size_t j);
};

// The log callback for libraries and for the loader: one line in the installation log when
// it exists; a failure to write is swallowed.
void VLM_CALL SetupLogCallBack(const char* text);

}  // namespace vlm
