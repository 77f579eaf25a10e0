// The installation log. Every line opens, appends and closes the file, so the log is whole
// up to its last line even when the process dies and other processes may read it, and a
// writer that finds the file busy (another thread or process holds it) waits and tries
// again. A line costs four calls of the host: open for appending, the share lock, one
// write, close.
#include "setup/startup/log_file.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/attributes.h"
#include "platform/codepage.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/host_path.h"

namespace vlm {
namespace {

constexpr int64_t kTicksPerDay = 864000000;  // tenths of a millisecond
constexpr int64_t kTicksPerHour = 36000000;
constexpr int64_t kTicksPerMinute = 600000;
constexpr int64_t kTicksPerSecond = 10000;

// Zero-fills to `width` digits; a longer number is not cut.
std::string ZeroFill(int64_t value, size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

}  // namespace

std::string FormatTimeStamp(const LocalDateTime& when) {
  auto t = static_cast<int64_t>(std::nearbyint(when.DayFraction * kTicksPerDay));
  int64_t hours = t / kTicksPerHour;
  int64_t minutes = (t % kTicksPerHour) / kTicksPerMinute;
  int64_t seconds = (t % kTicksPerMinute) / kTicksPerSecond;
  int64_t fraction = t % kTicksPerSecond;
  return ZeroFill(when.Day, 2) + "." + ZeroFill(when.Month, 2) + "." + ZeroFill(when.Year, 4) +
         " " + ZeroFill(hours, 2) + ":" + ZeroFill(minutes, 2) + ":" + ZeroFill(seconds, 2) +
         "." + ZeroFill(fraction, 4);
}

LocalDateTime TLogFile::Now() {
  const platform::LocalTime now = platform::GetLocalTime();
  const double seconds_of_day = now.hour * 3600.0 + now.minute * 60.0 + now.second +
                                static_cast<double>(now.microsecond) / 1e6;
  return {now.year, now.month, now.day, seconds_of_day / 86400.0};
}

void TLogFile::SetFileName(const std::string& name) {
  if (name == file_name_) return;
  file_name_ = name;
  header_pending_ = true;
  std::lock_guard lock(host_mutex_);
  host_.clear();
}

void TLogFile::SetHeader(const std::string& header) {
  header_ = header;
  header_pending_ = true;
}

std::string TLogFile::TimeStamp() { return FormatTimeStamp(Now()); }

std::string TLogFile::HeaderLine() {
  if (!FormatHeader) return header_;
  return header_ + "-----------[" + TimeStamp() + "]";
}

std::string TLogFile::FormatLine(const std::string& text) {
  if (!FormatString) return text;
  return "[" + TimeStamp() + "]:" + text;
}

std::string TLogFile::HostName(platform::OpenFailure* failure) {
  std::lock_guard lock(host_mutex_);
  if (!host_.empty()) return host_;
  std::string host = platform::HostPath(file_name_, platform::Access::kWrite);
  if (host.empty()) {
    *failure = platform::OpenFailure::Of(platform::GetLastError());
    return "";
  }
  // The platform keeps a read-only file from being written; the append open leaves that to
  // its caller, which looks here, once per name rather than once per line.
  const uint32_t attributes = platform::GetFileAttributes(file_name_);
  if (attributes != platform::kInvalidFileAttributes && !(attributes & platform::kAttrDirectory) &&
      (attributes & platform::kAttrReadOnly)) {
    *failure = platform::OpenFailure::Of(platform::ErrorCode::kAccessDenied);
    return "";
  }
  host_ = host;
  return host_;
}

platform::FileStream TLogFile::OpenStream() {
  int failures = 0;
  bool existed = false;
  for (;;) {
    platform::FileStream stream;
    platform::OpenFailure failure;
    const std::string host = HostName(&failure);
    if (!host.empty() &&
        stream.TryOpenForAppend(file_name_, host, platform::ShareMode::kDenyWrite, &failure)) {
      return stream;
    }
    {
      // Resolved afresh next time: the folder may have been made or renamed meanwhile.
      std::lock_guard lock(host_mutex_);
      host_.clear();
    }
    // Only the error's class depends on it, so it is looked at only when a line is refused.
    if (failures == 0) existed = platform::FileExists(file_name_);
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryDelayMs));
    if (++failures > kMaxFailures) {
      std::string text = "\"" + file_name_ + "\". " + failure.reason;
      if (existed) throw EFOpenError("Cannot open file " + text);
      throw EFCreateError("Cannot create file " + text);
    }
  }
}

void TLogFile::WriteLine(const std::string& text) { TLogFile::WriteLines({text}); }

void TLogFile::WriteLines(const std::vector<std::string>& texts) {
  if (file_name_.empty() || texts.empty()) return;
  platform::FileStream stream = OpenStream();
  std::string out;
  if (header_pending_ && WriteHeader) out = HeaderLine() + "\r\n";
  for (const std::string& text : texts) out += FormatLine(text) + "\r\n";
  // The log is code page 1251 text read by people and never parsed back: a letter that code
  // page cannot hold shows as '?' here, and only here. One write: a reader never sees half
  // of what belongs together.
  stream.Write(platform::Utf8ToCp1251(out));
  header_pending_ = false;
}

}  // namespace vlm
