// The archive reader's host files on Windows: UTF-8 names below a destination directory,
// and no step through a reparse point (a symbolic link or junction), so that an archive
// never writes outside its destination.
//
// Each folder below the destination is listed once per extraction (one FindFirstFileExW
// with its FindNextFileW), and what is made there is added to the list, so that a new
// member costs what any program pays to write a file: CreateFileW with CREATE_NEW, its
// writes, one SetFileInformationByHandle for the time (and the attributes), CloseHandle.
// A name that turns up meanwhile makes CREATE_NEW fail; the folder is then read afresh and
// the name gets every check an existing file gets.
#include "platform/unzip_support.h"

#include <mutex>
#include <unordered_map>

#include "platform/name_case.h"
#include "platform/win32/dos_time.h"
#include "platform/win32/handle_io.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {
namespace {

bool IsDotName(const std::string& name) { return name.empty() || name == "." || name == ".."; }

bool IsBadName(const std::string& name) {
  return IsDotName(name) || name.find_first_of("/\\:") != std::string::npos;
}

DWORD AttributesOf(const std::string& host) {
  return ::GetFileAttributesW(win32::WideFromUtf8(host).c_str());
}

bool FailWith(DWORD code) {
  ::SetLastError(code);
  return win32::FailWithLastError();
}

HANDLE H(NativeHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// The attributes a member asks for, as Windows stores them on a file: those of DOS, or
// FILE_ATTRIBUTE_NORMAL for none.
constexpr DWORD kDosBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_ARCHIVE;
DWORD WantedAttributes(uint32_t attributes) {
  const DWORD wanted = attributes & kDosBits;
  return wanted ? wanted : FILE_ATTRIBUTE_NORMAL;
}

// True when a file reporting `known` (INVALID_FILE_ATTRIBUTES: not known) shows `wanted`.
bool Shows(DWORD known, DWORD wanted) {
  return known != INVALID_FILE_ATTRIBUTES && (known & kDosBits) == (wanted & kDosBits);
}

}  // namespace

// What one Open has learnt of the folders below it: each folder's names with the
// attributes they were listed or made with, read from the system once per extraction.
// The directories that share it may be used from several threads at once, each on names of
// its own; the index is read and changed under its lock, the system calls run outside it.
struct HostNameIndex {
  struct Folder {
    bool listed = false;
    // Host names (UTF-8) with their attributes, INVALID_FILE_ATTRIBUTES when not known.
    std::unordered_map<std::string, DWORD> names;
    // Once listed: by folded name (name_case.h), the first name listed or made.
    std::unordered_map<std::string, std::string> twins;
  };
  std::mutex mutex;
  std::unordered_map<std::string, Folder> folders;  // by host path; references stay valid

  void Remember(Folder& folder, const std::string& name, DWORD attributes) {
    const bool added = folder.names.insert_or_assign(name, attributes).second;
    if (added && folder.listed) folder.twins.try_emplace(UpperName(name), name);
  }

  void Forget(Folder& folder, const std::string& name) {
    folder.names.erase(name);
    auto twin = folder.twins.find(UpperName(name));
    if (twin != folder.twins.end() && twin->second == name) folder.twins.erase(twin);
  }

  // Reads the folder's names; false (nothing learnt) when it cannot be read.
  static bool List(Folder& folder, const std::string& host) {
    WIN32_FIND_DATAW found;
    const std::wstring pattern = win32::WideFromUtf8(host + (host.back() == '\\' ? "*" : "\\*"));
    HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return false;
    folder.listed = true;
    for (const auto& [name, attributes] : folder.names) {
      folder.twins.try_emplace(UpperName(name), name);
    }
    do {
      const std::wstring wide = found.cFileName;
      if (wide == L"." || wide == L"..") continue;
      const std::string name = win32::Utf8(wide);
      folder.names.try_emplace(name, found.dwFileAttributes);
      folder.twins.try_emplace(UpperName(name), name);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return true;
  }
};

namespace {

// The lock of a directory's index; none for a directory never opened, whose lookups use an
// index of their own.
std::unique_lock<std::mutex> LockIndex(const std::shared_ptr<HostNameIndex>& index) {
  return index ? std::unique_lock<std::mutex>(index->mutex) : std::unique_lock<std::mutex>();
}

// A name in a directory's folder record: itself, else its first case twin; `found` empty
// when neither exists. Made and used under the index's lock.
class Lookup {
 public:
  Lookup(const std::string& host, const std::shared_ptr<HostNameIndex>& index, const std::string& wanted)
      : index_(index ? *index : scratch_), folder_(index_.folders[host]), host_(host) {
    Find(wanted);
  }

  const std::string& found() const { return found_; }
  DWORD attributes() const { return attributes_; }
  HostNameIndex& index() { return index_; }
  HostNameIndex::Folder& folder() { return folder_; }

  // Forgets what was known of the folder and looks `wanted` up in it afresh: someone else
  // has changed it.
  void Reread(const std::string& wanted) {
    folder_ = HostNameIndex::Folder();
    Find(wanted);
  }

  // The found name's attributes, asked of the system when they are not known; false
  // (last error set) when it is gone.
  bool Examine(const std::string& path) {
    if (attributes_ != INVALID_FILE_ATTRIBUTES) return true;
    attributes_ = AttributesOf(path);
    if (attributes_ == INVALID_FILE_ATTRIBUTES) return win32::FailWithLastError();
    folder_.names[found_] = attributes_;
    return true;
  }

 private:
  void Find(const std::string& wanted) {
    found_.clear();
    attributes_ = INVALID_FILE_ATTRIBUTES;
    auto exact = folder_.names.find(wanted);
    if (exact == folder_.names.end() && !folder_.listed && HostNameIndex::List(folder_, host_)) {
      exact = folder_.names.find(wanted);
    }
    if (exact != folder_.names.end()) {
      found_ = wanted;
      attributes_ = exact->second;
      return;
    }
    auto twin = folder_.twins.find(UpperName(wanted));
    if (twin == folder_.twins.end()) return;
    found_ = twin->second;
    attributes_ = folder_.names[found_];
  }

  HostNameIndex scratch_;  // for a directory that was never opened
  HostNameIndex& index_;
  HostNameIndex::Folder& folder_;
  const std::string& host_;
  std::string found_;
  DWORD attributes_ = INVALID_FILE_ATTRIBUTES;
};

}  // namespace

bool HostFile::OpenRead(const std::string& host, ShareMode share, OpenFailure* failure) {
  Close();
  const DWORD attributes = AttributesOf(host);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (failure) *failure = OpenFailure::Of(ErrorCode::kAccessDenied);
    return FailWith(ERROR_ACCESS_DENIED);
  }
  if (!win32::OpenHandle(win32::WideFromUtf8(host), OpenMode::kRead, share, &handle_, failure)) {
    return false;
  }
  name_ = host;
  return true;
}

void HostFile::Close() {
  win32::CloseNativeHandle(handle_);
  handle_ = kNoHandle;
}

size_t HostFile::Read(void* buffer, size_t count) { return win32::ReadHandle(handle_, buffer, count); }

void HostFile::Write(const void* data, size_t count) {
  win32::WriteHandle(handle_, name_, data, count);
}

int64_t HostFile::Seek(int64_t offset, SeekOrigin origin) {
  return win32::SeekHandle(handle_, offset, origin);
}

int64_t HostFile::Size() const { return win32::HandleSize(handle_); }

bool HostFileExists(const std::string& host) {
  const DWORD attributes = AttributesOf(host);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool HostFileDosTime(const std::string& host, uint32_t* dos) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(win32::WideFromUtf8(host).c_str(), GetFileExInfoStandard, &data)) {
    return win32::FailWithLastError();
  }
  *dos = win32::DosTimeOf(data.ftLastWriteTime);
  return true;
}

bool HostDirectory::Open(const std::string& host, bool create) {
  std::string path = host;
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  if (create) {
    // Every missing directory from the top down.
    for (size_t pos = path.find_first_of("\\/", 3); ; pos = path.find_first_of("\\/", pos + 1)) {
      const std::string part = path.substr(0, pos);
      win32::g_system.CreateDirectoryW(win32::WideFromUtf8(part).c_str(), nullptr);
      if (pos == std::string::npos) break;
    }
  }
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return win32::FailWithLastError();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FailWith(ERROR_PATH_NOT_FOUND);
  host_ = path;
  index_ = std::make_shared<HostNameIndex>();
  return true;
}

std::string HostDirectory::PathOf(const std::string& name) const {
  if (!host_.empty() && (host_.back() == '\\' || host_.back() == '/')) return host_ + name;
  return host_ + "\\" + name;
}

// Windows itself finds names without regard to case; the name as it exists is what the
// callers compare against.
std::string HostDirectory::Match(const std::string& name) const {
  const auto lock = LockIndex(index_);
  Lookup lookup(host_, index_, name);
  return lookup.found().empty() ? name : lookup.found();
}

bool HostDirectory::Sub(const std::string& name, bool create, HostDirectory* sub) const {
  if (IsBadName(name)) return FailWith(ERROR_INVALID_NAME);
  auto lock = LockIndex(index_);
  Lookup lookup(host_, index_, name);
  if (lookup.found().empty()) {
    if (!create) return FailWith(ERROR_FILE_NOT_FOUND);
    const std::string path = PathOf(name);
    if (lock) lock.unlock();
    const bool made = win32::g_system.CreateDirectoryW(win32::WideFromUtf8(path).c_str(), nullptr);
    const DWORD error = ::GetLastError();
    if (lock.mutex()) lock.lock();
    if (made) {
      lookup.index().Remember(lookup.folder(), name, FILE_ATTRIBUTE_DIRECTORY);
      lookup.index().folders[path].listed = true;  // new, so known to be empty
      sub->host_ = path;
      sub->index_ = index_;
      return true;
    }
    if (error != ERROR_ALREADY_EXISTS) return FailWith(error);
    // Made by someone else since the folder was read: taken as it is.
    lookup.Reread(name);
    if (lookup.found().empty()) return FailWith(ERROR_PATH_NOT_FOUND);
  }
  const std::string path = PathOf(lookup.found());
  if (!lookup.Examine(path)) return false;
  if (lookup.attributes() & FILE_ATTRIBUTE_REPARSE_POINT) return FailWith(ERROR_CANT_RESOLVE_FILENAME);
  if (!(lookup.attributes() & FILE_ATTRIBUTE_DIRECTORY)) return FailWith(ERROR_PATH_NOT_FOUND);
  sub->host_ = path;
  sub->index_ = index_;
  return true;
}

bool HostDirectory::FileExists(const std::string& name) const {
  const auto lock = LockIndex(index_);
  Lookup lookup(host_, index_, name);
  if (lookup.found().empty()) return false;
  return lookup.Examine(PathOf(lookup.found())) && !(lookup.attributes() & FILE_ATTRIBUTE_DIRECTORY);
}

bool HostDirectory::CreateFile(const std::string& name, uint32_t execute_bits, HostFile* file,
                               OpenFailure* failure) const {
  (void)execute_bits;  // Windows keeps no execute bits
  auto fail = [&](DWORD code) {
    FailWith(code);
    if (failure) *failure = OpenFailure::Of(GetLastError());
    return false;
  };
  if (IsBadName(name)) return fail(ERROR_INVALID_NAME);
  auto lock = LockIndex(index_);
  Lookup lookup(host_, index_, name);
  if (lookup.found().empty()) {
    // A new name: created only if it is still new, so that what someone else put there
    // meanwhile is not opened blindly but looked at below like any existing file.
    const std::string path = PathOf(name);
    if (lock) lock.unlock();
    HANDLE made = win32::g_system.CreateFileW(win32::WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                win32::ShareFlags(ShareMode::kDenyWrite), nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = ::GetLastError();
    if (lock.mutex()) lock.lock();
    if (made != INVALID_HANDLE_VALUE) {
      // A new file reports archive.
      lookup.index().Remember(lookup.folder(), name, FILE_ATTRIBUTE_ARCHIVE);
      file->Close();
      file->handle_ = reinterpret_cast<NativeHandle>(made);
      file->name_ = path;
      return true;
    }
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return fail(error);
    lookup.Reread(name);
  }
  const std::string found = lookup.found().empty() ? name : lookup.found();
  const std::string path = PathOf(found);
  const DWORD attributes = lookup.found().empty() ? AttributesOf(path) : lookup.attributes();
  const DWORD known = attributes != INVALID_FILE_ATTRIBUTES ? attributes : AttributesOf(path);
  if (known != INVALID_FILE_ATTRIBUTES) {
    if (known & FILE_ATTRIBUTE_REPARSE_POINT) return fail(ERROR_CANT_RESOLVE_FILENAME);
    if (known & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return fail(ERROR_ACCESS_DENIED);
  }
  file->Close();
  if (!win32::ReplaceHandle(win32::WideFromUtf8(path), ShareMode::kDenyWrite, &file->handle_,
                           failure)) {
    return false;
  }
  // Replaced: its attributes are what the system made of the old ones.
  lookup.index().Remember(lookup.folder(), found, INVALID_FILE_ATTRIBUTES);
  file->name_ = path;
  return true;
}

bool HostDirectory::DeleteFile(const std::string& name) const {
  const auto lock = LockIndex(index_);
  Lookup lookup(host_, index_, name);
  const std::string found = lookup.found().empty() ? name : lookup.found();
  if (!::DeleteFileW(win32::WideFromUtf8(PathOf(found)).c_str())) return win32::FailWithLastError();
  if (!lookup.found().empty()) lookup.index().Forget(lookup.folder(), found);
  return true;
}

bool HostDirectory::SetDosDateTime(const std::string& name, uint32_t dos) const {
  auto lock = LockIndex(index_);
  Lookup lookup(host_, index_, name);
  if (lookup.found().empty()) return FailWith(ERROR_FILE_NOT_FOUND);
  const std::string path = PathOf(lookup.found());
  if (!lookup.Examine(path)) return false;
  if (lookup.attributes() & FILE_ATTRIBUTE_REPARSE_POINT) return FailWith(ERROR_CANT_RESOLVE_FILENAME);
  if (lock) lock.unlock();
  FILETIME time;
  if (!win32::FileTimeOfDos(dos, &time)) return false;
  win32::Handle handle(win32::g_system.CreateFileW(win32::WideFromUtf8(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return win32::FailWithLastError();
  return ::SetFileTime(handle.get(), nullptr, nullptr, &time) || win32::FailWithLastError();
}

bool HostDirectory::SetAttributes(const std::string& name, uint32_t attributes) const {
  auto lock = LockIndex(index_);
  Lookup lookup(host_, index_, name);
  if (lookup.found().empty()) return FailWith(ERROR_FILE_NOT_FOUND);
  const std::string found = lookup.found();
  const std::string path = PathOf(found);
  if (!lookup.Examine(path)) return false;
  const DWORD old = lookup.attributes();
  if (old & FILE_ATTRIBUTE_REPARSE_POINT) return FailWith(ERROR_CANT_RESOLVE_FILENAME);
  if (old & FILE_ATTRIBUTE_DIRECTORY) return true;  // directories keep theirs
  const DWORD wanted = WantedAttributes(attributes);
  if (Shows(old, wanted)) return true;
  if (lock) lock.unlock();
  if (!::SetFileAttributesW(win32::WideFromUtf8(path).c_str(), wanted)) return win32::FailWithLastError();
  if (lock.mutex()) {
    lock.lock();
    lookup.folder().names[found] = wanted;
  }
  return true;
}

bool HostDirectory::StampFile(const std::string& name, HostFile& file, uint32_t dos,
                              const uint32_t* attributes) const {
  FILETIME time;
  if (!win32::FileTimeOfDos(dos, &time)) return false;
  FILE_BASIC_INFO info = {};
  info.LastWriteTime.LowPart = time.dwLowDateTime;
  info.LastWriteTime.HighPart = static_cast<LONG>(time.dwHighDateTime);
  auto lock = LockIndex(index_);
  Lookup lookup(host_, index_, name);
  const std::string found = lookup.found();
  const DWORD old = lookup.attributes();
  if (lock) lock.unlock();
  // Attributes of 0 leave the file's as they are.
  DWORD wanted = attributes ? WantedAttributes(*attributes) : 0;
  if (Shows(old, wanted)) wanted = 0;
  info.FileAttributes = wanted;
  if (!::SetFileInformationByHandle(H(file.handle_), FileBasicInfo, &info, sizeof info)) {
    return win32::FailWithLastError();
  }
  if (wanted && !found.empty() && lock.mutex()) {
    lock.lock();
    lookup.folder().names[found] = wanted;
  }
  return true;
}

}  // namespace vlm::platform
