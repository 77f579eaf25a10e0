// The window thread's task queue.
#include "setup/startup/dispatcher.h"

#include <chrono>

namespace vlm {
namespace {

// A wait that nobody notified looks at its condition again after this long: conditions set
// without Notify (a thread's end seen through a flag) are still noticed promptly.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

}  // namespace

struct Dispatcher::Task {
  std::function<void()> work;
  bool done = false;
  std::string error_class;
  std::string error_message;
  bool failed = false;
};

Dispatcher& Dispatcher::Instance() {
  // Never destroyed: a worker that frees itself may still be notifying the window thread
  // while the process runs its exit handlers, and must not meet a torn-down dispatcher.
  static Dispatcher* const dispatcher = new Dispatcher;
  return *dispatcher;
}

void Dispatcher::BindToCurrentThread() {
  std::lock_guard lock(mutex_);
  window_thread_ = std::this_thread::get_id();
  quit_ = false;
}

bool Dispatcher::OnWindowThread() const {
  std::lock_guard lock(mutex_);
  return window_thread_ == std::this_thread::get_id();
}

std::shared_ptr<Dispatcher::Task> Dispatcher::Post(const std::function<void()>& work) {
  auto task = std::make_shared<Task>();
  task->work = work;
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(task);
    wake = wake_;
  }
  changed_.notify_all();
  if (wake) wake();
  return task;
}

void Dispatcher::Invoke(const std::function<void()>& task) {
  bool inline_run;
  {
    std::lock_guard lock(mutex_);
    inline_run = window_thread_ == std::thread::id() || window_thread_ == std::this_thread::get_id();
  }
  if (inline_run) {
    task();
    return;
  }
  auto posted = Post(task);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return posted->done; });
  if (posted->failed) throw HandedOverError(posted->error_class, posted->error_message);
}

int Dispatcher::Drain() {
  int ran = 0;
  for (;;) {
    std::shared_ptr<Task> task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return ran;
      task = queue_.front();
      queue_.pop_front();
    }
    try {
      task->work();
    } catch (const Exception& e) {
      task->failed = true;
      task->error_class = e.ClassName();
      task->error_message = e.Message();
    } catch (const std::exception& e) {
      task->failed = true;
      task->error_class = "Exception";
      task->error_message = e.what();
    } catch (...) {
      task->failed = true;
      task->error_class = "Exception";
      task->error_message = "Unknown error";
    }
    {
      std::lock_guard lock(mutex_);
      task->done = true;
    }
    changed_.notify_all();
    ++ran;
  }
}

void Dispatcher::WaitServing(const std::function<bool()>& done) {
  for (;;) {
    Drain();
    if (done()) return;
    std::unique_lock lock(mutex_);
    uint64_t seen = generation_;
    changed_.wait_for(lock, kPollInterval, [&] { return !queue_.empty() || generation_ != seen; });
  }
}

void Dispatcher::RunLoop() {
  WaitServing([this] {
    std::lock_guard lock(mutex_);
    return quit_;
  });
  std::lock_guard lock(mutex_);
  quit_ = false;
}

void Dispatcher::Quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    ++generation_;
  }
  changed_.notify_all();
}

void Dispatcher::Notify() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
  }
  changed_.notify_all();
}

void Dispatcher::SetWakeHandler(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

}  // namespace vlm
