// Loading, creating and saving the machine, and the calls that report its layout.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/emulated/machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/name_case.h"
#include "platform/drives.h"
#include "platform/emulated/host_calls.h"
#include "platform/emulated/host_errors.h"
#include "platform/emulated/machine_setup.h"
#include "platform/emulated/settings_file.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/paths.h"
#include "platform/system_info.h"

namespace vlm::platform {
namespace {

// Keeps one Machine per process, read from a settings file in its directory. Current() loads it on
// first use; when that fails, InitMachine creates or completes the directory under a file lock and
// the load is tried once more. Load and Save mirror each other, so a key or spelling changed in
// one must change in the other. The layout calls at the end answer from the machine's family, the
// environment or fixed paths.
char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

constexpr char kSettingsName[] = "machine.idf";
constexpr char kDriveCFolder[] = "drive_c";

// Guards loading and forgetting g_machine, not the fields of the Machine that Current() hands out.
std::mutex g_machine_mutex;
std::unique_ptr<Machine> g_machine;

// Save writes these words and ParseType compares against them, so changing one makes existing
// settings unreadable.
const char* TypeName(DriveType type) {
  switch (type) {
    case DriveType::kUnknown: return "unknown";
    case DriveType::kNoRootDir: return "none";
    case DriveType::kRemovable: return "removable";
    case DriveType::kFixed: return "fixed";
    case DriveType::kRemote: return "network";
    case DriveType::kCdRom: return "cdrom";
  }
  return "unknown";
}

// Unknown and none are not tried, so a drive section that names either is refused by Load.
bool ParseType(const std::string& text, DriveType* type) {
  for (DriveType t : {DriveType::kRemovable, DriveType::kFixed, DriveType::kRemote,
                      DriveType::kCdRom}) {
    if (EqualNames(text, TypeName(t))) {
      *type = t;
      return true;
    }
  }
  return false;
}

// Sets `ok` only when reading reached the end of the file; an empty file counts as read. After a
// read error the text may hold the part that came before it.
std::string ReadWholeFile(const std::string& host, bool* ok) {
  std::string text;
  *ok = false;
  int fd = g_host.open(host.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while ((n = g_host.read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  *ok = n == 0;
  g_host.close(fd);
  return text;
}

// realpath needs an existing path; for a missing one the text comes back as written, so create a
// directory before asking for its canonical form.
std::string Canonical(const std::string& host) {
  char buffer[PATH_MAX];
  if (::realpath(host.c_str(), buffer)) return buffer;
  return host;
}

// The directory of the running program, symlinks resolved.
std::string OwnDirectory() {
  std::string exe = Canonical("/proc/self/exe");
  size_t slash = exe.find_last_of('/');
  // "/usr/bin/tool" gives "/usr/bin", and "/tool" gives "/" rather than an empty string.
  return slash == std::string::npos || slash == 0 ? "/" : exe.substr(0, slash);
}

bool MakeHostDirs(const std::string& host) {
  std::string partial;
  size_t pos = 0;
  while (pos < host.size()) {
    // Searching from pos + 1 steps over the slash that ended the last prefix: "/a/b" makes "/a",
    // then "/a/b". On failure errno is still mkdir's, and InitMachine puts it in its message.
    size_t next = host.find('/', pos + 1);
    if (next == std::string::npos) next = host.size();
    partial = host.substr(0, next);
    pos = next;
    if (g_host.mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

Machine& Machine::Current() {
  // Held through creation as well. The mutex is not recursive, so nothing that Load or InitMachine
  // runs may call Current(); PopulateMachine is handed the machine for that reason.
  std::lock_guard<std::mutex> lock(g_machine_mutex);
  if (g_machine) return *g_machine;
  std::string dir = DefaultDirectory();
  std::string error;
  auto machine = std::make_unique<Machine>();
  if (!machine->Load(dir, &error)) {
    // InitMachine also fails on damaged settings, so those end in the exception and are not
    // overwritten.
    if (!InitMachine(dir, MachineOptions{}, &error) || !machine->Load(dir, &error)) {
      throw EOSError("The machine in \"" + dir + "\" cannot be used: " +
                     error);
    }
  }
  g_machine = std::move(machine);
  return *g_machine;
}

void Machine::Reset() {
  std::lock_guard<std::mutex> lock(g_machine_mutex);
  // References and Drive pointers obtained from the old machine dangle from here on.
  g_machine.reset();
}

std::string Machine::DefaultDirectory() {
  const char* named = std::getenv("VLM_MACHINE");
  if (named && *named) return named;
  const char* data = std::getenv("XDG_DATA_HOME");
  // The suffix belongs to the HOME branch only: HOME=/home/user gives /home/user/.local/share,
  // while XDG_DATA_HOME=/data is used as it is.
  std::string base = data && *data ? data : std::string(std::getenv("HOME") ? std::getenv("HOME")
                                                                            : "/") +
                                                "/.local/share";
  return base + "/velmora/machine";
}

// The pointer leads into drives_, so it is good only until a drive is added or removed or the
// machine is loaded again.
const Drive* Machine::FindDrive(char letter) const {
  letter = UpperLetter(letter);
  for (const auto& drive : drives_) {
    if (drive.letter == letter) return &drive;
  }
  return nullptr;
}

std::string Machine::HostPathOf(const std::string& windows) const {
  const Drive* drive = FindDrive(DriveLetterOf(windows));
  if (!drive) return "";
  std::string host = drive->host_root;
  // With C: at /m/drive_c, "C:\WINDOWS\TEMP" becomes /m/drive_c/WINDOWS/TEMP. A root of "/"
  // already ends in the slash, so none is added after it.
  for (const auto& part : SplitComponents(windows.substr(2))) {
    host += (host == "/" ? "" : "/") + part;
  }
  return host;
}

bool Machine::Load(const std::string& dir, std::string* error) {
  std::string canonical = Canonical(dir);
  bool ok = false;
  std::string text = ReadWholeFile(canonical + "/" + kSettingsName, &ok);
  if (!ok) {
    if (error) *error = "no settings file";
    return false;
  }
  SettingsFile settings;
  if (!settings.Parse(text, error)) return false;
  std::string family = settings.Get("Machine", "Platform", "NT");
  if (EqualNames(family, "NT")) {
    family_ = PlatformFamily::kNT;
  } else if (EqualNames(family, "9x")) {
    family_ = PlatformFamily::k9x;
  } else {
    if (error) *error = "unknown platform \"" + family + "\"";
    return false;
  }
  // Must be set before the drives are read, because relative roots are joined to it.
  dir_ = canonical;
  tools_dir_ = settings.Get("Machine", "Tools");
  // Current() may load the same object twice, and the first attempt can stop halfway through the
  // drives.
  drives_.clear();
  for (const auto& section : settings.sections()) {
    // Seven characters are "Drive " and one letter. "Machine" is just as long, so the prefix is
    // compared too; other sections are skipped without an error.
    if (section.name.size() != 7 || !EqualNames(section.name.substr(0, 6), "Drive ")) {
      continue;
    }
    Drive drive;
    drive.letter = UpperLetter(section.name[6]);
    if (drive.letter < 'A' || drive.letter > 'Z') continue;
    std::string root = settings.Get(section.name, "Root");
    if (root.empty()) {
      if (error) *error = "drive " + std::string(1, drive.letter) + ": has no root";
      return false;
    }
    // A relative root lies inside the machine, so that the directory can be moved.
    drive.host_root = Canonical(root[0] == '/' ? root : dir_ + "/" + root);
    if (!ParseType(settings.Get(section.name, "Type", "fixed"), &drive.type)) {
      if (error) *error = "drive " + std::string(1, drive.letter) + ": unknown type";
      return false;
    }
    drive.label = settings.Get(section.name, "Label");
    drive.read_only = settings.Get(section.name, "ReadOnly", "0") == "1";
    drives_.push_back(drive);
  }
  return true;
}

bool Machine::Save(std::string* error) const {
  SettingsFile settings;
  auto& machine = settings.AddSection("Machine");
  machine.values.emplace_back("Platform", family_ == PlatformFamily::kNT ? "NT" : "9x");
  machine.values.emplace_back("Tools", tools_dir_);
  for (const auto& drive : drives_) {
    auto& section = settings.AddSection(std::string("Drive ") + drive.letter);
    std::string root = drive.host_root;
    // Undoes the join in Load: with dir_ "/m", "/m/drive_c" is stored as "drive_c". The added
    // slash keeps "/m2/x" from matching.
    if (root.rfind(dir_ + "/", 0) == 0) root = root.substr(dir_.size() + 1);
    section.values.emplace_back("Root", root);
    section.values.emplace_back("Type", TypeName(drive.type));
    section.values.emplace_back("Label", drive.label);
    section.values.emplace_back("ReadOnly", drive.read_only ? "1" : "0");
  }
  if (!ReplaceFileAtomically(dir_ + "/" + kSettingsName, settings.Format())) {
    if (error) *error = "cannot write the settings: " + SystemErrorText(ErrorFromErrno(errno));
    return false;
  }
  return true;
}

bool Machine::AddDrive(const Drive& drive) {
  // Copied first, since `drive` may refer to an element of drives_ that RemoveDrive erases. A
  // replaced drive moves to the end of the list, and WindowsPathOf prefers the earlier of two
  // drives with equal roots.
  Drive added = drive;
  added.letter = UpperLetter(drive.letter);
  added.host_root = Canonical(drive.host_root);
  RemoveDrive(added.letter);
  drives_.push_back(added);
  return Save(nullptr);
}

bool Machine::RemoveDrive(char letter) {
  letter = UpperLetter(letter);
  std::erase_if(drives_, [letter](const Drive& d) { return d.letter == letter; });
  return Save(nullptr);
}

bool InitMachine(const std::string& dir, const MachineOptions& options, std::string* error) {
  if (!MakeHostDirs(dir)) {
    if (error) *error = "cannot create \"" + dir + "\": " + SystemErrorText(ErrorFromErrno(errno));
    return false;
  }
  std::string canonical = Canonical(dir);
  // Two processes may create the same machine at once; the lock makes one wait.
  int lock_fd = ::open((canonical + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // Closing the descriptor releases the lock, so every return below this block has to close it.
  if (lock_fd < 0 || ::flock(lock_fd, LOCK_EX) != 0) {
    if (lock_fd >= 0) ::close(lock_fd);
    if (error) *error = "cannot lock \"" + dir + "\": " + SystemErrorText(ErrorFromErrno(errno));
    return false;
  }
  Machine machine;
  bool ok = true;
  struct stat st;
  // Checked under the lock: a process that waited finds the settings the other one wrote and loads
  // them.
  bool has_settings = g_host.stat((canonical + "/" + kSettingsName).c_str(), &st) == 0;
  // Damaged settings are reported, never silently replaced by defaults.
  if (has_settings && !machine.Load(canonical, error)) {
    ::close(lock_fd);
    return false;
  }
  if (!has_settings) {
    machine.dir_ = canonical;
    machine.family_ = options.family;
    machine.tools_dir_ = options.tools_dir.empty() ? OwnDirectory() : Canonical(options.tools_dir);
    if (!MakeHostDirs(canonical + "/" + kDriveCFolder)) {
      if (error) *error = "cannot create drive C: " + SystemErrorText(ErrorFromErrno(errno));
      ok = false;
    }
    // The root starts with the canonical directory, so Save can store it as relative.
    machine.drives_.push_back({'C', canonical + "/" + kDriveCFolder, DriveType::kFixed, "", false});
    if (!options.no_z) {
      machine.drives_.push_back({'Z', "/", DriveType::kCdRom, "", !options.writable_z});
    }
    ok = ok && machine.Save(error);
  }
  // Runs for an existing machine too, which is how missing directories and registry values are
  // filled in.
  ok = ok && PopulateMachine(machine, error);
  ::close(lock_fd);
  return ok;
}

std::string GetWindowsDirectory() { return "C:\\WINDOWS"; }

// PopulateMachine spells out the same two paths, because the machine is not current while it is
// filled; keep them equal.
std::string GetSystemDirectory() {
  return Machine::Current().family() == PlatformFamily::kNT ? "C:\\WINDOWS\\SYSTEM32"
                                                            : "C:\\WINDOWS\\SYSTEM";
}

std::string GetTempPath() {
  std::string dir = GetEnvironmentVariable("TMP");
  if (dir.empty()) dir = GetEnvironmentVariable("TEMP");
  if (dir.empty()) dir = GetWindowsDirectory();
  // Callers such as SetupInstanceLock append a file name directly. The fallback above keeps `dir`
  // from being empty when back() is called.
  if (dir.back() != '\\') dir += '\\';
  return dir;
}

// In the 9x build number, 67766446 = 1034 * 65536 + 2222. The high word 1034 = 4 * 256 + 10
// repeats version 4.10, and the low word 2222 is the build.
OsVersionInfo GetVersionEx() {
  if (Machine::Current().family() == PlatformFamily::kNT) return {5, 1, 2600, 2, "Service Pack 2"};
  // Windows 98 Second Edition: the build's low word is above 1000, so not a Windows 95.
  return {4, 10, 67766446, 1, " A "};
}

}  // namespace vlm::platform
