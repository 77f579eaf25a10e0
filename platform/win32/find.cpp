// Directory listings through FindFirstFileW, sorted as the system lists them on NTFS.
#include "platform/find.h"

#include <vector>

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
  SortListing(entries_);
  return Next(data);
}

int64_t TreeBytes(const std::string& directory) {
  int64_t bytes = 0;
  std::vector<std::wstring> folders = {win32::WidePath(directory)};
  while (!folders.empty()) {
    const std::wstring folder = std::move(folders.back());
    folders.pop_back();
    WIN32_FIND_DATAW found;
    // The basic information (no short names) in large batches: what a size needs, at the
    // least cost a listing has.
    const std::wstring pattern = folder + L"\\*";
    HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_INVALID_PARAMETER) {
      find = win32::g_system.FindFirstFileW(pattern.c_str(), &found);  // before Windows 7
    }
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        folders.push_back(folder + L"\\" + name);
      } else {
        bytes += (static_cast<int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
      }
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
  }
  return bytes;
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
