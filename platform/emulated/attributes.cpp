// DOS attributes in an extended attribute, DOS times on host modification times.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/attributes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/emulated/host_calls.h"
#include "platform/emulated/host_errors.h"
#include "platform/emulated/host_files.h"
#include "platform/emulated/path_map.h"
#include "platform/last_error.h"

namespace vlm::platform {
namespace {

constexpr char kXattrName[] = "user.vlm.attrib";
constexpr uint32_t kStoredBits = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

}  // namespace

namespace detail {

uint32_t HostAttributes(const std::string& host, bool is_directory) {
  if (is_directory) return kAttrDirectory;
  char value[16] = {};
  ssize_t n = g_host.getxattr(host.c_str(), kXattrName, value, sizeof value - 1);
  if (n <= 0) return kAttrArchive;
  return ReportedAttributes(static_cast<uint32_t>(std::strtoul(value, nullptr, 10)));
}

uint32_t ReportedAttributes(uint32_t attributes) {
  const uint32_t stored = attributes & kStoredBits;
  return stored ? stored : kAttrNormal;
}

bool WriteHostAttributes(const std::string& host, uint32_t attributes) {
  std::string value = std::to_string(attributes & kStoredBits);
  if (g_host.setxattr(host.c_str(), kXattrName, value.data(), value.size(), 0) != 0) {
    return Fail(errno);
  }
  return true;
}

bool WriteOpenFileAttributes(int fd, uint32_t attributes) {
  std::string value = std::to_string(attributes & kStoredBits);
  if (g_host.fsetxattr(fd, kXattrName, value.data(), value.size(), 0) != 0) return Fail(errno);
  return true;
}

bool IsReadOnly(const std::string& host) {
  struct stat st;
  if (g_host.stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return HostAttributes(host, false) & kAttrReadOnly;
}

bool IsHiddenOrSystem(const std::string& host) {
  struct stat st;
  if (g_host.stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return HostAttributes(host, false) & (kAttrHidden | kAttrSystem);
}

bool MakeHostDirectories(const std::string& host) {
  // From the deepest folder up to the first that exists, then down again making each: a
  // folder that exists costs one call, not one per component.
  std::string path = host;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (g_host.mkdir(path.c_str(), 0755) == 0) return true;
  if (errno == ENOENT) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return Fail(ENOENT);
    if (!MakeHostDirectories(path.substr(0, slash))) return false;
    if (g_host.mkdir(path.c_str(), 0755) == 0) return true;
  }
  if (errno != EEXIST) return Fail(errno);
  struct stat st;
  if (g_host.stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  return Fail(ENOTDIR);
}

}  // namespace detail

uint32_t GetFileAttributes(const std::string& path) {
  ResolvedPath resolved;
  if (!ResolvePath(path, Access::kRead, &resolved)) return kInvalidFileAttributes;
  struct stat st;
  if (g_host.stat(resolved.host.c_str(), &st) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return kInvalidFileAttributes;
  }
  return detail::HostAttributes(resolved.host, S_ISDIR(st.st_mode));
}

bool SetFileAttributes(const std::string& path, uint32_t attributes) {
  ResolvedPath resolved;
  if (!ResolvePath(path, Access::kWrite, &resolved)) return false;
  struct stat st;
  if (g_host.stat(resolved.host.c_str(), &st) != 0) return Fail(errno);
  if (S_ISDIR(st.st_mode)) return true;
  return detail::WriteHostAttributes(resolved.host, attributes);
}

uint32_t UnixTimeToDos(time_t time) {
  struct tm tm;
  if (!localtime_r(&time, &tm) || tm.tm_year < 80) return (0u << 25) | (1u << 21) | (1u << 16);
  if (tm.tm_year > 207) tm.tm_year = 207;
  uint32_t date = static_cast<uint32_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) |
                                        tm.tm_mday);
  uint32_t clock = static_cast<uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) |
                                         (tm.tm_sec / 2));
  return (date << 16) | clock;
}

namespace {

// The host time of a DOS date and time by the C library, which looks at the time-zone file
// each time.
time_t DosToUnixTimeSlow(uint32_t dos) {
  struct tm tm = {};
  tm.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
  tm.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
  tm.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
  tm.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
  tm.tm_min = static_cast<int>((dos >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>(dos & 0x1F) * 2;
  tm.tm_isdst = -1;
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 59) {
    return -1;
  }
  int month = tm.tm_mon, day = tm.tm_mday;
  // The helpers of an extraction convert at once; the C library's own lock around the
  // time-zone data is invisible to the thread checker, which takes it for a race.
  static std::mutex mktime_mutex;
  std::unique_lock lock(mktime_mutex);
  time_t result = mktime(&tm);
  lock.unlock();
  // mktime moves 31 February to March; such a date names no moment.
  if (tm.tm_mon != month || tm.tm_mday != day) return -1;
  return result;
}

constexpr uint32_t kHourBits = 0xFFFFF800u;  // date and hour; minutes and seconds below
constexpr uint32_t kLastOfHour = (59u << 5) | 29u;  // HH:59:58

}  // namespace

time_t DosToUnixTime(uint32_t dos) {
  // The members of an archive fall into few hours, and the C library reads the time-zone
  // file at every conversion; so each hour is converted once, at its start, and within it
  // the seconds are added. An hour in which the clock changes (its last second is not 3598
  // seconds after its first) is converted moment by moment.
  constexpr time_t kClockChanges = -2;
  constexpr size_t kMaxHours = 4096;  // a bound for a process that converts a lifetime of hours
  thread_local std::unordered_map<uint32_t, time_t> hours;
  const uint32_t minute = (dos >> 5) & 0x3F, half_seconds = dos & 0x1F;
  if (minute > 59 || half_seconds > 29) return -1;
  const uint32_t key = dos & kHourBits;
  auto found = hours.find(key);
  if (found == hours.end()) {
    if (hours.size() >= kMaxHours) hours.clear();
    const time_t start = DosToUnixTimeSlow(key);
    if (start == -1) return -1;  // no such day or hour
    const time_t last = DosToUnixTimeSlow(key | kLastOfHour);
    found = hours.emplace(key, last - start == 3598 ? start : kClockChanges).first;
  }
  if (found->second == kClockChanges) return DosToUnixTimeSlow(dos);
  return found->second + minute * 60 + half_seconds * 2;
}

bool GetFileDosDateTime(const std::string& path, uint32_t* dos) {
  ResolvedPath resolved;
  if (!ResolvePath(path, Access::kRead, &resolved)) return false;
  struct stat st;
  if (g_host.stat(resolved.host.c_str(), &st) != 0) return Fail(errno);
  *dos = UnixTimeToDos(st.st_mtime);
  return true;
}

bool SetFileDosDateTime(const std::string& path, uint32_t dos) {
  ResolvedPath resolved;
  if (!ResolvePath(path, Access::kWrite, &resolved)) return false;
  if (detail::IsReadOnly(resolved.host)) return Fail(EACCES);
  time_t time = DosToUnixTime(dos);
  if (time == -1) return Fail(EINVAL);
  struct timespec times[2] = {{0, UTIME_OMIT}, {time, 0}};
  if (g_host.utimens(resolved.host.c_str(), times) != 0) return Fail(errno);
  return true;
}

}  // namespace vlm::platform
