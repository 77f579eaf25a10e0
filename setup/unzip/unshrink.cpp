// Shrinking (method 1): LZW with codes of 9 to 13 bits and partial clearing.
//
// Format notes:
// - Codes 0-255 stand for bytes; 256 is an escape: the next code is 1 (codes grow by one
//   bit, at most 13) or 2 (partial clear); codes from 257 are strings, each a known string
//   plus one byte, up to 8192 codes.
// - New codes are taken from a queue of free codes, lowest first: 257 upwards at the start,
//   and after a partial clear exactly the codes that no other string uses as its prefix,
//   which the clear frees.
// - As in every LZW, a code may arrive one step before the decoder defines it (the
//   "KwKwK" case): it is then the previous string plus that string's first byte.
// - The compressor keeps adding strings after a clear even when the previous code has just
//   been freed, so a string may have a prefix that is free at the time. Such a prefix is
//   defined again before it is used, or the stream is bad; the chain walk below only
//   follows defined codes and stops after 8192 steps, so no chain can loop.
// - There is no end code: the stream ends with its input.
#include <memory>
#include <vector>

#include "setup/unzip/legacy_decoders.h"
#include "setup/unzip/legacy_io.h"

namespace vlm::unzip {
namespace {

constexpr unsigned kMinCodeBits = 9;
constexpr unsigned kMaxCodeBits = 13;
constexpr unsigned kNumCodes = 1u << kMaxCodeBits;
constexpr unsigned kEscape = 256;
constexpr unsigned kFirstFree = 257;
constexpr uint16_t kUndefined = 0xFFFF;

struct Table {
  uint16_t prefix[kNumCodes];  // kUndefined when the code is free
  uint8_t suffix[kNumCodes];
  uint16_t queue[kNumCodes];  // free codes, lowest first
  unsigned queue_next = 0;
  unsigned queue_size = 0;

  Table() {
    for (unsigned c = 0; c < kNumCodes; ++c) {
      prefix[c] = kUndefined;
      suffix[c] = static_cast<uint8_t>(c);
    }
    for (unsigned c = kFirstFree; c < kNumCodes; ++c) queue[queue_size++] = static_cast<uint16_t>(c);
  }

  bool Defined(unsigned c) const { return c < 256 || prefix[c] != kUndefined; }
  unsigned NextFree() const { return queue_next < queue_size ? queue[queue_next] : kUndefined; }

  void PartialClear() {
    bool is_prefix[kNumCodes] = {};
    for (unsigned c = kFirstFree; c < kNumCodes; ++c) {
      if (prefix[c] != kUndefined) is_prefix[prefix[c]] = true;
    }
    queue_next = queue_size = 0;
    for (unsigned c = kFirstFree; c < kNumCodes; ++c) {
      if (!is_prefix[c]) {
        prefix[c] = kUndefined;
        queue[queue_size++] = static_cast<uint16_t>(c);
      }
    }
  }
};

}  // namespace

DecodeResult Unshrink(ByteSource& source, ByteSink& sink) {
  auto table = std::make_unique<Table>();
  LsbBitReader bits(source);
  WindowWriter out(sink);
  unsigned code_bits = kMinCodeBits;
  std::vector<uint8_t> stack(kNumCodes);

  // Reads the next string code, acting on escapes; false at the end of the input.
  DecodeResult failure = DecodeResult::kOk;
  auto next_code = [&](unsigned* code) {
    for (;;) {
      if (!bits.Ensure(code_bits)) return false;
      *code = bits.Get(code_bits);
      if (*code != kEscape) return true;
      if (!bits.Ensure(code_bits)) return false;
      const unsigned control = bits.Get(code_bits);
      if (control == 1 && code_bits < kMaxCodeBits) {
        ++code_bits;
      } else if (control == 2) {
        table->PartialClear();
      } else {
        failure = DecodeResult::kBadData;
        return false;
      }
    }
  };

  unsigned prev;
  if (!next_code(&prev)) {
    out.Flush();
    return failure;
  }
  if (prev > 255) return DecodeResult::kBadData;  // the first code must be a byte
  out.Put(static_cast<uint8_t>(prev));
  uint8_t prev_first = static_cast<uint8_t>(prev);

  unsigned code;
  while (next_code(&code)) {
    // Walk the string's chain onto the stack, last byte first.
    size_t depth = 0;
    unsigned c = code;
    while (c >= 256) {
      if (!table->Defined(c)) {
        if (c != table->NextFree() || !table->Defined(prev)) {
          out.Flush();
          return DecodeResult::kBadData;
        }
        // Used one step before its definition: the previous string plus its first byte.
        table->prefix[c] = static_cast<uint16_t>(prev);
        table->suffix[c] = prev_first;
      }
      if (depth == kNumCodes) {
        out.Flush();
        return DecodeResult::kBadData;  // a chain that loops
      }
      stack[depth++] = table->suffix[c];
      c = table->prefix[c];
    }
    stack[depth++] = static_cast<uint8_t>(c);
    const uint8_t first = static_cast<uint8_t>(c);
    while (depth > 0) out.Put(stack[--depth]);

    const unsigned fresh = table->NextFree();
    if (fresh != kUndefined) {
      ++table->queue_next;
      table->prefix[fresh] = static_cast<uint16_t>(prev);
      table->suffix[fresh] = first;
    }
    prev = code;
    prev_first = first;
  }
  out.Flush();
  return failure;
}

}  // namespace vlm::unzip
