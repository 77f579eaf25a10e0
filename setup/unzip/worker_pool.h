// A fixed set of threads that run queued tasks in the order they were queued.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vlm::unzip {

class WorkerPool {
 public:
  // Starts `threads` threads (at least one).
  explicit WorkerPool(int threads);
  // Runs what is still queued, then ends the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int size() const { return static_cast<int>(threads_.size()); }

  // Queues `task`; one of the threads runs it with its own number (0 to size() - 1), so
  // that a task may use what belongs to that thread. A task reports its end itself.
  void Submit(std::function<void(int thread)> task);

 private:
  void Loop(int number);

  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<std::function<void(int)>> queue_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vlm::unzip
