// The installation log: one time-stamped line per event, appended and closed at once.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_stream.h"

namespace vlm {

// A local date and time split as the stamp needs it: the calendar day and the fraction of
// that day that has passed (0 <= DayFraction < 1).
struct LocalDateTime {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  double DayFraction = 0;
};

// Formats DD.MM.YYYY HH:MM:SS.ffff. The time is the day fraction counted in tenths of a
// millisecond (864000000 a day) and rounded, so the last 0.05 ms of a day reads 24:00:00.0000
// on the same date.
std::string FormatTimeStamp(const LocalDateTime& when);

class TLogFile {
 public:
  TLogFile() = default;
  virtual ~TLogFile() = default;
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  const std::string& FileName() const { return file_name_; }
  // A different name is stored and brings the header back; the same name changes nothing.
  void SetFileName(const std::string& name);
  const std::string& Header() const { return header_; }
  // Any assignment, even of the same text, brings the header back.
  void SetHeader(const std::string& header);

  bool FormatHeader = true;
  bool FormatString = true;
  bool WriteHeader = true;

  virtual std::string TimeStamp();
  virtual std::string HeaderLine();
  virtual std::string FormatLine(const std::string& text);
  // The log file opened for appending; others may read it meanwhile but not write. Retries
  // 50 times, 100 ms apart, then raises the last open error. The name is resolved to the
  // host's once (and again after a failed open), so that a line costs what an append costs.
  virtual platform::FileStream OpenStream();
  // Appends one line (and the header line when it is due). Does nothing without a file name.
  virtual void WriteLine(const std::string& text);
  // Appends several lines, each stamped as WriteLine stamps it, with one open: for a run of
  // events that follow one another with nothing between them (the thousands of files an
  // archive adds to the records), where a line's own open and close would cost more than
  // the work it reports. Does nothing without a file name or without lines.
  virtual void WriteLines(const std::vector<std::string>& texts);

  static constexpr int kMaxFailures = 50;
  static constexpr int kRetryDelayMs = 100;

 protected:
  virtual LocalDateTime Now();

 private:
  // The host name of file_name_ and whether it may be written, found once for all lines;
  // "" until then or after a failed open.
  std::string HostName(platform::OpenFailure* failure);

  std::string file_name_;
  std::mutex host_mutex_;
  std::string host_;  // guarded by host_mutex_: both threads write lines
  std::string header_;
  // Both the window thread and the worker write lines; the flag is their only shared state.
  std::atomic<bool> header_pending_{true};
};

}  // namespace vlm
