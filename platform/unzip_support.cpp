// Host-side files of the archive reader, through the platform's table of host calls.
#include "platform/unzip_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/attributes.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/host_calls.h"
#include "platform/host_files.h"
#include "platform/last_error.h"

namespace vlm::platform {
namespace {

// Same lock byte as FileStream uses, so both kinds of opener see each other's share modes.
constexpr off_t kShareLockOffset = off_t{1} << 62;

// Tries for a shared lock on a single byte far past any real file data, so it never gets in the
// way of reading. The request does not wait: a conflicting lock makes it fail at once. The lock
// belongs to the open file description, so it goes away when that is closed and needs no unlock
// call.
bool LockForReading(int fd) {
  // Zeroing matters beyond tidiness: open-file-description locks require l_pid to be 0.
  struct flock fl = {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareLockOffset;
  fl.l_len = 1;
  return g_host.fcntl_lock(fd, F_OFD_SETLK, &fl) == 0;
}

// The empty name counts too, since joined to a directory it would name the directory itself.
bool IsDotName(const std::string& name) { return name.empty() || name == "." || name == ".."; }

}  // namespace

// Whatever was open is closed first, so a failed call leaves the object closed. fd_ and name_ are
// set only after every check has passed; each earlier exit closes the new descriptor itself.
bool HostFile::OpenRead(const std::string& host, ShareMode share, OpenFailure* failure) {
  Close();
  const int fd = g_host.open(host.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    if (failure) *failure = {errno, SystemErrorText(errno)};
    return false;
  }
  struct stat st;
  // A read-only open succeeds on a directory, so directories are turned away here. Asking the
  // descriptor, not the path, checks the very object that was opened.
  if (g_host.fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    g_host.close(fd);
    if (failure) *failure = {EACCES, SystemErrorText(EACCES)};
    return false;
  }
  if (share != ShareMode::kDenyNone && !LockForReading(fd)) {
    g_host.close(fd);
    if (failure) *failure = {kSharingViolation, SystemErrorText(kSharingViolation)};
    return false;
  }
  fd_ = fd;
  name_ = host;
  return true;
}

// Resetting fd_ to -1 makes repeated calls harmless, which OpenRead, CreateFile and the destructor
// rely on.
void HostFile::Close() {
  if (fd_ >= 0) {
    g_host.close(fd_);
    fd_ = -1;
  }
}

// May return fewer bytes than asked for; 0 means the end of the file when count is not 0. A read
// interrupted by a signal is repeated, any other error raises.
size_t HostFile::Read(void* buffer, size_t count) {
  for (;;) {
    const ssize_t n = g_host.read(fd_, buffer, count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) throw EReadError("Stream read error");
  }
}

// Loops because the host may take only part of the data: of 10000 bytes with 4096 taken, p moves
// on by 4096 and 5904 remain for the next round. A count of 0 writes nothing.
void HostFile::Write(const void* data, size_t count) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t n = g_host.write(fd_, p, count);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing without saying why counts as a device error.
    if (n <= 0) ThrowWriteError(name_, n < 0 ? errno : EIO);
    p += n;
    count -= static_cast<size_t>(n);
  }
}

int64_t HostFile::Seek(int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::kBegin ? SEEK_SET
                     : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                      : SEEK_END;
  const off_t pos = g_host.lseek(fd_, offset, whence);
  if (pos < 0) throw EStreamError("Seek error");
  return pos;
}

// Unlike Read and Seek this does not raise: -1 reports the failure.
int64_t HostFile::Size() const {
  struct stat st;
  if (g_host.fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

// Follows symbolic links, so a link to a regular file counts, unlike the lstat checks made below a
// HostDirectory.
bool HostFileExists(const std::string& host) {
  struct stat st;
  return g_host.stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HostFileDosTime(const std::string& host, uint32_t* dos) {
  struct stat st;
  if (g_host.stat(host.c_str(), &st) != 0) return Fail(errno);
  *dos = UnixTimeToDos(st.st_mtime);
  return true;
}

// Uses stat, so the destination itself may be a link to a directory; links are refused only from
// Sub downwards. host_ changes only on success.
bool HostDirectory::Open(const std::string& host, bool create) {
  if (create && !detail::MakeHostDirectories(host)) return false;
  struct stat st;
  if (g_host.stat(host.c_str(), &st) != 0) return Fail(errno);
  if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
  // Trailing slashes go so that PathOf can add exactly one: "/tmp/out//" becomes "/tmp/out", while
  // "/" stays as it is.
  host_ = host;
  while (host_.size() > 1 && host_.back() == '/') host_.pop_back();
  return true;
}

std::string HostDirectory::PathOf(const std::string& name) const {
  return host_ == "/" ? "/" + name : host_ + "/" + name;
}

// An exact hit answers without reading the folder; lstat lets even a dangling link count as one.
// Otherwise the whole folder is scanned and names are compared in code page 1251. A name that does
// not fit that page, or a folder that cannot be read, gives `name` back unchanged.
std::string HostDirectory::Match(const std::string& name) const {
  struct stat st;
  if (g_host.lstat(PathOf(name).c_str(), &st) == 0) return name;
  bool lossless = false;
  const std::string wanted = Utf8ToCp1251(name, &lossless);
  if (!lossless) return name;
  DIR* dir = g_host.opendir(host_.c_str());
  if (!dir) return name;
  std::string found;
  while (struct dirent* entry = g_host.readdir(dir)) {
    const std::string candidate = entry->d_name;
    if (IsDotName(candidate)) continue;
    bool fits = false;
    // Entries that lose letters in the conversion are passed over, because their converted form no
    // longer identifies them. With "Readme.txt" and "readme.txt" both present, "README.TXT" gives
    // "Readme.txt", as 'R' sorts before 'r'.
    const std::string ansi = Utf8ToCp1251(candidate, &fits);
    // The first match in byte order, as every lookup of the machine takes it.
    if (fits && EqualNamesAnsi(ansi, wanted) && (found.empty() || candidate < found)) {
      found = candidate;
    }
  }
  g_host.closedir(dir);
  return found.empty() ? name : found;
}

bool HostDirectory::Sub(const std::string& name, bool create, HostDirectory* sub) const {
  // Only a single component is accepted: with a slash inside, the link check below would see just
  // the last part of the path.
  if (IsDotName(name) || name.find('/') != std::string::npos) return Fail(EINVAL);
  const std::string path = PathOf(Match(name));
  struct stat st;
  if (g_host.lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT || !create) return Fail(errno);
    // EEXIST is no failure: someone else may have made the entry since the first lstat. The second
    // lstat then decides what it really is.
    if (g_host.mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return Fail(errno);
    if (g_host.lstat(path.c_str(), &st) != 0) return Fail(errno);
  }
  // This test works only because lstat describes the link itself; stat would describe its target.
  if (S_ISLNK(st.st_mode)) return Fail(ELOOP);
  if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
  sub->host_ = path;
  return true;
}

// Anything but a directory counts, including a symbolic link, whose target is not looked at.
bool HostDirectory::FileExists(const std::string& name) const {
  struct stat st;
  return g_host.lstat(PathOf(Match(name)).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool HostDirectory::CreateFile(const std::string& name, uint32_t execute_bits, HostFile* file,
                               OpenFailure* failure) const {
  // Reports one code both ways, in `failure` when given and as the last error, so the two cannot
  // differ.
  auto fail = [&](int code) {
    if (failure) *failure = {code, SystemErrorText(code)};
    return Fail(code);
  };
  if (IsDotName(name) || name.find('/') != std::string::npos) return fail(EINVAL);
  const std::string path = PathOf(Match(name));
  struct stat st;
  // A failed lstat is not an error here: usually the file is just missing, and the open below
  // creates it or reports the real reason.
  if (g_host.lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return fail(ELOOP);
    if (S_ISDIR(st.st_mode)) return fail(EACCES);
    if (detail::IsReadOnly(path)) return fail(EACCES);
  }
  // Only execute bits get through the mask: 04755 & 0111 is 0111, giving 0755, and 0 gives 0644.
  // The fchmod after the open applies this mode regardless of the process's umask.
  const mode_t mode = 0644 | (execute_bits & 0111);
  // O_NOFOLLOW repeats the link check within the open itself, for a link that appears after the
  // lstat above.
  const int fd = g_host.open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return fail(errno == ELOOP ? ELOOP : errno);
  // An existing file keeps its old bits through O_TRUNC; the member's bits decide.
  g_host.fchmod(fd, mode);
  // The file held before is closed only now, so a failed call leaves `file` as it was.
  file->Close();
  file->fd_ = fd;
  file->name_ = path;
  return true;
}

// Unlinking a symbolic link removes the link and leaves its target alone.
bool HostDirectory::DeleteFile(const std::string& name) const {
  const std::string path = PathOf(Match(name));
  if (g_host.unlink(path.c_str()) != 0) return Fail(errno);
  return true;
}

bool HostDirectory::SetDosDateTime(const std::string& name, uint32_t dos) const {
  const std::string path = PathOf(Match(name));
  struct stat st;
  if (g_host.lstat(path.c_str(), &st) != 0) return Fail(errno);
  if (S_ISLNK(st.st_mode)) return Fail(ELOOP);
  // -1 is the conversion's sign for a value it cannot turn into a time, so it must not reach
  // utimens as a date.
  const time_t time = DosToUnixTime(dos);
  if (time == static_cast<time_t>(-1)) return Fail(EINVAL);
  // Access time and modification time, in that order, both get the same value.
  struct timespec times[2] = {{time, 0}, {time, 0}};
  if (g_host.utimens(path.c_str(), times) != 0) return Fail(errno);
  return true;
}

bool HostDirectory::SetAttributes(const std::string& name, uint32_t attributes) const {
  // Match finds the file under the spelling it has on disk, even if the caller's differs in case.
  const std::string path = PathOf(Match(name));
  struct stat st;
  if (g_host.lstat(path.c_str(), &st) != 0) return Fail(errno);
  if (S_ISLNK(st.st_mode)) return Fail(ELOOP);
  if (S_ISDIR(st.st_mode)) return true;  // directories report exactly 0x10
  return detail::WriteHostAttributes(path, attributes);
}

}  // namespace vlm::platform
