// The command line of setup.
#include "setup/app/setup_options.h"

#include <cctype>

#include "setup/app/exit_status.h"

namespace vlm {
namespace {

// Sorts the arguments of setup into switches and plain parameters, and builds the usage text.
// ProgramPieces works on the whole command line, while ParseSetupOptions expects the arguments
// left after the program's own name. Parsing goes through every argument even after a fault, so
// the result can hold parameters and settings together with an error; check the error field before
// using the rest.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "/NAME" or "/NAME=..." with a name of letters, or "/?". A host path such as
// "/tmp/x/temp.inf" has more than letters before any "=" and stays a path.
bool IsSlashSwitch(const std::string& arg) {
  // A lone "/" is no switch and stays a parameter.
  if (arg.size() < 2 || arg[0] != '/') return false;
  if (arg == "/?") return true;
  const size_t end = arg.find('=');
  const std::string name = arg.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  if (name.empty()) return false;
  for (char c : name) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

size_t ProgramPieces(const std::vector<std::string>& args,
                     const std::function<bool(const std::string&)>& exists) {
  // An existing first piece wins at once, so later arguments are not tried as part of the name.
  if (args.size() < 2 || exists(args[0])) return 1;
  std::string joined = args[0];
  // Here n counts the pieces joined so far. With "C:\Distrib\Velmora", "Setup" and "2\setup.exe",
  // n = 2 tries "C:\Distrib\Velmora Setup" and n = 3 tries the full path, which exists, so 3 is
  // returned.
  for (size_t n = 2; n <= args.size(); ++n) {
    joined += ' ';
    joined += args[n - 1];
    if (exists(joined)) return n;
  }
  return 1;
}

SetupOptions ParseSetupOptions(const std::vector<std::string>& args, bool posix_switches) {
  SetupOptions options;
  // The first fault is the one reported.
  auto fail = [&options](const std::string& why) {
    if (options.error.empty()) options.error = why;
  };
  for (const std::string& arg : args) {
    // A lone "-" passes as a parameter; anything longer that starts with "-" must be a known
    // switch or it is an error.
    const bool is_switch = IsSlashSwitch(arg) || (arg.size() > 1 && arg[0] == '-');
    if (!is_switch) {
      options.params.push_back(arg);
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string written = arg.substr(0, equals);
    const std::string name = Lower(written);
    const bool has_value = equals != std::string::npos;
    const std::string value = has_value ? arg.substr(equals + 1) : std::string();
    // Points at the field the switch fills, so the three file switches share one check; null means
    // another switch or an unknown one.
    std::optional<std::string>* file = name == "/answers"       ? &options.answers
                                       : name == "/saveanswers" ? &options.save_answers
                                       : name == "/log"         ? &options.log
                                                                : nullptr;
    if (file) {
      // Catches both "/log" and "/log=". When a switch is repeated, the last file given stays.
      if (value.empty()) {
        fail("the switch " + written + " needs a file: " + written + "=FILE");
      } else {
        *file = value;
      }
    } else if (!has_value && (name == "/?" || (posix_switches && name == "--help"))) {
      options.help = true;
    } else if (!has_value && posix_switches && name == "--version") {
      options.version = true;
    } else {
      fail("unknown switch " + arg);
    }
  }
  return options;
}

std::string SetupUsage(bool posix_switches) {
  std::string text =
      "Usage: setup [/answers=FILE] [/saveanswers=FILE] [/log=FILE]\n"
      "             [UNINSTALL | SAVED-STATE-FILE]\n"
      "\n"
      "Installs, changes or removes the system on this computer from the medium in the\n"
      "current directory (setup.idf).\n"
      "\n"
      "  UNINSTALL          offer the removal of the installed system\n"
      "  SAVED-STATE-FILE   go on with an installation after the restart it asked for\n"
      "  /answers=FILE      run unattended, every choice and answer taken from FILE\n"
      "  /saveanswers=FILE  record this run's choices and answers in FILE\n"
      "  /log=FILE          append the log to FILE (made with its directories when\n"
      "                     missing) instead of vlminst.log in the temporary directory\n";
  text += posix_switches ? "  /?, --help         show this text\n"
                           "  --version          show the version\n"
                         : "  /?                 show this text\n";
  text += "\nExit status:\n" + ExitStatusTable();
  return text;
}

}  // namespace vlm
