// The writer thread of large members.
#include "setup/unzip/write_behind.h"

#include <cstring>

#include "setup/unzip/lfn_stream.h"

namespace vlm::unzip {

// Blocks pass from Write through a queue to Loop, which writes them to the current file and puts
// the emptied buffers on a spare list for reuse. One mutex guards this state. A member runs Begin,
// then its Write calls, then Finish or Stop, which drain the queue before dropping the file
// pointer. The thread is the last field, so what Loop uses exists before it starts.
WriteBehind::WriteBehind() : thread_([this] { Loop(); }) {}

WriteBehind::~WriteBehind() {
  Stop();
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void WriteBehind::Begin(TLFNFileStream& file) {
  std::lock_guard lock(mutex_);
  file_ = &file;
  failure_ = nullptr;
}

void WriteBehind::Write(const uint8_t* data, size_t size) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return failure_ || queue_.size() < kBuffers; });
  if (failure_) std::rethrow_exception(failure_);
  std::vector<uint8_t> buffer;
  if (!spare_.empty()) {
    buffer = std::move(spare_.back());
    spare_.pop_back();
  }
  // The copy runs unlocked so the writer can go on. With a single calling thread the queue can
  // only shrink meanwhile, so the limit still holds.
  lock.unlock();
  buffer.assign(data, data + size);
  lock.lock();
  queue_.push_back(std::move(buffer));
  lock.unlock();
  changed_.notify_all();
}

void WriteBehind::WaitForQueue(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return queue_.empty(); });
}

void WriteBehind::Finish() {
  std::unique_lock lock(mutex_);
  WaitForQueue(lock);
  file_ = nullptr;
  if (failure_) {
    std::exception_ptr failure = failure_;
    failure_ = nullptr;
    std::rethrow_exception(failure);
  }
}

void WriteBehind::Stop() noexcept {
  std::unique_lock lock(mutex_);
  WaitForQueue(lock);
  file_ = nullptr;
  failure_ = nullptr;
}

void WriteBehind::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || !queue_.empty(); });
    if (queue_.empty()) return;
    std::vector<uint8_t>& block = queue_.front();
    // After a failure the rest of the member is dropped: its file is removed.
    if (!failure_) {
      TLFNFileStream* const file = file_;
      // The block stays at the front during the write, so an empty queue means nothing is in
      // progress. Appending to a deque leaves the reference to it valid.
      lock.unlock();
      std::exception_ptr failure;
      try {
        file->Write(block.data(), block.size());
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure) failure_ = failure;
    }
    spare_.push_back(std::move(queue_.front()));
    queue_.pop_front();
    changed_.notify_all();
  }
}

}  // namespace vlm::unzip
