// A log that keeps its lines in memory, written from any thread, for tests that check what
// a run logged.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "setup/startup/log_file.h"

namespace vlm::testing {

// The log lines of a run, from both threads.
class RecordingLog : public TLogFile {
 public:
  void WriteLine(const std::string& text) override {
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(text);
    }
    if (on_line) on_line(text);
  }
  void WriteLines(const std::vector<std::string>& texts) override {
    for (const std::string& text : texts) WriteLine(text);
  }
  // Runs for every line, on the thread that wrote it (to act at a known point of a run).
  std::function<void(const std::string&)> on_line;
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool Has(const std::string& line) const {
    const auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  int Count(const std::string& line) const {
    const auto all = lines();
    return static_cast<int>(std::count(all.begin(), all.end(), line));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace vlm::testing
