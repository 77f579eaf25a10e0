// Host-side files of the archive reader, through the platform's table of host calls.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/unzip_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/attributes.h"
#include "platform/codepage.h"
#include "platform/name_case.h"
#include "platform/emulated/host_calls.h"
#include "platform/emulated/host_errors.h"
#include "platform/emulated/host_files.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/host_path.h"
#include "platform/last_error.h"

namespace vlm::platform {
namespace {

// Same lock byte as FileStream uses, so both kinds of opener see each other's share modes.
constexpr off_t kShareLockOffset = off_t{1} << 62;

bool LockForReading(int fd) {
  struct flock fl = {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareLockOffset;
  fl.l_len = 1;
  return g_host.fcntl_lock(fd, F_OFD_SETLK, &fl) == 0;
}

bool IsDotName(const std::string& name) { return name.empty() || name == "." || name == ".."; }

// The permission bits the process's file-creation mask takes away, read once: a new file
// whose wanted bits survive the mask needs no fchmod. When the mask cannot be read, every
// new file gets its bits set.
mode_t CreationMask() {
  static const mode_t mask = [] {
    std::string status;
    if (!ReadHostFile("/proc/self/status", &status)) return mode_t{0777};
    const size_t at = status.find("\nUmask:");
    if (at == std::string::npos) return mode_t{0777};
    return static_cast<mode_t>(std::strtoul(status.c_str() + at + 8, nullptr, 8) & 0777);
  }();
  return mask;
}

}  // namespace

// What one Open has learnt of the folders below it. A folder's names are read from the host
// at most once (when a name is not there exactly and a case twin must be looked for) and are
// kept up to date by what is created and deleted through it, so that extracting thousands of
// members into one folder does not read that folder thousands of times. The directories
// that share it may be used from several threads at once, each on names of its own: the
// index is read and changed under its lock, while the host calls that create, stamp and
// change files run outside it, so that the threads of an extraction overlap in them.
struct HostNameIndex {
  enum class Kind { kUnknown, kDirectory, kFile, kOther };
  struct Name {
    Kind kind = Kind::kUnknown;  // as last seen by lstat or made here
    uint32_t reported = 0;       // the attributes the file reports, when known (else 0)
  };
  struct Folder {
    bool listed = false;                // `names` holds every entry of the folder
    std::unordered_map<std::string, Name> names;  // host names known to be there
    // Once listed: the names by their folded form (name_case.h), each set in host byte
    // order, so that a case twin is the first of its set.
    std::unordered_map<std::string, std::set<std::string>> twins;
  };
  std::unordered_map<std::string, Folder> folders;  // by host path; references stay valid
  std::mutex mutex;

  static Kind KindOf(mode_t mode) {
    return S_ISDIR(mode) ? Kind::kDirectory : S_ISREG(mode) ? Kind::kFile : Kind::kOther;
  }

  static bool FoldedName(const std::string& name, std::string* folded) {
    // A host name that is not UTF-8 text has no case twins.
    if (!IsValidUtf8(name)) return false;
    *folded = UpperName(name);
    return true;
  }

  static Name& Remember(Folder& folder, const std::string& name, Name what) {
    auto [it, added] = folder.names.try_emplace(name, what);
    if (!added) it->second = what;
    std::string folded;
    if (added && folder.listed && FoldedName(name, &folded)) folder.twins[folded].insert(name);
    return it->second;
  }

  static void Forget(Folder& folder, const std::string& name) {
    folder.names.erase(name);
    std::string folded;
    if (!FoldedName(name, &folded)) return;
    auto twins = folder.twins.find(folded);
    if (twins != folder.twins.end()) twins->second.erase(name);
  }

  // Reads the folder's entries; false (nothing learnt) when it cannot be read.
  static bool List(Folder& folder, const std::string& host) {
    DIR* dir = g_host.opendir(host.c_str());
    if (!dir) return false;
    folder.listed = true;
    std::string folded;
    for (const auto& [name, what] : folder.names) {
      if (FoldedName(name, &folded)) folder.twins[folded].insert(name);
    }
    while (struct dirent* entry = g_host.readdir(dir)) {
      const std::string name = entry->d_name;
      if (IsDotName(name)) continue;
      folder.names.try_emplace(name);
      if (FoldedName(name, &folded)) folder.twins[folded].insert(name);
    }
    g_host.closedir(dir);
    return true;
  }
};

namespace {

// The lock of a directory's index; none for a directory never opened, whose lookups use an
// index of their own.
std::unique_lock<std::mutex> LockIndex(const std::shared_ptr<HostNameIndex>& index) {
  return index ? std::unique_lock<std::mutex>(index->mutex) : std::unique_lock<std::mutex>();
}

// A directory's folder record and the name `wanted` as it exists there: itself, else its
// first case twin in host byte order; "" when neither exists. Made and used under the
// index's lock.
class Lookup {
 public:
  Lookup(const std::string& host, const std::shared_ptr<HostNameIndex>& index, const std::string& wanted)
      : host_(host), index_(index ? *index : scratch_), folder_(index_.folders[host]) {
    found_ = Find(wanted);
  }

  const std::string& found() const { return found_; }
  HostNameIndex::Folder& folder() { return folder_; }
  HostNameIndex& index() { return index_; }
  HostNameIndex::Name& name() { return folder_.names[found_]; }
  std::string PathOf(const std::string& name) const { return host_ == "/" ? "/" + name : host_ + "/" + name; }
  std::string path() const { return PathOf(found_); }

  // Makes sure the found entry's kind is known, by lstat when it is not; false (last error
  // set) when it is gone.
  bool Examine() {
    HostNameIndex::Name& what = name();
    if (what.kind != HostNameIndex::Kind::kUnknown) return true;
    struct stat st;
    if (g_host.lstat(path().c_str(), &st) != 0) {
      const int code = errno;
      if (code == ENOENT) HostNameIndex::Forget(folder_, found_);
      return Fail(code);
    }
    what.kind = HostNameIndex::KindOf(st.st_mode);
    return true;
  }
  // Takes `name` as there, of a kind not yet known: someone made it since the folder was
  // read.
  void Settle(const std::string& name) {
    HostNameIndex::Remember(folder_, name, {});
    found_ = name;
  }

  bool IsLink() const {
    struct stat st;
    return g_host.lstat(path().c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

 private:
  std::string Find(const std::string& wanted) {
    if (folder_.names.count(wanted)) return wanted;
    if (!folder_.listed) {
      struct stat st;
      if (g_host.lstat(PathOf(wanted).c_str(), &st) == 0) {
        HostNameIndex::Remember(folder_, wanted, {HostNameIndex::KindOf(st.st_mode), 0});
        return wanted;
      }
    }
    std::string folded;
    if (!HostNameIndex::FoldedName(wanted, &folded)) return "";
    if (!folder_.listed && !HostNameIndex::List(folder_, host_)) return "";
    if (folder_.names.count(wanted)) return wanted;
    auto twins = folder_.twins.find(folded);
    return twins == folder_.twins.end() || twins->second.empty() ? "" : *twins->second.begin();
  }

  HostNameIndex scratch_;  // for a directory that was never opened
  const std::string& host_;
  HostNameIndex& index_;
  HostNameIndex::Folder& folder_;
  std::string found_;
};

}  // namespace

bool HostFile::OpenRead(const std::string& host, ShareMode share, OpenFailure* failure) {
  Close();
  const int fd = g_host.open(host.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    if (failure) *failure = OpenFailure::Of(ErrorFromErrno(errno));
    return false;
  }
  struct stat st;
  if (g_host.fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    g_host.close(fd);
    if (failure) *failure = OpenFailure::Of(ErrorCode::kAccessDenied);
    return false;
  }
  if (share != ShareMode::kDenyNone && !LockForReading(fd)) {
    g_host.close(fd);
    if (failure) *failure = OpenFailure::Of(ErrorCode::kSharingViolation);
    return false;
  }
  handle_ = fd;
  name_ = host;
  return true;
}

void HostFile::Close() {
  if (handle_ != kNoHandle) {
    g_host.close(Fd(handle_));
    handle_ = kNoHandle;
  }
}

size_t HostFile::Read(void* buffer, size_t count) {
  for (;;) {
    const ssize_t n = g_host.read(Fd(handle_), buffer, count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) throw EReadError("Stream read error");
  }
}

void HostFile::Write(const void* data, size_t count) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t n = g_host.write(Fd(handle_), p, count);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing without saying why counts as a device error.
    if (n <= 0) ThrowWriteError(name_, ErrorFromErrno(n < 0 ? errno : EIO));
    p += n;
    count -= static_cast<size_t>(n);
  }
}

int64_t HostFile::Seek(int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::kBegin ? SEEK_SET
                     : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                      : SEEK_END;
  const off_t pos = g_host.lseek(Fd(handle_), offset, whence);
  if (pos < 0) throw EStreamError("Seek error");
  return pos;
}

int64_t HostFile::Size() const {
  struct stat st;
  if (g_host.fstat(Fd(handle_), &st) != 0) return -1;
  return st.st_size;
}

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

bool HostDirectory::Open(const std::string& host, bool create) {
  struct stat st;
  if (g_host.stat(host.c_str(), &st) != 0) {
    if (!create || errno != ENOENT) return Fail(errno);
    if (!detail::MakeHostDirectories(host)) return false;
    if (g_host.stat(host.c_str(), &st) != 0) return Fail(errno);
  }
  if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
  host_ = host;
  while (host_.size() > 1 && host_.back() == '/') host_.pop_back();
  index_ = std::make_shared<HostNameIndex>();
  return true;
}

std::string HostDirectory::PathOf(const std::string& name) const {
  return host_ == "/" ? "/" + name : host_ + "/" + name;
}

std::string HostDirectory::Match(const std::string& name) const {
  const auto lock = LockIndex(index_);
  Lookup lookup(host_, index_, name);
  return lookup.found().empty() ? name : lookup.found();
}

bool HostDirectory::Sub(const std::string& name, bool create, HostDirectory* sub) const {
  using Kind = HostNameIndex::Kind;
  if (IsDotName(name) || name.find('/') != std::string::npos) return Fail(EINVAL);
  const auto lock = LockIndex(index_);
  Lookup lookup(host_, index_, name);
  if (lookup.found().empty()) {
    if (!create) return Fail(ENOENT);
    const std::string path = lookup.PathOf(name);
    if (g_host.mkdir(path.c_str(), 0755) == 0) {
      HostNameIndex::Remember(lookup.folder(), name, {Kind::kDirectory, 0});
      lookup.index().folders[path].listed = true;  // new, so known to be empty
      sub->host_ = path;
      sub->index_ = index_;
      return true;
    }
    if (errno != EEXIST) return Fail(errno);
    // Made by someone else since the folder was read: taken as it is.
    lookup.Settle(name);
  }
  if (!lookup.Examine()) return false;
  if (lookup.name().kind != Kind::kDirectory) return Fail(lookup.IsLink() ? ELOOP : ENOTDIR);
  sub->host_ = lookup.path();
  sub->index_ = index_;
  return true;
}

bool HostDirectory::FileExists(const std::string& name) const {
  const auto lock = LockIndex(index_);
  Lookup lookup(host_, index_, name);
  return !lookup.found().empty() && lookup.Examine() &&
         lookup.name().kind != HostNameIndex::Kind::kDirectory;
}

bool HostDirectory::CreateFile(const std::string& name, uint32_t execute_bits, HostFile* file,
                               OpenFailure* failure) const {
  using Kind = HostNameIndex::Kind;
  auto fail = [&](int code) {
    if (failure) *failure = OpenFailure::Of(ErrorFromErrno(code));
    return Fail(code);
  };
  if (IsDotName(name) || name.find('/') != std::string::npos) return fail(EINVAL);
  const mode_t mode = 0644 | (execute_bits & 0111);
  auto lock = LockIndex(index_);
  Lookup lookup(host_, index_, name);
  if (lookup.found().empty()) {
    // A new name: created exclusively, so that a file or link someone else put there
    // meanwhile is not opened blindly but looked at below like any existing one.
    const std::string path = lookup.PathOf(name);
    if (lock) lock.unlock();
    const int fd = g_host.open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    const int open_error = errno;
    if (fd >= 0 && (mode & CreationMask())) g_host.fchmod(fd, mode);
    if (lock.mutex()) lock.lock();
    if (fd < 0 && open_error != EEXIST) return fail(open_error);
    if (fd >= 0) {
      // A new file stores no attributes and so reports archive.
      HostNameIndex::Remember(lookup.folder(), name, {Kind::kFile, kAttrArchive});
      file->Close();
      file->handle_ = fd;
      file->name_ = path;
      return true;
    }
    lookup.Settle(name);
  }
  const std::string path = lookup.path();
  struct stat st;
  if (g_host.lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return fail(ELOOP);
    if (S_ISDIR(st.st_mode)) return fail(EACCES);
    if (detail::IsReadOnly(path)) return fail(EACCES);
  }
  const int fd = g_host.open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return fail(errno == ELOOP ? ELOOP : errno);
  // An existing file keeps its old bits through O_TRUNC; the member's bits decide.
  g_host.fchmod(fd, mode);
  lookup.name() = {Kind::kFile, 0};
  file->Close();
  file->handle_ = fd;
  file->name_ = path;
  return true;
}

bool HostDirectory::DeleteFile(const std::string& name) const {
  const auto lock = LockIndex(index_);
  Lookup lookup(host_, index_, name);
  const std::string path = lookup.found().empty() ? lookup.PathOf(name) : lookup.path();
  if (g_host.unlink(path.c_str()) != 0) return Fail(errno);
  if (!lookup.found().empty()) HostNameIndex::Forget(lookup.folder(), lookup.found());
  return true;
}

bool HostDirectory::SetDosDateTime(const std::string& name, uint32_t dos) const {
  using Kind = HostNameIndex::Kind;
  auto lock = LockIndex(index_);
  Lookup lookup(host_, index_, name);
  if (lookup.found().empty()) return Fail(ENOENT);
  const std::string path = lookup.path();
  const bool known_file = lookup.name().kind == Kind::kFile;
  if (lock) lock.unlock();
  // A file made or opened through this index is known to be no link; anything else is
  // looked at.
  if (!known_file) {
    struct stat st;
    if (g_host.lstat(path.c_str(), &st) != 0) return Fail(errno);
    if (S_ISLNK(st.st_mode)) return Fail(ELOOP);
  }
  const time_t time = DosToUnixTime(dos);
  if (time == static_cast<time_t>(-1)) return Fail(EINVAL);
  struct timespec times[2] = {{time, 0}, {time, 0}};
  if (g_host.utimens(path.c_str(), times) != 0) return Fail(errno);
  return true;
}

bool HostDirectory::SetAttributes(const std::string& name, uint32_t attributes) const {
  using Kind = HostNameIndex::Kind;
  auto lock = LockIndex(index_);
  Lookup lookup(host_, index_, name);
  if (lookup.found().empty()) return Fail(ENOENT);
  const std::string found = lookup.found();
  const std::string path = lookup.path();
  const HostNameIndex::Name what = lookup.name();
  const uint32_t reported = detail::ReportedAttributes(attributes);
  if (what.kind == Kind::kFile && what.reported == reported) return true;
  if (lock) lock.unlock();
  if (what.kind != Kind::kFile) {
    struct stat st;
    if (g_host.lstat(path.c_str(), &st) != 0) return Fail(errno);
    if (S_ISLNK(st.st_mode)) return Fail(ELOOP);
    if (S_ISDIR(st.st_mode)) return true;  // directories report exactly 0x10
  }
  if (!detail::WriteHostAttributes(path, attributes)) return false;
  if (what.kind == Kind::kFile && lock.mutex()) {
    lock.lock();
    lookup.folder().names[found].reported = reported;
  }
  return true;
}

bool HostDirectory::StampFile(const std::string& name, HostFile& file, uint32_t dos,
                              const uint32_t* attributes) const {
  using Kind = HostNameIndex::Kind;
  auto lock = LockIndex(index_);
  Lookup lookup(host_, index_, name);
  const std::string found = lookup.found();
  const HostNameIndex::Name what = found.empty() ? HostNameIndex::Name() : lookup.name();
  if (lock) lock.unlock();
  // Only a file this index made or opened is known to be the one `file` holds.
  if (what.kind != Kind::kFile || file.handle_ == kNoHandle) {
    const bool stamped = SetDosDateTime(name, dos);
    return (!attributes || SetAttributes(name, *attributes)) && stamped;
  }
  bool stamped = true;
  const time_t time = DosToUnixTime(dos);
  struct timespec times[2] = {{time, 0}, {time, 0}};
  if (time == static_cast<time_t>(-1)) {
    stamped = Fail(EINVAL);
  } else if (g_host.futimens(Fd(file.handle_), times) != 0) {
    stamped = Fail(errno);
  }
  if (!attributes) return stamped;
  const uint32_t reported = detail::ReportedAttributes(*attributes);
  if (what.reported == reported) return stamped;
  if (!detail::WriteOpenFileAttributes(Fd(file.handle_), *attributes)) return false;
  if (lock.mutex()) {
    lock.lock();
    lookup.folder().names[found].reported = reported;
  }
  return stamped;
}

}  // namespace vlm::platform
