// Writes a large member's decoded blocks to its file on a thread of its own, in order,
// while the extraction's thread decodes the next ones.
//
// Writing a large file takes about as long as decoding it (on Windows longer), so the two
// overlap. Only the copy into the file moves: the checks, the CRC, the progress and the
// cancel stay with the extraction's thread, which takes a block as written once it is
// handed over, as a buffered stream would. A write that fails is raised on the extraction's
// thread at the next block or at the end, with the error the write raised.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vlm::unzip {

class TLFNFileStream;

class WriteBehind {
 public:
  WriteBehind();
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // The file the next blocks go to.
  void Begin(TLFNFileStream& file);
  // Hands a copy of the block over; waits while every buffer is queued. Raises the failure
  // of an earlier write.
  void Write(const uint8_t* data, size_t size);
  // Waits until every block handed over is in the file; raises a failure of theirs.
  void Finish();
  // Waits until the blocks handed over are in the file as far as they go, whatever failed:
  // the member stops, and its file is closed or removed next.
  void Stop() noexcept;

 private:
  // Blocks under way at most: the decoder hands over a block of up to a few hundred KB at
  // a time, so four keep the writer busy and the memory small.
  static constexpr size_t kBuffers = 4;

  void Loop();
  void WaitForQueue(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> queue_;  // handed over, in order; the front is being written
  std::vector<std::vector<uint8_t>> spare_;
  TLFNFileStream* file_ = nullptr;
  std::exception_ptr failure_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace vlm::unzip
