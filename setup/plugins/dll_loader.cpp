// The plug-in loader: loading, the hand-over of tree and parameters, questions, work,
// pausing and unloading.
#include "setup/plugins/dll_loader.h"

#include <exception>
#include <new>

#include "platform/environment.h"
#include "platform/message_box.h"
#include "setup/plugins/plugin_text.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/front_end.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"

namespace vlm {
namespace {

constexpr uint32_t kErrorBox = platform::kMbTaskModal | platform::kMbIconError;
constexpr uint32_t kWarningBox = platform::kMbTaskModal | platform::kMbIconWarning;
constexpr uint32_t kQuestionBox =
    platform::kMbTaskModal | platform::kMbIconQuestion | platform::kMbYesNo;

// The class name an error is shown and logged with.
std::string ClassNameOf(const std::exception& error) {
  // The casts look at the object's real type, so the name survives a catch by std::exception&. A
  // standard error other than bad_alloc, such as std::runtime_error, is shown as plain
  // "Exception".
  if (auto* own = dynamic_cast<const Exception*>(&error)) return own->ClassName();
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "EOutOfMemory";
  return "Exception";
}

std::string MessageOf(const std::exception& error) { return error.what(); }

template <typename Proc>
Proc LookUp(platform::ModuleHandle module, const char* name) {
  // Nothing checks the signature, so Proc must match what the library exports under that name.
  // Exports are optional: the callers test the pointer for null before they use it.
  return reinterpret_cast<Proc>(platform::GetProcAddress(module, name));
}

// The endings of the "was not done, abort?" question of AskAll and PerformAll.
struct QuestionTail {
  std::string russian, english;
};

// The tails begin with a blank because they are appended directly to the subsystem's name. Every
// mode but 2 gets the installation wording, mode 3 included.
QuestionTail TailFor(uint8_t regim) {
  if (regim == 2) {
    return {" не была удалена.\r\nПрервать деинсталляцию?",
            " was not uninstallated.\r\nTo abort uninstallation?"};
  }
  return {" не была установлена.\r\nПрервать инсталляцию?",
          " was not installated.\r\nTo abort installation?"};
}

}  // namespace

// Made to be called from a library's code, so no exception may leave it and unwind through frames
// that know nothing of it.
void VLM_CALL SetupLogCallBack(const char* text) {
  try {
    LogLine(FromPluginText(text));
  } catch (...) {
    // A log that cannot be written must not stop a library or the stage.
  }
}

// Starts out equal to the run's language. As long as the two agree, LoaderMessage can give the
// front end both texts and leave the choice to it.
TCustomDLLLoader::TCustomDLLLoader() : MessageLanguage(Run().Language) {}

// The libraries stay loaded: UnloadDlls frees them, on every path the engine takes.
TCustomDLLLoader::~TCustomDLLLoader() = default;

void TCustomDLLLoader::LoaderLog(const std::string& text) {
  if (LogCallBack == nullptr) return;
  // The line begins with a blank in both forms: with the LogName "Setup" the text "done" becomes "
  // Setup: done", without a name " done".
  std::string line = LogName.empty() ? " " + text : " " + LogName + ": " + text;
  // The converted text is a temporary that ends with this statement, so the callback must copy
  // whatever it wants to keep.
  LogCallBack(ToPluginText(line).c_str());
}

int TCustomDLLLoader::LoaderMessage(const std::string& russian, const std::string& english,
                                    uint32_t type, const std::string& caption) {
  // The log gets the English text whatever the language, and gets it even when no box is shown.
  LoaderLog(english);
  // Languages above 1 run without boxes. The answer is then kIdOk, which is not kIdYes, so each
  // "abort?" question in SetAll, AskAll and PerformAll counts as declined and the work goes on.
  if (MessageLanguage > 1) return platform::kIdOk;
  // The front end shows the text of the run's language; when the loader was told another
  // one, it gets only that text.
  const std::string& chosen = MessageLanguage == 1 ? english : russian;
  bool run_language = MessageLanguage == Run().Language;
  // The lambda refers to this function's locals, which works because Call returns the box's answer
  // and so has to finish before they go out of scope.
  return Dispatcher::Instance().Call<int>([&] {
    return run_language ? CurrentFrontEnd().MessageBox(russian, english, caption, type)
                        : CurrentFrontEnd().MessageBox(chosen, chosen, caption, type);
  });
}

int TCustomDLLLoader::LoaderError(const std::string& text, const std::string& caption,
                                  uint32_t type) {
  // For texts that exist in one language only, such as exception messages: the same text is logged
  // and passed as both the Russian and the English one.
  LoaderLog(text);
  if (MessageLanguage > 1) return platform::kIdOk;
  return Dispatcher::Instance().Call<int>(
      [&] { return CurrentFrontEnd().MessageBox(text, text, caption, type); });
}

// The slots of entry_ are shared by all libraries and hold one library's functions at a time. Each
// call overwrites every slot assigned here, with null for a missing export, so no pointer of the
// previous library remains. The settings must therefore be sent before the next library is looked
// up. Perform, AskQuestions and UserAbort are not filled here but right before their own calls.
void TCustomDLLLoader::GetEntryPoints(platform::ModuleHandle module) {
  entry_.SetIUGRegim = LookUp<VlmSetIUGRegimProc>(module, VLM_EXPORT_SET_IUG_REGIM);
  entry_.SetPath = LookUp<VlmSetPathProc>(module, VLM_EXPORT_SET_PATH);
  entry_.SetClientNumber =
      LookUp<VlmSetClientNumberProc>(module, VLM_EXPORT_SET_CLIENT_NUMBER);
  entry_.SetExternalParameter =
      LookUp<VlmSetExternalParameterProc>(module, VLM_EXPORT_SET_EXTERNAL_PARAMETER);
  entry_.SetProgressCallBack =
      LookUp<VlmSetProgressCallBackProc>(module, VLM_EXPORT_SET_PROGRESS_CALL_BACK);
  entry_.SetTreePointer = LookUp<VlmSetTreePointerProc>(module, VLM_EXPORT_SET_TREE_POINTER);
  entry_.SetQuestionsLevel =
      LookUp<VlmSetQuestionsLevelProc>(module, VLM_EXPORT_SET_QUESTIONS_LEVEL);
  entry_.SetSessionName = LookUp<VlmSetSessionNameProc>(module, VLM_EXPORT_SET_SESSION_NAME);
  entry_.SetLogCallBack = LookUp<VlmSetLogCallBackProc>(module, VLM_EXPORT_SET_LOG_CALL_BACK);
  entry_.SetHideProgressCallBack = LookUp<VlmSetHideProgressCallBackProc>(
      module, VLM_EXPORT_SET_HIDE_PROGRESS_CALL_BACK);
  entry_.SetShowProgressCallBack = LookUp<VlmSetShowProgressCallBackProc>(
      module, VLM_EXPORT_SET_SHOW_PROGRESS_CALL_BACK);
}

void TCustomDLLLoader::MarkCompleted(TSysNode& node) {
  // Nobody but a library could report the nodes below as done; without one, the subsystem
  // is its files, and those are in place, so its whole subtree is complete.
  node.Info.Selected = node.Info.FullySelected = true;
  node.SelectAll();
}

void TCustomDLLLoader::KeepInstalledSelected() {
  // A subsystem installed before the stage stays installed whatever its library reported:
  // only a tree buffer restored that, and a library without one would otherwise make an
  // installed subsystem look removed, and its files would be deleted.
  if (Tree == nullptr) return;
  // This only ever turns Selected on, so it can run repeatedly, as it does from ReadBackTrees and
  // again from UnloadDlls. It must come after whatever may clear the flag.
  Tree->ForEachPreOrder([](TSysNode& node) {
    if (node.Info.WasSelected) node.Info.Selected = true;
  });
}

const char* TCustomDLLLoader::PluginTextOf(const std::string& utf8) {
  // The converted copy is kept in plugin_texts_, so the pointer outlives the call it is passed to
  // and a library may hold on to it. The container must leave its strings in place as it grows,
  // because a short string stores its characters inside the object itself.
  return plugin_texts_.emplace_back(ToPluginText(utf8)).c_str();
}

bool TCustomDLLLoader::LoadDlls() {
  LoaderLog("IN function LoadDlls");
  // No tree counts as success: Libraries stays as it is, and with an empty list the later steps
  // find nothing to call.
  if (Tree == nullptr) return true;
  bool result = true;
  try {
    // The libraries open files below the directory by the name they are given: one with
    // letters lost on the way would name another place. Nothing is loaded then.
    bool any_library = false;
    for (int i = 0; i < Tree->Count(); ++i) any_library |= !Tree->Items(i)->Info.Library.empty();
    // A tree without any library skips this, so a directory name outside the code page is no
    // obstacle there. The converted path stays in plugin_path_, from where SetParams hands it to
    // each library.
    if (any_library && !PluginPath(Path, &plugin_path_)) {
      LoaderLog("the installation directory " + Path +
                " has no name in code page 1251 and no short name: no library is called");
      LoaderMessage("Каталог установки " + Path +
                        " нельзя передать библиотекам подсистем: его имя содержит буквы вне "
                        "кодовой страницы 1251, а короткого имени (8.3) у него нет.\r\n"
                        "Выберите каталог с другим именем.",
                    "The installation directory " + Path +
                        " cannot be handed to the subsystems' libraries: its name has letters "
                        "outside code page 1251, and it has no short (8.3) name.\r\n"
                        "Choose a directory with another name.",
                    kErrorBox, Run().ErrorCaption);
      LoaderLog("OUT function LoadDlls");
      return false;
    }
    for (int i = 0; i < Tree->Count(); ++i) {
      TSysNode* node = Tree->Items(i);
      const std::string& library = node->Info.Library;
      if (library.empty()) {
        // The record is kept although there is nothing to call, so that PerformAll still meets the
        // subsystem and SetAll can line up TreeBuffers with Libraries by index.
        Libraries.push_back({nullptr, node});
        MarkCompleted(*node);
        continue;
      }
      platform::ModuleHandle handle = platform::LoadLibrary(library);
      if (handle != nullptr) {
        Libraries.push_back({handle, node});
        LoaderLog("library " + library + " loaded successful");
        continue;
      }
      LoaderLog("library " + library + " not loaded: " + platform::LibraryErrorText());
      std::string russian = "Не удалось загрузить " + library;
      std::string english = "not load lybrary  " + library;
      // Regim 1 installs, 2 uninstalls and 3 generates, and the text names the operation that will
      // be broken off. Any other mode reports just the failed library.
      switch (Regim) {
        case 1:
          russian += ". Инсталляция будет прервана.";
          english += ".Installation will be aborted";
          break;
        case 2:
          russian += ". Денсталяция будет прервана.";
          english += ".Unnstallation will be aborted";
          break;
        case 3:
          russian += ". Генерация будет прервана.";
          english += ".Generation will be aborted";
          break;
        default:
          russian = "Не удалось загрузить  " + library;
          break;
      }
      LoaderMessage(russian, english, kErrorBox, Run().ErrorCaption);
      result = false;
      // The first failure ends the loading. Libraries loaded before it keep their records and
      // handles, so UnloadDlls is needed after a false result too.
      break;
    }
  } catch (const std::exception& error) {
    // An exception is reported like a failed load, with its class name in front, and the records
    // made up to then stay for UnloadDlls.
    LoaderError(ClassNameOf(error) + ": " + MessageOf(error), Run().ErrorCaption, kErrorBox);
    result = false;
  }
  LoaderLog("OUT function LoadDlls");
  return result;
}

// Reaches every loaded library, whether its subsystem is still selected or not, and passes over
// one without the export. No answer is read back from the libraries.
void TCustomDLLLoader::Abort() {
  LoaderLog("IN procedure ABORT");
  for (const THndlRec& record : Libraries) {
    if (record.Handle == nullptr) continue;
    entry_.UserAbort = LookUp<VlmUserAbortProc>(record.Handle, VLM_EXPORT_USER_ABORT);
    if (entry_.UserAbort != nullptr) entry_.UserAbort();
  }
  LoaderLog("OUT procedure ABORT");
}

// Each library suspends its work through its own export, and one that lacks it is passed over. An
// exception ends the loop and is only logged, with no box.
void TCustomDLLLoader::SuspendAll() {
  LoaderLog("IN procedure SUSPENDALL");
  try {
    for (const THndlRec& record : Libraries) {
      if (record.Handle == nullptr) continue;
      LoaderLog("before calling UserSuspendThread :" + record.Node->Info.ShortName);
      // A local, not the slot: the worker may be using the slots at this very moment.
      auto suspend =
          LookUp<VlmUserSuspendThreadProc>(record.Handle, VLM_EXPORT_USER_SUSPEND_THREAD);
      if (suspend != nullptr) suspend();
    }
  } catch (const std::exception& error) {
    LoaderLog(ClassNameOf(error) + " : " + MessageOf(error));
  }
  LoaderLog("OUT procedure SUSPENDALL");
}

void TCustomDLLLoader::ResumeAll() {
  LoaderLog("IN procedure RESUMEALL");
  try {
    for (const THndlRec& record : Libraries) {
      if (record.Handle == nullptr) continue;
      LoaderLog("before calling UserResumeThread :" + record.Node->Info.ShortName);
      // A local again, for the same reason as in SuspendAll: writing to entry_ here could change a
      // slot the worker is about to call.
      auto resume =
          LookUp<VlmUserResumeThreadProc>(record.Handle, VLM_EXPORT_USER_RESUME_THREAD);
      if (resume != nullptr) resume();
    }
  } catch (const std::exception& error) {
    LoaderLog(ClassNameOf(error) + " : " + MessageOf(error));
  }
  LoaderLog("OUT procedure RESUMEALL");
}

// A library that cannot be freed does not stop the others; false means that at least one failed.
// Libraries is emptied in either case, so a second call does not free a handle twice.
bool TCustomDLLLoader::UnloadDlls() {
  LoaderLog("IN function UNLOADDLLS");
  bool result = true;
  for (const THndlRec& record : Libraries) {
    if (record.Handle == nullptr) continue;
    try {
      // A plain refusal (a handle the system does not know) is nothing the user could act
      // on: it is logged, and only an error raised while freeing gets a box.
      if (!FreeModule(record.Handle)) {
        LoaderLog("library " + record.Node->Info.Library + " not unloaded: " +
                  platform::LibraryErrorText());
        result = false;
      }
    } catch (const std::exception&) {
      const std::string& name = record.Node->Info.ShortName;
      LoaderMessage("Не удалось выгрузить библиотеку " + name,
                    "do not unload library " + name, kErrorBox, Run().ErrorCaption);
      result = false;
    }
  }
  while (!Libraries.empty()) Libraries.pop_back();
  // Every path of the stage ends here, the cancelled ones too.
  KeepInstalledSelected();
  LoaderLog("OUT function UNLOADDLLS");
  return result;
}

// Returns 1 when the pass ran to its end, 2 when the user chose to abort and 0 after an exception.
// A result of 1 does not mean that every library accepted its settings: those that refused are
// just no longer selected.
uint8_t TDllLoader::SetAll() {
  LoaderLog("IN function SETALL");
  TreeBuffers.clear();
  uint8_t result = 1;
  try {
    for (size_t j = 0; j < Libraries.size(); ++j) {
      const THndlRec& record = Libraries[j];
      if (record.Handle == nullptr) {
        // Each record gets an entry, null where there is no buffer, because ReadBackTrees pairs
        // TreeBuffers[j] with Libraries[j].
        TreeBuffers.push_back(nullptr);
        continue;
      }
      TSubsystemInfo& info = record.Node->Info;
      LoaderLog("get functions addesses : " + info.ShortName);
      try {
        GetEntryPoints(record.Handle);
      } catch (const std::exception& error) {
        LoaderLog(ClassNameOf(error) + ":" + MessageOf(error));
        TreeBuffers.push_back(nullptr);
        continue;
      }
      LoaderLog("set all : " + info.ShortName);
      if (entry_.SetLogCallBack != nullptr) {
        LoaderLog("call SETLOGCALLBACK");
        // Sent ahead of the tree and the other settings, so that a library can already log while
        // it receives them.
        entry_.SetLogCallBack(LogCallBack);
      }
      bool ok = true;
      if (entry_.SetTreePointer != nullptr) {
        LoaderLog("call SETTREEPOINTER");
        TreeBuffers.push_back(BuildTreeBuffer(*record.Node));
        // The library receives the raw address of the buffer's data, and ReadBackTrees later reads
        // the results from that same memory. TreeBuffers must keep the buffer alive until then; a
        // new SetAll, which clears the list, would free it.
        ok = entry_.SetTreePointer(TreeBuffers.back()->Data.get()) != 0;
        if (!ok) {
          LoaderMessage("Ошибка при передаче дерева подсистем",
                        "error of transmission of tree of subsystems", kErrorBox,
                        Run().ErrorCaption);
        }
      } else {
        TreeBuffers.push_back(nullptr);
      }
      // Skipped when the tree was refused. SetParams calls through the entry_ slots filled above
      // for this same record, so nothing may look up another library in between.
      if (ok) ok = SetParams(j);
      if (ok) {
        info.Selected = true;
        continue;
      }
      LoaderLog("error sending subsystems params : " + info.ShortName);
      // The library stays loaded, but AskAll and PerformAll pass it over from now on. Unless the
      // user aborts, the loop continues with the next subsystem; modes other than 1 and 2 do so
      // without asking.
      info.Selected = false;
      if (Regim == 1) {
        if (LoaderMessage("Прервать инсталляцию?", "To abort installation?",
                          kQuestionBox, Run().QuestionCaption) == platform::kIdYes) {
          LoaderLog("user abort installing");
          // The libraries after this one receive nothing, and TreeBuffers ends at this record, so
          // it may be shorter than Libraries.
          return 2;
        }
      } else if (Regim == 2) {
        if (LoaderMessage("Прервать деинсталляцию?", "To abort uninstallation?",
                          kQuestionBox, Run().QuestionCaption) == platform::kIdYes) {
          LoaderLog("user abort uninstalling");
          return 2;
        }
      }
    }
  } catch (const std::exception& error) {
    LoaderLog(ClassNameOf(error) + " : " + MessageOf(error));
    result = 0;
  }
  LoaderLog("OUT function SETALL");
  return result;
}

// Sends the settings to library j through the slots GetEntryPoints has just filled for it. A
// missing export is skipped and is not an error, so a library with none of them is accepted. Only
// the external parameter and the mode can be refused, by returning 0; the calls after those two
// are made without looking at a result.
bool TDllLoader::SetParams(size_t j) {
  LoaderLog("IN function SETPARAMS");
  const TSubsystemInfo& info = Libraries[j].Node->Info;
  try {
    if (entry_.SetExternalParameter != nullptr) {
      LoaderLog("call SETEXTERNALPARAMETER");
      if (entry_.SetExternalParameter(PluginTextOf(info.Parameter)) == 0) {
        // Modes other than 1 and 2 get no box here, but the refusal still returns false and SetAll
        // deselects the subsystem.
        if (Regim == 1) {
          LoaderMessage("Неверный параметр. Система " + info.SectionName +
                            "не будет установлена",
                        "Invalid parameter. Subsystem " + info.SectionName + "does not installing",
                        kErrorBox, Run().ErrorCaption);
        } else if (Regim == 2) {
          LoaderMessage("Неверный параметр. Система " + info.SectionName +
                            "не будет удалена",
                        "Invalid parameter. Subsystem " + info.SectionName +
                            "does not uninstalling",
                        kErrorBox, Run().ErrorCaption);
        }
        return false;
      }
    }
    if (entry_.SetIUGRegim != nullptr) {
      LoaderLog("call SETUIGREGIM");
      if (entry_.SetIUGRegim(Regim) == 0) {
        std::string russian = "Библиотека " + info.Library +
                              " не поддерживает режим инсталляции." + "\r\n";
        std::string english = "library " + info.Library + " do not have install regim." + "\r\n";
        if (Regim == 1) {
          LoaderMessage(russian + "Система " + info.SectionName + " не будет установлена",
                        english + "Subsystem " + info.SectionName + " not will be installed",
                        kWarningBox, Run().ErrorCaption);
        } else if (Regim == 2) {
          LoaderMessage(russian + "Система " + info.SectionName + " не будет удалена",
                        english + "Subsystem " + info.SectionName + " not will be uninstalled",
                        kWarningBox, Run().ErrorCaption);
        }
        return false;
      }
    }
    if (entry_.SetQuestionsLevel != nullptr) {
      LoaderLog("call SETQUESTIONSLEVEL");
      entry_.SetQuestionsLevel(QuestionsLevel);
    }
    if (entry_.SetPath != nullptr) {
      LoaderLog("call SETPATH");
      // The form LoadDlls prepared, not Path itself: the libraries take text in code page 1251,
      // and for some directories only the short name fits it.
      entry_.SetPath(plugin_path_.c_str());
    }
    if (entry_.SetClientNumber != nullptr) {
      LoaderLog("call SETCLIENTNUMBER");
      entry_.SetClientNumber(ClientNumber);
    }
    if (entry_.SetProgressCallBack != nullptr) {
      LoaderLog("call SETPROGRESSCALLBACK");
      // Passed on even when it is null, so a library has to expect that no progress callback
      // exists. The same holds for the hide and show callbacks below.
      entry_.SetProgressCallBack(ProgressCallBack);
    }
    if (entry_.SetSessionName != nullptr) {
      LoaderLog("call SETSESSIONNAME");
      entry_.SetSessionName(PluginTextOf(SessionName));
    }
    if (entry_.SetHideProgressCallBack != nullptr) {
      LoaderLog("call SETHIDEPROGRESSCALLBACK");
      entry_.SetHideProgressCallBack(HideProgressCallBack);
    }
    if (entry_.SetShowProgressCallBack != nullptr) {
      LoaderLog("call SETSHOWPROGRESSCALLBACK");
      entry_.SetShowProgressCallBack(ShowProgressCallBack);
    }
  } catch (const std::exception&) {
    LoaderLog("OUT function SETPARAMS");
    // An exception counts as a refusal: SetAll then deselects the subsystem and, in modes 1 and 2,
    // asks whether to abort.
    return false;
  }
  LoaderLog("OUT function SETPARAMS");
  return true;
}

void TDllLoader::AskAll() {
  LoaderLog("IN procedure ASKALL");
  // The outcome is left in AskResult instead of being returned: 1 when the pass ended normally, 2
  // for an abort by the user or a library, 0 after an exception.
  AskResult = 1;
  // The libraries' own questions speak the language of the loader's boxes: the interface
  // has no call for it, so it waits in the environment (set here, on the window thread,
  // while the worker waits and reads nothing).
  platform::SetHostVariable(VLM_LANGUAGE_VARIABLE, MessageLanguage == 1 ? "English" : "Russian");
  QuestionTail tail = TailFor(Regim);
  try {
    for (const THndlRec& record : Libraries) {
      TSubsystemInfo& info = record.Node->Info;
      if (record.Handle == nullptr || !info.Selected) continue;
      LoaderLog("before calling AskQuestions :" + info.ShortName);
      // Cleared before the call and set again only on VLM_RESULT_OK. A missing export, a refusal,
      // an unknown answer or an exception thus leaves the subsystem out of PerformAll without
      // further code.
      info.Selected = false;
      // The progress display is hidden first, since the library may now put its own questions on
      // the screen.
      if (HideProgressCallBack != nullptr) HideProgressCallBack();
      entry_.AskQuestions = LookUp<VlmAskQuestionsProc>(record.Handle, VLM_EXPORT_ASK_QUESTIONS);
      if (entry_.AskQuestions == nullptr) continue;
      uint8_t answer = entry_.AskQuestions();
      if (answer == VLM_RESULT_OK) {
        LoaderLog("AskQuestions = TRUE  :" + info.ShortName);
        info.Selected = true;
      } else if (answer == VLM_RESULT_FAILED) {
        LoaderLog("AskQuestions = FALSE  :" + info.ShortName);
        // The library has failed, but the user decides what follows: only Yes ends the round, and
        // any other answer leaves out this subsystem and goes on to the next.
        if (LoaderMessage("Система " + info.ShortName + tail.russian,
                          "subsystem " + info.ShortName + tail.english, kQuestionBox,
                          Run().QuestionCaption) == platform::kIdYes) {
          LoaderLog("user abort installation");
          AskResult = 2;
          break;
        }
      } else if (answer == VLM_RESULT_ABORT) {
        LoaderLog("abort installation");
        AskResult = 2;
      }
    }
  } catch (const std::exception& error) {
    LoaderLog(ClassNameOf(error) + " : " + MessageOf(error));
    AskResult = 0;
  }
  LoaderLog("OUT procedure ASKALL");
}

// Returns 1 when no abort or error was met, 2 for an abort and 0 after an exception. A
// cancellation found by go_on returns the result as it stands, normally 1, so the caller cannot
// recognize a cancelled run by this value.
uint8_t TDllLoader::PerformAll() {
  LoaderLog("IN procedure PERFORMALL");
  uint8_t result = 1;
  QuestionTail tail = TailFor(Regim);
  // The cancel checkpoint between libraries: false once the installation was cancelled.
  auto go_on = [this] {
    if (ProgressCallBack == nullptr) return true;
    try {
      return ProgressCallBack(100, "", 0) != 0;
    } catch (const std::exception&) {
      // An error in the callback does not count as a cancellation, nor does a missing callback;
      // only a returned 0 stops the loop.
      return true;
    }
  };
  try {
    for (const THndlRec& record : Libraries) {
      TSubsystemInfo& info = record.Node->Info;
      if (record.Handle == nullptr) {
        // LoadDlls has marked it already; doing it again makes the subtree complete whatever
        // happened to its selection in between.
        MarkCompleted(*record.Node);
        continue;
      }
      if (!info.Selected) continue;
      LoaderLog("before calling Perform :" + info.ShortName);
      // From here Selected means "done" and no longer "to do": it is set again only by the
      // outcome, so a library that throws leaves its subsystem unselected.
      info.Selected = false;
      entry_.Perform = LookUp<VlmPerformProc>(record.Handle, VLM_EXPORT_PERFORM);
      if (entry_.Perform != nullptr) {
        uint8_t outcome = entry_.Perform();
        // Asked before the outcome is looked at, so once the run is cancelled no failure question
        // appears. The subsystem then stays unselected here, even if its library reported success.
        if (!go_on()) return result;
        if (outcome == VLM_RESULT_OK) {
          LoaderLog("Perform = TRUE  :" + info.ShortName);
          info.Selected = true;
        } else if (outcome == VLM_RESULT_FAILED) {
          if (!info.Selected) {
            LoaderLog("Perform = FALSE  :" + info.ShortName);
            if (LoaderMessage("Система " + info.ShortName + tail.russian,
                              "subsystem " + info.ShortName + tail.english, kQuestionBox,
                              Run().QuestionCaption) == platform::kIdYes) {
              LoaderLog("user abort installation");
              result = 2;
              break;
            }
          }
        } else if (outcome == VLM_RESULT_ABORT) {
          // In an installation, a library that aborts keeps its subsystem selected, whereas one
          // that reports failure does not.
          if (Regim == 1) info.Selected = true;
          result = 2;
          LoaderLog("abort installation");
        }
      }
      // Also covers a library without the Perform export, which has not passed the checkpoint
      // above.
      if (!go_on()) return result;
    }
  } catch (const std::exception&) {
    result = 0;
  }
  LoaderLog("OUT procedure PERFORMALL");
  return result;
}

// Has to run before UnloadDlls, which empties Libraries and would leave nothing here to pair the
// buffers with.
void TDllLoader::ReadBackTrees() {
  // The second limit matters after SetAll has stopped early: with 5 libraries and an abort at the
  // second, TreeBuffers has 2 entries and the loop ends there.
  for (size_t j = 0; j < Libraries.size() && j < TreeBuffers.size(); ++j) {
    const TTreeBuffer* buffer = TreeBuffers[j].get();
    if (buffer == nullptr) continue;
    try {
      ReadBackTree(*Libraries[j].Node, buffer->Data.get(), buffer->Size);
    } catch (const std::exception&) {
      // One library's damaged buffer must not cost the others their results.
    }
  }
  // Comes after all the buffers, since any of them may have cleared the flag of a subsystem that
  // was installed before.
  KeepInstalledSelected();
}

}  // namespace vlm
