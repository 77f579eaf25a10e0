// The program entry of setup.
#include "setup/app/setup_entry.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/console.h"
#include "platform/directories.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/host_path.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/name_case.h"
#include "platform/paths.h"
#include "platform/registry/registry.h"
#include "platform/system_info.h"
#include "platform/test_hooks.h"
#include "setup/app/exit_status.h"
#include "setup/app/setup_options.h"
#include "setup/engine/continuation.h"
#include "setup/engine/engine_steps.h"
#include "setup/engine/files_in_use.h"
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
  if (auto* own = dynamic_cast<const Exception*>(&error)) return own->ClassName();
  return "Exception";
}

// The front end of this run: unattended with an answer file, else the GUI when it was built
// and a display is there. None, with the reason, otherwise.
std::shared_ptr<TSetupApplication> StartFrontEnd(const std::string& answers, int& argc,
                                                 char** argv, std::string* why) {
  if (!answers.empty()) {
    TAnswerFile file;
    if (!file.Load(answers, why)) return nullptr;
    auto front_end = std::make_shared<TUnattendedFrontEnd>(std::move(file));
    TUnattendedFrontEnd::InstallInterruptHandler(front_end.get());
    return front_end;
  }
#if defined(VLM_HAVE_WIN32_FRONT_END)
  (void)argc;
  (void)argv;
  std::unique_ptr<TSetupApplication> gui = MakeWin32Application(why);
  return std::shared_ptr<TSetupApplication>(std::move(gui));
#elif defined(VLM_HAVE_QT_FRONT_END)
  std::unique_ptr<TSetupApplication> gui = MakeQtApplication(argc, argv, why);
  return std::shared_ptr<TSetupApplication>(std::move(gui));
#else
  (void)argc;
  (void)argv;
  *why = "no answer file is given and this setup has no graphical front end";
  return nullptr;
#endif
}

// The host file an answer-file switch names, for the whole run: the run changes its
// current directory, and the plug-ins read the same file through VLM_ANSWERS.
std::string AnswerFileHostPath(const std::string& utf8) {
  const std::string host = platform::HostPath(utf8);
  return host.empty() ? utf8 : host;
}

// The file /log=FILE names, made absolute (the run changes its current directory), with its
// directories made when missing: a distribution tool names a path of its own.
std::string RunLogPath(const std::string& given) {
  std::string path = platform::FullPathName(given, platform::GetCurrentDirectory());
  // A network path (\\server\share\...) is left as given.
  if (path.empty()) path = given;
  const std::string directory = platform::DirectoryOf(path);
  if (!directory.empty() && !platform::DirectoryExists(directory)) {
    platform::ForceDirectories(directory);
  }
  return path;
}

// The switches that set an answer file stand for their environment variables, which the
// rest of the run (and the plug-ins it loads) read; a switch wins over the variable.
void ApplyAnswerSwitches(const SetupOptions& options) {
  if (options.answers) {
    platform::SetHostVariable("VLM_ANSWERS", AnswerFileHostPath(*options.answers));
  }
  if (options.save_answers) {
    platform::SetHostVariable("VLM_SAVEANSWERS", AnswerFileHostPath(*options.save_answers));
  }
}

// Handles the switches that end the run before it starts: a usage error, the usage, the
// version. Returns the exit status then, std::nullopt when the run goes on.
std::optional<int> HandleCommandLine(const SetupOptions& options, bool posix_switches) {
  const std::string usage = SetupUsage(posix_switches);
  if (!options.error.empty()) {
    // On a console one line says what is wrong; a box on Windows shows the usage with it.
    const std::string text =
        platform::kNativeWindows ? "setup: " + options.error + "\n\n" + usage
                                 : "setup: " + options.error + " (setup /? shows the usage)";
    platform::ShowProgramText(text, "Setup", platform::TextKind::kError);
    return ExitStatus(RunOutcome::kBadCommandLine);
  }
  if (options.help) {
    platform::ShowProgramText(usage, "Setup", platform::TextKind::kInformation);
    return ExitStatus(RunOutcome::kCompleted);
  }
  if (options.version) {
    platform::ShowProgramText("Velmora setup " VLM_VERSION, "Setup",
                              platform::TextKind::kInformation);
    return ExitStatus(RunOutcome::kCompleted);
  }
  return std::nullopt;
}

}  // namespace

std::string CommandLineText(const std::vector<std::string>& params) {
  std::string text;
  for (const std::string& param : params) {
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
    return Trim(UpperAZ(param->AsString())) == "ENGLISH" ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

void ClearUninstallMark() {
  auto registry = platform::OpenMachineRegistry();
  if (registry->KeyExists(platform::RegRoot::kCurrentUser, kUninstallMarkKey)) {
    registry->DeleteKey(platform::RegRoot::kCurrentUser, kUninstallMarkKey);
  }
}

int SetupMain(int argc, char** argv) {
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  const bool posix_switches = !platform::kNativeWindows;
  auto parse = [&](size_t program) {
    return ParseSetupOptions(
        std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(std::min(program, args.size())),
                                 args.end()),
        posix_switches);
  };
  SetupOptions options = parse(1);
  if (std::optional<int> status = HandleCommandLine(options, posix_switches)) return *status;
  // The program's own name may have come in pieces (a folder with blanks, started
  // unquoted): none of them is a parameter.
  const size_t program = ProgramPieces(args, [](const std::string& name) {
    try {
      return platform::FileExists(name) || platform::FileExists(name + ".exe");
    } catch (const std::exception&) {
      return false;  // no machine to ask: the pieces stay as they came
    }
  });
  if (program > 1) options = parse(program);
  ApplyAnswerSwitches(options);

  Dispatcher::Instance().BindToCurrentThread();
  std::string why;
  std::shared_ptr<TSetupApplication> application = StartFrontEnd(
      platform::GetHostVariable("VLM_ANSWERS").value_or(""), argc, argv, &why);
  if (!application) {
    std::fprintf(stderr, "setup: no front end can start: %s\n", why.c_str());
    return ExitStatus(RunOutcome::kCannotStart);
  }
  std::shared_ptr<FrontEnd> windows = application->Windows();
  std::shared_ptr<TAnswerRecorder> recorder;
  if (const auto save = platform::GetHostVariable("VLM_SAVEANSWERS"); save && !save->empty()) {
    recorder = std::make_shared<TAnswerRecorder>(windows, *save);
    windows = recorder;
  }
  SetFrontEnd(windows);
  // A test hook (progress_hold.h, test builds only): the worker waits at a named checkpoint
  // until cancelled.
  if (const auto hold = platform::TestHookValue(platform::TestHook::kHold)) {
    std::optional<TProgressHold> parsed = ParseProgressHold(*hold);
    parsed->OnHeld = [](const std::string& caption, int32_t position) {
      LogLine(" test hold at " + caption + " " + std::to_string(position) + "%");
      std::fprintf(stderr, "setup: test hold at \"%s\" %d%%, waiting for the cancel\n",
                   caption.c_str(), position);
    };
    SetProgressHold(std::move(parsed));
  }

  std::vector<std::string> params;
  for (const std::string& param : options.params) params.push_back(param);

  RunState& run = Run();
  RunOutcome outcome = RunOutcome::kFailed;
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
    if (options.log) {
      log_name = RunLogPath(*options.log);
    } else {
      log_name = run.TempPath;
      if (log_name.empty() || log_name.back() != '\\') log_name += '\\';
      log_name += "vlminst.log";
    }
    run.LogFile->SetFileName(log_name);
    run.LogFile->WriteHeader = false;
    run.LogFile->WriteLine("");
    run.LogFile->WriteLine("");
    log_ready = true;
    ClearUninstallMark();
    run.ContinueMode = false;
    if (!params.empty()) {
      const std::string text = CommandLineText(params);
      if (platform::EqualNames(text, "UNINSTALL")) {
        run.UninstallMode = true;
      } else {
        RemoveContinuationLink();
        run.ContinueMode = true;
        run.IDFFileName = text;
        LogLine(" command line parameter : " + run.IDFFileName);
      }
    }
    if (!platform::FileExists(run.IDFFileName)) {
      BilingualMessageBox(run.IDFFileName + " не найден",
                          run.IDFFileName + " does not exist", run.ErrorCaption,
                          platform::kMbTaskModal | platform::kMbIconError);
      run.LogFile.reset();
      return ExitStatus(RunOutcome::kCannotStart);
    }
    setup_idf = std::make_unique<TIDFTextFile>();
    run.SetupIDF = setup_idf.get();
    if (!setup_idf->LoadFromFile(run.IDFFileName)) {
      BilingualMessageBox("неверный формат файла " + run.IDFFileName,
                          "Invalid file format " + run.IDFFileName, run.ErrorCaption,
                          platform::kMbTaskModal | platform::kMbIconError);
      run.SetupIDF = nullptr;
      setup_idf.reset();
      run.LogFile.reset();
      return ExitStatus(RunOutcome::kCannotStart);
    }
    run.Language = ReadLanguage(setup_idf.get());

    // One setup at a time on a machine: a second run would clear and refill the
    // installation directory under the first one, which then records files that are gone.
    // The lock lasts as long as this run and goes with the process however it ends.
    platform::SetupInstanceLock instance_lock;
    if (instance_lock.Acquire() == platform::SetupInstanceLock::Outcome::kHeldElsewhere) {
      BilingualMessageBox("Программа установки уже работает на этом компьютере",
                          "Another setup is already running on this computer", run.ErrorCaption,
                          platform::kMbTaskModal | platform::kMbIconError);
      run.SetupIDF = nullptr;
      setup_idf.reset();
      run.LogFile.reset();
      return ExitStatus(RunOutcome::kAlreadyRunning);
    }

    TfmBackGrnd background;
    wizard = std::make_unique<TfmInstDlg>(*application, MakeStandardEngineSteps);
    background.UpdateCaptions();
    try {
      application->RunLoop(background, *wizard);
    } catch (...) {
      wizard.reset();
      throw;
    }
    if (recorder) recorder->Save(wizard->Choices);
    // Done only when every subsystem asked for is installed or removed: a subsystem left out
    // after its library failed, even when the run went on without it, is not done.
    const bool completed =
        wizard->WorkerStarted && wizard->Completed && wizard->Fields.LeftOut.empty();
    const bool cancelled = wizard->Cancelled;
    wizard.reset();
    if (run.NeedReboot) {
      RebootWindows();
      outcome = RunOutcome::kRestartRequired;
    } else if (completed && FilesLeftForRestart() > 0) {
      // Files held open by running programs are replaced or deleted when Windows restarts;
      // the restart is left to whoever runs setup (a deployment tool reads the status).
      LogLine(" restart required: " + std::to_string(FilesLeftForRestart()) +
              " files in use are replaced or deleted at the next restart");
      outcome = RunOutcome::kRestartRequired;
    } else {
      outcome = completed   ? RunOutcome::kCompleted
                : cancelled ? RunOutcome::kCancelled
                            : RunOutcome::kFailed;
    }
  } catch (const std::exception& error) {
    wizard.reset();
    run.SetupIDF = nullptr;
    setup_idf.reset();
    run.LogFile.reset();
    const std::string text = ErrorName(error) + error.what();
    CurrentFrontEnd().MessageBox(text, text, "", platform::kMbTaskModal);
    std::fprintf(stderr, "setup: %s\n", text.c_str());
    outcome = log_ready ? RunOutcome::kFailed : RunOutcome::kCannotStart;
  }
  run.SetupIDF = nullptr;
  setup_idf.reset();
  run.LogFile.reset();
  SetProgressHold(std::nullopt);
  SetFrontEnd(nullptr);
  return ExitStatus(outcome);
}

}  // namespace vlm
