// The window thread's task queue: the worker hands window work over and waits for it.
//
// Every window lives on the window thread. Another thread that needs one (a message box, the
// progress window, a plug-in's questions) posts a task and blocks until the window thread
// has run it. The window thread serves tasks from its event loop (the Qt front end wakes it
// through the wake handler), from RunLoop (the unattended front end and tests), and while
// it waits for anything itself (WaitServing), so a hand-over is served even before any
// event loop exists. No exception crosses a hand-over: it is caught on the window thread
// and raised again in the waiting thread as a HandedOverError of the same class name.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/errors.h"

namespace vlm {

// An error raised by a task on the window thread, carried to the thread that waited for it.
class HandedOverError : public Exception {
 public:
  HandedOverError(std::string class_name, const std::string& message)
      : Exception(message), class_name_(std::move(class_name)) {}
  const char* ClassName() const override { return class_name_.c_str(); }

 private:
  std::string class_name_;
};

class Dispatcher {
 public:
  // The process's dispatcher.
  static Dispatcher& Instance();

  // Makes the calling thread the window thread.
  void BindToCurrentThread();
  bool OnWindowThread() const;

  // Runs `task` on the window thread and waits for it; runs it at once when called there
  // or when no thread was made the window thread (tools without windows).
  void Invoke(const std::function<void()>& task);

  template <typename R>
  R Call(const std::function<R()>& task) {
    std::optional<R> result;
    Invoke([&] { result.emplace(task()); });
    return std::move(*result);
  }

  // Window thread: serves posted tasks until `done()` holds. Whoever makes it hold calls
  // Notify() so that the wait ends at once (it also looks again every few milliseconds).
  void WaitServing(const std::function<bool()>& done);
  // Window thread: serves tasks until Quit().
  void RunLoop();
  void Quit();
  // Window thread: runs every task posted so far; returns how many ran.
  int Drain();
  // Wakes WaitServing and RunLoop to look at their conditions again.
  void Notify();
  // Called from the posting thread after each post (the Qt front end posts an event).
  void SetWakeHandler(std::function<void()> wake);

 private:
  struct Task;
  std::shared_ptr<Task> Post(const std::function<void()>& work);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Task>> queue_;
  std::thread::id window_thread_;
  bool quit_ = false;
  uint64_t generation_ = 0;  // bumped by Notify, so a waiter knows it was woken on purpose
  std::function<void()> wake_;
};

}  // namespace vlm
