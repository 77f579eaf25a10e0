// Canonical prefix-code tables; see huffman.h for the entry layout.
#include "setup/unzip/huffman.h"

#include <cassert>

namespace vlm::unzip::huffman {
namespace {

constexpr int kMaxCodeBits = 16;  // implode's Shannon-Fano codes reach 16 bits, deflate's 15

uint32_t Reverse(uint32_t code, int bits) {
  uint32_t r = 0;
  for (int i = 0; i < bits; ++i, code >>= 1) r = r << 1 | (code & 1);
  return r;
}

}  // namespace

bool BuildTable(const uint8_t* lengths, size_t n, const uint32_t* templates, int table_bits,
                int max_code_bits, bool inverted, uint32_t* table, size_t capacity) {
  assert(max_code_bits <= kMaxCodeBits && "code lengths beyond 16 bits are not supported");
  assert(capacity >= Capacity(table_bits, max_code_bits, n) && "table too small");

  // Count the lengths and refuse an over-subscribed code: at each length the codes in use
  // may not exceed the codes left over from the shorter lengths.
  unsigned count[kMaxCodeBits + 1] = {};
  int longest = 0;
  for (size_t s = 0; s < n; ++s) {
    if (lengths[s] > max_code_bits) return false;
    ++count[lengths[s]];
    if (lengths[s] > longest) longest = lengths[s];
  }
  int64_t left = 1;
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    left = (left << 1) - count[len];
    if (left < 0) return false;
  }

  const size_t main_size = size_t{1} << table_bits;
  const uint32_t invalid = Entry(0, 0, kInvalid) | 1;
  for (size_t i = 0; i < main_size; ++i) table[i] = invalid;
  const int sub_bits = longest > table_bits ? longest - table_bits : 0;
  size_t next_sub = main_size;

  // First canonical code of each length: codes of one length are consecutive, in symbol
  // order, and follow the last code of the next shorter length shifted left by one.
  uint32_t next_code[kMaxCodeBits + 1] = {};
  uint32_t code = 0;
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    next_code[len] = code;
    code = (code + count[len]) << 1;
  }

  for (size_t s = 0; s < n; ++s) {
    const int len = lengths[s];
    if (len == 0) continue;
    uint32_t c = next_code[len]++;
    if (inverted) c ^= (1u << len) - 1;
    const uint32_t rev = Reverse(c, len);  // the stream sends codes first bit first
    if (len <= table_bits) {
      for (size_t i = rev; i < main_size; i += size_t{1} << len) {
        table[i] = templates[s] | static_cast<uint32_t>(len);
      }
      continue;
    }
    const size_t prefix = rev & (main_size - 1);
    if (!(table[prefix] & kSubtable)) {
      const size_t sub_size = size_t{1} << sub_bits;
      if (next_sub + sub_size > capacity) return false;
      for (size_t i = 0; i < sub_size; ++i) table[next_sub + i] = invalid;
      table[prefix] = Entry(static_cast<uint32_t>(next_sub), sub_bits, kSubtable) |
                      static_cast<uint32_t>(table_bits);
      next_sub += sub_size;
    }
    const size_t sub = Value(table[prefix]);
    const int rest = len - table_bits;
    for (size_t i = rev >> table_bits; i < (size_t{1} << sub_bits); i += size_t{1} << rest) {
      table[sub + i] = templates[s] | static_cast<uint32_t>(rest);
    }
  }
  return true;
}

}  // namespace vlm::unzip::huffman
