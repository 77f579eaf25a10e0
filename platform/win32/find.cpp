// Directory listings through FindFirstFileW, sorted as the system lists them on NTFS.
#include "platform/find.h"

#include <algorithm>

#include "platform/name_case.h"
#include "platform/win32/dos_time.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {
namespace {

constexpr uint32_t kFilteredBits = kAttrHidden | kAttrSystem | kAttrDirectory;
// The DOS attributes, and the mark of a link: a junction or a symbolic link to a directory
// lists as a directory, and a walk that deleted through it would empty its target.
constexpr DWORD kReportedBits = 0xFF | FILE_ATTRIBUTE_REPARSE_POINT;

bool Wanted(uint32_t attributes, uint32_t include) {
  return (attributes & kFilteredBits & ~include) == 0;
}

}  // namespace

bool FileFinder::First(const std::string& pattern, uint32_t include, FindData* data) {
  entries_.clear();
  next_ = 0;
  WIN32_FIND_DATAW found;
  HANDLE find = win32::g_system.FindFirstFileW(win32::WidePath(pattern).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    // An empty match and a missing directory alike: nothing to list.
    const DWORD code = ::GetLastError();
    SetLastError(code == ERROR_PATH_NOT_FOUND || code == ERROR_NO_MORE_FILES
                     ? ErrorCode::kFileNotFound
                     : static_cast<ErrorCode>(code));
    return false;
  }
  do {
    FindData entry;
    entry.name = win32::Utf8(found.cFileName);
    entry.attributes = found.dwFileAttributes & kReportedBits;
    entry.size = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                     ? 0
                     : (static_cast<int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    entry.dos_time = win32::DosTimeOf(found.ftLastWriteTime);
    if (Wanted(entry.attributes, include)) entries_.push_back(std::move(entry));
  } while (win32::g_system.FindNextFileW(find, &found));
  ::FindClose(find);
  std::sort(entries_.begin(), entries_.end(), [](const FindData& a, const FindData& b) {
    const bool a_dot = a.name == "." || a.name == "..", b_dot = b.name == "." || b.name == "..";
    if (a_dot != b_dot) return a_dot;
    const std::string ua = UpperName(a.name), ub = UpperName(b.name);
    return ua != ub ? ua < ub : a.name < b.name;
  });
  return Next(data);
}

bool FileFinder::Next(FindData* data) {
  if (next_ >= entries_.size()) {
    SetLastError(ErrorCode::kFileNotFound);
    return false;
  }
  *data = entries_[next_++];
  return true;
}

}  // namespace vlm::platform
