// A front end for tests: answers message boxes, the same-named file report and the
// directory choice from scripts, and records every call with the thread it came on.
//
// Install it with SetFrontEnd and make the test thread the window thread
// (Dispatcher::BindToCurrentThread) before a worker runs; the test then waits with
// Dispatcher::WaitServing, so that every hand-over is served on the test thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/front_end.h"

namespace vlm::testing {

class ScriptedFrontEnd : public FrontEnd {
 public:
  struct Box {
    std::string russian, english, title;
    uint32_t flags = 0;
  };

  // --- scripts ---------------------------------------------------------------------------
  // An answer for the next box whose English text starts with `english_prefix`; boxes with
  // no scripted answer get OK, or No for a Yes/No question.
  void Answer(const std::string& english_prefix, int answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back({english_prefix, answer});
  }
  void QueueReportAnswer(int answer) {
    std::lock_guard lock(mutex_);
    report_answers_.push_back(answer);
  }
  // The answer to the next file-in-use box (4 Retry, 11 Replace at restart, 2 Cancel);
  // unscripted boxes get 11, as a run without windows does.
  void QueueFileInUseAnswer(int answer) {
    std::lock_guard lock(mutex_);
    in_use_answers_.push_back(answer);
  }
  // Runs on the window thread for every file-in-use box, before it is answered.
  std::function<void()> OnFileInUse;
  // The English texts of the file-in-use boxes, in order.
  std::vector<std::string> fileInUseBoxes() const {
    std::lock_guard lock(mutex_);
    return in_use_boxes_;
  }
  // The next directory choice ends with OK and this directory.
  void QueueDirectory(const std::string& directory) {
    std::lock_guard lock(mutex_);
    directories_.push_back(directory);
  }
  // Runs on the window thread for every box, before it is answered (to cancel, say).
  std::function<void(const Box&)> OnBox;
  // Runs on the window thread for every progress-window call, with its name.
  std::function<void(const std::string&)> OnProgressCall;

  // --- records ---------------------------------------------------------------------------
  std::vector<Box> boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
  }
  std::vector<std::string> englishTexts() const {
    std::vector<std::string> texts;
    for (const Box& box : boxes()) texts.push_back(box.english);
    return texts;
  }
  // "create", "show", "hide", "update", "free", in order.
  std::vector<std::string> progressCalls() const {
    std::lock_guard lock(mutex_);
    return progress_calls_;
  }
  bool progressVisible() const {
    std::lock_guard lock(mutex_);
    return visible_;
  }
  // Calls that did not come on the window thread (there must be none).
  int offThreadCalls() const {
    std::lock_guard lock(mutex_);
    return off_thread_;
  }
  std::vector<std::string> reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  // The files each directory choice asked for, in order.
  std::vector<std::string> wantedFiles() const {
    std::lock_guard lock(mutex_);
    return wanted_files_;
  }
  ProgressSource* source() const {
    std::lock_guard lock(mutex_);
    return source_;
  }

  // --- FrontEnd ----------------------------------------------------------------------------
  int MessageBox(const std::string& russian, const std::string& english,
                 const std::string& title, uint32_t flags) override {
    const Box box{russian, english, title, flags};
    {
      std::lock_guard lock(mutex_);
      CheckThread();
      boxes_.push_back(box);
    }
    if (OnBox) OnBox(box);
    std::lock_guard lock(mutex_);
    for (auto it = answers_.begin(); it != answers_.end(); ++it) {
      if (english.rfind(it->first, 0) == 0) {
        const int answer = it->second;
        answers_.erase(it);
        return answer;
      }
    }
    return (flags & 0x0F) == platform::kMbYesNo ? platform::kIdNo : platform::kIdOk;
  }

  void CreateProgress(ProgressSource& source) override {
    Record("create", [&] { source_ = &source; });
  }
  void ShowProgress() override {
    Record("show", [&] { visible_ = true; });
  }
  void HideProgress() override {
    Record("hide", [&] { visible_ = false; });
  }
  void UpdateProgress(int32_t position, const std::string& caption) override {
    Record("update", [] {});
  }
  void FreeProgress() override {
    Record("free", [&] {
      visible_ = false;
      source_ = nullptr;
    });
  }

  int SameNamedFileReport(const std::string& russian, const std::string& english) override {
    std::lock_guard lock(mutex_);
    CheckThread();
    reports_.push_back(english);
    if (report_answers_.empty()) return 6;
    const int answer = report_answers_.front();
    report_answers_.pop_front();
    return answer;
  }

  int FileInUse(const std::string& russian, const std::string& english) override {
    if (OnFileInUse) OnFileInUse();
    std::lock_guard lock(mutex_);
    CheckThread();
    in_use_boxes_.push_back(english);
    if (in_use_answers_.empty()) return kIdReplaceAtRestart;
    const int answer = in_use_answers_.front();
    in_use_answers_.pop_front();
    return answer;
  }

  int ChooseDirectory(std::string& directory, const std::string& wanted_file) override {
    std::lock_guard lock(mutex_);
    CheckThread();
    wanted_files_.push_back(wanted_file);
    if (directories_.empty()) return 2;
    directory = directories_.front();
    directories_.pop_front();
    return 1;
  }

 private:
  template <typename Change>
  void Record(const std::string& name, Change change) {
    {
      std::lock_guard lock(mutex_);
      CheckThread();
      progress_calls_.push_back(name);
      change();
    }
    if (OnProgressCall) OnProgressCall(name);
  }
  void CheckThread() {
    if (!Dispatcher::Instance().OnWindowThread()) ++off_thread_;
  }

  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, int>> answers_;
  std::deque<int> report_answers_;
  std::deque<int> in_use_answers_;
  std::vector<std::string> in_use_boxes_;
  std::deque<std::string> directories_;
  std::vector<std::string> wanted_files_;
  std::vector<Box> boxes_;
  std::vector<std::string> progress_calls_;
  std::vector<std::string> reports_;
  bool visible_ = false;
  int off_thread_ = 0;
  ProgressSource* source_ = nullptr;
};

}  // namespace vlm::testing
