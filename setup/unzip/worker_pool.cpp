// The threads of a parallel extraction.
#include "setup/unzip/worker_pool.h"

namespace vlm::unzip {

// Each thread sits in Loop, takes the oldest task under the mutex and runs it with its own number.
// Submit wakes one waiting thread; the destructor sets the ending flag, wakes them all and joins.
WorkerPool::WorkerPool(int threads) {
  if (threads < 1) threads = 1;
  threads_.reserve(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this, i] { Loop(i); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::Submit(std::function<void(int)> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  work_.notify_one();
}

void WorkerPool::Loop(int number) {
  for (;;) {
    std::function<void(int)> task;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [this] { return ending_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // The lock is already released, so tasks overlap and may call Submit themselves. An exception
    // must not leave a task: it would end the process.
    task(number);
  }
}

}  // namespace vlm::unzip
