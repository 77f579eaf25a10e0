// Input and output helpers of the early decoders, which read their codes least significant
// bit first and copy matches from a window of at most 8 KB.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "setup/unzip/decoder.h"

namespace vlm::unzip {

// Reads bits least significant first. Past the end of the input it supplies zero bits and
// remembers that it did, so a decoder can tell a real code from padding.
class LsbBitReader {
 public:
  explicit LsbBitReader(ByteSource& source) : source_(source) {}

  // Makes at least `n` (<= 32) bits available and tells whether they are all real input.
  bool Ensure(unsigned n) {
    while (bits_ < n) {
      if (pos_ == len_ && !done_) {
        len_ = source_.Read(buffer_, sizeof buffer_);
        pos_ = 0;
        done_ = len_ == 0;
      }
      uint64_t byte = 0;
      if (pos_ < len_) {
        byte = buffer_[pos_++];
        real_ += 8;
      }
      buffer_bits_ |= byte << bits_;
      bits_ += 8;
    }
    return real_ >= n;
  }

  uint32_t Peek(unsigned n) {  // n <= 32
    Ensure(n);
    return static_cast<uint32_t>(buffer_bits_ & ((uint64_t{1} << n) - 1));
  }

  void Skip(unsigned n) {
    buffer_bits_ >>= n;
    bits_ -= n;
    if (real_ < n) overran_ = true;
    real_ = real_ > n ? real_ - n : 0;
  }

  uint32_t Get(unsigned n) {
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }

  // True once a bit past the end of the input was consumed.
  bool overran() const { return overran_; }

 private:
  ByteSource& source_;
  uint8_t buffer_[4096];
  size_t pos_ = 0;
  size_t len_ = 0;
  bool done_ = false;
  uint64_t buffer_bits_ = 0;
  unsigned bits_ = 0;
  unsigned real_ = 0;  // how many of the buffered bits came from the input
  bool overran_ = false;
};

// A 64 KB ring of output: bytes are handed to the sink 16 KB at a time, and any of the last
// 48 KB can be copied from. A distance before the first output byte yields zero bytes, as
// the original implementations of these formats produce.
class WindowWriter {
 public:
  explicit WindowWriter(ByteSink& sink) : sink_(sink), ring_(kRingSize) {}

  void Put(uint8_t byte) {
    ring_[pos_ & kRingMask] = byte;
    ++pos_;
    if ((pos_ & kBlockMask) == 0) Flush();
  }

  // Copies `length` bytes from `distance` (>= 1, at most kMaxDistance) back.
  void Copy(uint32_t distance, uint32_t length) {
    for (; length > 0; --length) {
      Put(distance <= pos_ ? ring_[(pos_ - distance) & kRingMask] : 0);
    }
  }

  void Flush() {
    const uint64_t start = flushed_;
    if (pos_ == start) return;
    // The pending bytes never span the ring's end: flushes happen at block boundaries.
    sink_.Write(ring_.data() + (start & kRingMask), static_cast<size_t>(pos_ - start));
    flushed_ = pos_;
  }

  uint64_t written() const { return pos_; }

  static constexpr uint32_t kMaxDistance = 32768;

 private:
  static constexpr uint64_t kRingSize = 65536;
  static constexpr uint64_t kRingMask = kRingSize - 1;
  static constexpr uint64_t kBlockMask = 16384 - 1;
  ByteSink& sink_;
  std::vector<uint8_t> ring_;
  uint64_t pos_ = 0;
  uint64_t flushed_ = 0;
};

}  // namespace vlm::unzip
