// The program entry of setup.
#include "setup/startup/setup_entry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "platform/registry/registry.h"
#include "setup/engine/continuation.h"
#include "setup/engine/engine_steps.h"
#include "setup/engine/progress_hold.h"
#include "setup/idf/idf_param.h"
#include "setup/idf/idf_section.h"
#include "setup/idf/idf_text_file.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/front_end.h"
#include "setup/startup/log_file.h"
#include "setup/startup/message_boxes.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"
#include "setup/ui/answer_file.h"
#include "setup/ui/application.h"
#include "setup/ui/back_grnd.h"
#include "setup/ui/inst_dlg.h"
#include "setup/ui/unattended/unattended_front_end.h"

namespace vlm {
namespace {

constexpr char kUninstallMarkKey[] = "SOFTWARE\\VLMUNINSTALL";

std::string ErrorName(const std::exception& error) {
  // A HandedOverError reports the class name it was given, so an error raised on the window thread
  // keeps its name here.
  if (auto* own = dynamic_cast<const Exception*>(&error)) return own->ClassName();
  return "Exception";
}

// The front end of this run: unattended with VLM_ANSWERS, else the GUI when it was built and
// a display is there. None, with the reason, otherwise.
std::shared_ptr<TSetupApplication> StartFrontEnd(int& argc, char** argv, std::string* why) {
  const char* answers = std::getenv("VLM_ANSWERS");
  // A variable that is set but empty counts as not set.
  if (answers && *answers) {
    TAnswerFile file;
    // An answer file that fails to load ends the start with the reason in `why`; it does not fall
    // back to the graphical front end.
    if (!file.Load(answers, why)) return nullptr;
    auto front_end = std::make_shared<TUnattendedFrontEnd>(std::move(file));
    // The handler gets a bare pointer; ownership stays with the shared_ptr returned below.
    TUnattendedFrontEnd::InstallInterruptHandler(front_end.get());
    return front_end;
  }
#ifdef VLM_HAVE_QT_FRONT_END
  std::unique_ptr<TSetupApplication> gui = MakeQtApplication(argc, argv, why);
  return std::shared_ptr<TSetupApplication>(std::move(gui));
#else
  (void)argc;
  (void)argv;
  *why = "VLM_ANSWERS is not set and this setup has no graphical front end";
  return nullptr;
#endif
}

}  // namespace

std::string CommandLineText(const std::vector<std::string>& params) {
  std::string text;
  for (const std::string& param : params) {
    // The space depends on the text so far, not on the parameter. "C:\My" and "setup.idf" give
    // "C:\My setup.idf", so an unquoted path with single spaces survives; a leading empty
    // parameter adds nothing, while an empty one in the middle leaves two spaces.
    if (!Trim(text).empty()) text += ' ';
    text += param;
  }
  return text;
}

std::string GetTempDirectory() {
  std::string path = platform::GetTempPath();
  if (path.size() > 260) path.resize(260);
  return path;
}

uint8_t ReadLanguage(const TIDFTextFile* file) {
  try {
    if (!file) return 0;
    const TIDFSection* section = file->FindSection("Language");
    if (!section) return 0;
    const TIDFParam* param = section->FindParam("Language");
    if (!param) return 0;
    // Any value other than ENGLISH means Russian, just as a missing file, section or parameter
    // does.
    return Trim(UpperAZ(param->AsString())) == "ENGLISH" ? 1 : 0;
  } catch (...) {
    // A failure to read the language must not stop setup, so it too falls back to Russian.
    return 0;
  }
}

void ClearUninstallMark() {
  platform::Registry registry(platform::MachineRegistryFile());
  if (registry.KeyExists(platform::RegRoot::kCurrentUser, kUninstallMarkKey)) {
    registry.DeleteKey(platform::RegRoot::kCurrentUser, kUninstallMarkKey);
  }
}

int SetupMain(int argc, char** argv) {
  // Comes before anything that may show a window: while no thread is bound, Invoke runs a task on
  // whichever thread calls it.
  Dispatcher::Instance().BindToCurrentThread();
  std::string why;
  std::shared_ptr<TSetupApplication> application = StartFrontEnd(argc, argv, &why);
  if (!application) {
    std::fprintf(stderr, "setup: no front end can start: %s\n", why.c_str());
    return kExitCannotStart;
  }
  std::shared_ptr<FrontEnd> windows = application->Windows();
  std::shared_ptr<TAnswerRecorder> recorder;
  if (const char* save = std::getenv("VLM_SAVEANSWERS"); save && *save) {
    // The recorder wraps the real windows and takes their place, so calls made through
    // CurrentFrontEnd reach it first.
    recorder = std::make_shared<TAnswerRecorder>(windows, save);
    windows = recorder;
  }
  // Must precede the first box, or CurrentFrontEnd would fall back to the platform's own.
  SetFrontEnd(windows);
  // A test seam (progress_hold.h): the worker waits at a named checkpoint until cancelled.
  if (const char* hold = std::getenv("VLM_TEST_HOLD"); hold && *hold) {
    std::optional<TProgressHold> parsed = ParseProgressHold(hold);
    parsed->OnHeld = [](const std::string& caption, int32_t position) {
      LogLine(" test hold at " + caption + " " + std::to_string(position) + "%");
      std::fprintf(stderr, "setup: test hold at \"%s\" %d%%, waiting for the cancel\n",
                   ToUtf8(caption).c_str(), position);
    };
    SetProgressHold(std::move(parsed));
  }

  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) params.push_back(platform::Utf8ToCp1251(argv[i]));

  RunState& run = Run();
  int status = kExitNotCompleted;
  // Tells the handler at the end how far the start got: a failure before the log took its first
  // lines exits with kExitCannotStart, a later one with kExitNotCompleted.
  bool log_ready = false;
  std::unique_ptr<TIDFTextFile> setup_idf;
  std::unique_ptr<TfmInstDlg> wizard;
  std::string log_name;
  try {
    run.IDFFileName = "setup.idf";
    run.LicenceFileName = "licence.txt";
    run.UninstFileName = "uninst.inf";
    run.TempPath = GetTempDirectory();
    run.StartDir = platform::GetCurrentDirectory();
    run.LogFile = std::make_unique<TLogFile>();
    log_name = run.TempPath;
    // The directory may come with or without its final backslash: "C:\TEMP" and "C:\TEMP\" both
    // give "C:\TEMP\vlminst.log". The lock file below reuses this prefix.
    if (log_name.empty() || log_name.back() != '\\') log_name += '\\';
    run.LogFile->SetFileName(log_name + "vlminst.log");
    run.LogFile->WriteHeader = false;
    // The empty lines still get their time stamps and set this run apart from earlier ones in the
    // same file. They also prove the log can be written: if it stays busy through about five
    // seconds of retries, the error ends the run here.
    run.LogFile->WriteLine("");
    run.LogFile->WriteLine("");
    log_ready = true;
    ClearUninstallMark();
    run.ContinueMode = false;
    if (!params.empty()) {
      const std::string text = CommandLineText(params);
      // The whole joined text must match. Anything else, even "UNINSTALL" followed by another
      // word, is taken as the name of the setup file to continue with.
      if (platform::EqualNamesAnsi(text, "UNINSTALL")) {
        run.UninstallMode = true;
      } else {
        RemoveContinuationLink();
        run.ContinueMode = true;
        run.IDFFileName = text;
        LogLine(" command line parameter : " + run.IDFFileName);
      }
    }
    if (!platform::FileExists(run.IDFFileName)) {
      // Language is still 0 at this point, so the box shows the Russian text while the log gets
      // the English one.
      BilingualMessageBox(run.IDFFileName + Ansi(" не найден"),
                          run.IDFFileName + " does not exist", run.ErrorCaption,
                          platform::kMbTaskModal | platform::kMbIconError);
      // The log closes only after the box, because BilingualMessageBox writes to it.
      run.LogFile.reset();
      return kExitCannotStart;
    }
    setup_idf = std::make_unique<TIDFTextFile>();
    // A borrowed pointer: each way out of this function that frees setup_idf clears it first.
    run.SetupIDF = setup_idf.get();
    if (!setup_idf->LoadFromFile(run.IDFFileName)) {
      BilingualMessageBox(Ansi("неверный формат файла ") + run.IDFFileName,
                          "Invalid file format " + run.IDFFileName, run.ErrorCaption,
                          platform::kMbTaskModal | platform::kMbIconError);
      run.SetupIDF = nullptr;
      setup_idf.reset();
      run.LogFile.reset();
      return kExitCannotStart;
    }
    run.Language = ReadLanguage(setup_idf.get());

    // One setup at a time on a machine: a second run would clear and refill the
    // installation directory under the first one, which then records files that are gone.
    // The lock lasts as long as this run and goes with the process however it ends.
    platform::FileStream instance_lock;
    platform::OpenFailure lock_failure;
    // The open handle is the lock, not the file's existence, so a file left by an earlier run does
    // not block this one. Only a sharing violation refuses the run; after any other open failure
    // setup goes on.
    if (!instance_lock.TryOpen(log_name + "vlmsetup.lck",
                               platform::OpenMode::kOpenOrCreate, platform::ShareMode::kExclusive,
                               &lock_failure) &&
        lock_failure.code == platform::kSharingViolation) {
      BilingualMessageBox(Ansi("Программа установки уже работает на этом компьютере"),
                          "Another setup is already running on this computer", run.ErrorCaption,
                          platform::kMbTaskModal | platform::kMbIconError);
      run.SetupIDF = nullptr;
      setup_idf.reset();
      run.LogFile.reset();
      return kExitNotCompleted;
    }

    TfmBackGrnd background;
    wizard = std::make_unique<TfmInstDlg>(*application, MakeStandardEngineSteps);
    background.UpdateCaptions();
    try {
      application->RunLoop(background, *wizard);
    } catch (...) {
      // The wizard must go while `background` still exists. Unwinding to the outer handler would
      // destroy `background` first, since it is local to the try block and `wizard` is declared
      // outside it.
      wizard.reset();
      throw;
    }
    if (recorder) recorder->Save(wizard->Choices);
    // Read before the wizard is destroyed, like the choices saved above.
    const bool completed = wizard->WorkerStarted && wizard->Completed;
    wizard.reset();
    // A needed restart decides the exit status by itself, whether or not the worker completed.
    if (run.NeedReboot) {
      RebootWindows();
      status = kExitRestart;
    } else {
      status = completed ? kExitCompleted : kExitNotCompleted;
    }
  } catch (const std::exception& error) {
    // Repeated from the inner handler for errors raised after the wizard was made but outside
    // RunLoop; resetting an empty pointer does nothing.
    wizard.reset();
    run.SetupIDF = nullptr;
    setup_idf.reset();
    run.LogFile.reset();
    const std::string text = ErrorName(error) + error.what();
    // Calls the front end directly, not through ShowPlainMessageBox: this is already the window
    // thread, and the log has just been closed.
    CurrentFrontEnd().MessageBox(text, text, "", platform::kMbTaskModal);
    std::fprintf(stderr, "setup: %s\n", ToUtf8(text).c_str());
    status = log_ready ? kExitNotCompleted : kExitCannotStart;
  }
  // The error path falls through to here as well, where the repeated resets have no effect.
  run.SetupIDF = nullptr;
  setup_idf.reset();
  run.LogFile.reset();
  SetProgressHold(std::nullopt);
  // Drops only the global reference; `windows` and `application` keep their objects until the
  // function returns.
  SetFrontEnd(nullptr);
  return status;
}

}  // namespace vlm
