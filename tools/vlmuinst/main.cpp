// vlmuinst PATH\uninst.idf: starts the program the uninstall definition names with its
// parameter, in the program's own directory, waits for it, and exits with its status; after
// a completed uninstallation it removes what setup could not remove while it ran. When the
// definition or the program is gone, it finishes the removal itself (uninstaller.h).
//
// A windowed program on Windows: it says what it has to say in a message box in the
// installation's language, never in a console window that closes before anyone reads it.
// In an unattended run (VLM_ANSWERS set, as for setup) there is nobody to click: the text
// goes to the setup log and, when the program has a console, to standard error or output.
// Every text is logged (in English) to the setup log, vlminst.log in the temporary
// directory, or the file /log=FILE names.
//
// vlmuinst PATH\uninst.idf /quiet is the uninstall entry's quiet string: no window and no
// answer file (the setup copy gets one that asks for the removal and nothing else), for the
// tools that run an uninstall command line and cannot set VLM_ANSWERS.
//
// Exit status: the started program's; else 0 when the removal is finished (or there was
// nothing left to remove), 1 when it is incomplete, 2 for a bad command line or a
// definition that cannot be used. With /quiet these three follow setup's table, so that a
// deployment tool reads one set of numbers (on Windows 0, 1603, 1639).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/host_path.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/directories.h"
#include "platform/process.h"
#include "platform/system_info.h"
#include "setup/app/exit_status.h"
#include "setup/engine/files_in_use.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/log_file.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"
#include "tools/vlmuinst/uninstaller.h"

namespace {

namespace u = vlm::uninstaller;

constexpr int kDone = 0;
constexpr int kIncomplete = 1;
constexpr int kUsage = 2;

// How this run talks to the user.
class TReporter {
 public:
  explicit TReporter(bool unattended) : unattended_(unattended) {}
  void SetLanguage(int language) { language_ = language; }

  void Tell(const u::TMessage& message, bool error) {
    vlm::LogLine(" vlmuinst: " + message.English);
    const std::string& text = language_ == 1 ? message.English : message.Russian;
    const auto kind = error ? vlm::platform::TextKind::kError : vlm::platform::TextKind::kInformation;
    if (unattended_) {
      vlm::platform::WriteProgramText("vlmuinst: " + text, kind);
      return;
    }
    vlm::platform::MessageBox(text, "",
                              vlm::platform::kMbTaskModal | (error ? vlm::platform::kMbIconError
                                                                   : vlm::platform::kMbIconInformation));
  }

 private:
  bool unattended_ = false;
  int language_ = 0;
};

// The full form of a file a switch names: the setup copy runs in another directory.
std::string FullPath(const std::string& given) {
  const std::string full = vlm::platform::FullPathName(given, vlm::platform::GetCurrentDirectory());
  return full.empty() ? given : full;  // a network path stays as given
}

// The setup log, appended to as setup does; a log that cannot be written costs nothing
// but its lines. `file`: the log /log=FILE names, made with its directories when missing.
void OpenLog(const std::optional<std::string>& file) {
  try {
    vlm::RunState& run = vlm::Run();
    run.LogFile = std::make_unique<vlm::TLogFile>();
    std::string name;
    if (file) {
      name = *file;
      const std::string directory = vlm::platform::DirectoryOf(name);
      if (!directory.empty() && !vlm::platform::DirectoryExists(directory)) {
        vlm::platform::ForceDirectories(directory);
      }
    } else {
      name = vlm::platform::GetTempPath();
      if (!name.empty() && name.back() != '\\') name += '\\';
      name += "vlminst.log";
    }
    run.LogFile->SetFileName(name);
    run.LogFile->WriteHeader = false;
    run.LogFile->WriteLine("");
  } catch (const std::exception&) {
    vlm::Run().LogFile.reset();
  }
}

// What the setup copy is started with beyond its definition's command line.
struct TPassOn {
  std::optional<std::string> log;  // full path
};

// The answer file of a quiet removal, written to the temporary directory and deleted when
// the run ends.
class TQuietAnswers {
 public:
  bool Write() {
    std::string name = vlm::platform::GetTempPath();
    if (!name.empty() && name.back() != '\\') name += '\\';
    name += "vlmquiet.txt";
    if (!vlm::platform::ReplaceFileAtomically(name, u::kQuietAnswers)) return false;
    path_ = name;
    const std::string host = vlm::platform::HostPath(name);
    vlm::platform::SetHostVariable("VLM_ANSWERS", host.empty() ? name : host);
    return true;
  }
  ~TQuietAnswers() {
    if (!path_.empty()) vlm::platform::DeleteFile(path_);
  }

 private:
  std::string path_;
};

// `own_status`: set when the status is this program's (not the setup copy's).
int Uninstall(const std::string& path, const TPassOn& pass_on, TReporter& reporter,
              bool* own_status) {
  *own_status = true;
  u::UninstallCommand command;
  u::TMessage error;
  const bool definition = vlm::platform::FileExists(path);
  if (definition && !u::ReadUninstallCommand(path, &command, &error)) {
    reporter.Tell(error, true);
    return kUsage;
  }
  if (definition && vlm::platform::FileExists(command.FileName)) {
    vlm::platform::StartupInfo startup;
    startup.current_directory = command.Directory;
    vlm::platform::Process process;
    std::string command_line = command.CommandLine;
    if (pass_on.log) command_line += " \"/log=" + *pass_on.log + "\"";
    if (!vlm::platform::CreateProcess(command_line, startup, &process)) {
      reporter.Tell({"Не удалось запустить " + command.CommandLine,
                     "cannot start " + command.CommandLine},
                    true);
      return kUsage;
    }
    vlm::LogLine(" vlmuinst: started " + command_line);
    process.Wait();
    // Setup has shown its own messages; its status is the run's.
    const int status = static_cast<int>(process.exit_code());
    *own_status = false;
    vlm::LogLine(" vlmuinst: " + command.FileName + " ended with status " + std::to_string(status));
    // A removal that left files in use to the restart has completed too.
    if (status == 0 || status == vlm::ExitStatus(vlm::RunOutcome::kRestartRequired)) {
      u::FinishCompletedUninstallation(path);
    }
    return status;
  }
  if (u::DirectoryOf(path).empty()) {
    reporter.Tell({"Файл удаления " + path + " не найден",
                   "uninstall definition " + path + " does not exist"},
                  true);
    return kUsage;
  }
  // The definition or the setup copy is gone: an uninstallation that got that far, or an
  // installation that is gone already.
  u::TMessage message;
  switch (u::FinishWithoutSetup(path, &message)) {
    case u::TFinish::kFinished:
    case u::TFinish::kAlreadyGone:
      reporter.Tell(message, false);
      return kDone;
    case u::TFinish::kIncomplete:
      reporter.Tell(message, true);
      return kIncomplete;
  }
  return kIncomplete;
}

// This program's own statuses as setup gives them, for a quiet removal.
int SetupStatus(int status) {
  switch (status) {
    case kDone:
      return vlm::ExitStatus(vlm::RunOutcome::kCompleted);
    case kIncomplete:
      return vlm::ExitStatus(vlm::RunOutcome::kFailed);
    default:
      return vlm::ExitStatus(vlm::RunOutcome::kCannotStart);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = vlm::platform::ProgramArguments(argc, argv);
  const u::TUninstallOptions options =
      u::ParseUninstallOptions(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
  TPassOn pass_on;
  if (options.Log) pass_on.log = FullPath(*options.Log);
  OpenLog(pass_on.log);
  vlm::Dispatcher::Instance().BindToCurrentThread();
  if (options.Answers) {
    // The setup copy reads it through the variable, as from setup's own switch.
    const std::string full = FullPath(*options.Answers);
    const std::string host = vlm::platform::HostPath(full);
    vlm::platform::SetHostVariable("VLM_ANSWERS", host.empty() ? full : host);
  }
  const auto answers = vlm::platform::GetHostVariable("VLM_ANSWERS");
  const bool have_answers = answers && !answers->empty();
  TReporter reporter(have_answers || options.Quiet);
  if (!options.Error.empty()) {
    reporter.Tell({"Использование: vlmuinst ПУТЬ\\uninst.idf [/quiet] [/answers=ФАЙЛ] [/log=ФАЙЛ]\n" +
                       options.Error,
                   "usage: vlmuinst PATH\\uninst.idf [/quiet] [/answers=FILE] [/log=FILE]\n" +
                       options.Error},
                  true);
    vlm::Run().LogFile.reset();
    return options.Quiet ? vlm::ExitStatus(vlm::RunOutcome::kBadCommandLine) : kUsage;
  }
  const std::string& path = options.Definition;
  reporter.SetLanguage(u::InstallationLanguage(path));
  vlm::LogLine(" vlmuinst " + path + (options.Quiet ? " /quiet" : ""));
  TQuietAnswers quiet_answers;
  if (options.Quiet && !have_answers && !quiet_answers.Write()) {
    reporter.Tell({"Не удалось записать файл ответов в " + vlm::platform::GetTempPath(),
                   "cannot write the answer file of a quiet removal in " +
                       vlm::platform::GetTempPath()},
                  true);
    vlm::Run().LogFile.reset();
    return SetupStatus(kUsage);
  }
  bool own_status = false;
  int status = Uninstall(path, pass_on, reporter, &own_status);
  if (options.Quiet && own_status) status = SetupStatus(status);
  if (own_status && status == kDone && vlm::FilesLeftForRestart() > 0) {
    vlm::LogLine(" vlmuinst: restart required: files in use are deleted at the next restart");
    status = vlm::ExitStatus(vlm::RunOutcome::kRestartRequired);
  }
  vlm::Run().LogFile.reset();
  return status;
}
