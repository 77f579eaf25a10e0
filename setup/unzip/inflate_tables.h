// Decoding tables of DEFLATE's prefix codes, shaped for the inflater's fast loop.
//
// A table is indexed by the next bits of the stream, first bit lowest. An entry is one
// 32-bit word:
//   bits 0-7    how many bits taking the entry consumes: its code, plus the extra bits that
//               follow the code when the entry leaves them to be read; for a subtable pointer
//               the main table's width. Nothing else lives in this byte, so the decoder may
//               subtract a whole entry from its bit count and keep only the low byte.
//   bits 8-12   where the extra bits start (the code's length; equal to bits 0-7 when none
//               are left to read); for a subtable pointer the subtable's width
//   bit 13      kLiteral: bits 16-23 hold a literal byte; with kPair bits 24-31 hold a second
//               one that follows the first in the stream
//   bit 14      kExceptional: anything the fast path does not finish at once: a subtable
//               pointer, the end of the block, a code no stream may use, or a length whose
//               extra bits did not fit in the entry
//   bit 15      kPair on literal entries, kSubtable on exceptional ones
//   bits 16-31  the value: a length or distance (base), or a subtable's first index; on
//               exceptional entries without a value, bit 30 is kEndOfBlock, bit 31 kInvalid
//
// A length whose code and extra bits together fit in the main table gets one entry per value
// of its extra bits, each holding the finished length, so the common lengths need no bit
// extraction. With pairs, two literals whose codes fit in the main table together decode in
// one look-up.
//
// Which codes are accepted follows zlib, the decoder everyone's streams are tested against:
// over-subscribed lengths never; incomplete ones only as a single code of one bit in the
// literal/length or distance code, or an empty distance code (a block of literals only);
// the missing half of such a code is invalid when met.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vlm::unzip::inflate_tables {

inline constexpr uint32_t kLiteral = 1u << 13;
inline constexpr uint32_t kExceptional = 1u << 14;
inline constexpr uint32_t kPair = 1u << 15;
inline constexpr uint32_t kSubtable = 1u << 15;
inline constexpr uint32_t kEndOfBlock = 1u << 30;
inline constexpr uint32_t kInvalid = 1u << 31;
inline constexpr int kValueShift = 16;

inline constexpr int kMaxCodeBits = 15;
inline constexpr int kMaxPrecodeBits = 7;
inline constexpr unsigned kNumLitlen = 288;
inline constexpr unsigned kNumDist = 32;
inline constexpr unsigned kNumPrecode = 19;
inline constexpr unsigned kMaxLengthExtra = 5;
inline constexpr unsigned kMaxDistExtra = 13;

// Main-table widths. 11 bits resolve nearly every literal/length code of real streams, its
// exact lengths and most literal pairs in one look-up while the table (8 KB) stays in L1;
// 12 bits would double the cost of building it per block for little gain. Distance codes are
// fewer and their long codes rarer.
inline constexpr int kLitlenTableBits = 11;
inline constexpr int kDistTableBits = 8;
inline constexpr int kPrecodeTableBits = kMaxPrecodeBits;  // precodes never need subtables

// Room for the main table and, at worst, a subtable of the largest width for every symbol.
constexpr size_t Capacity(int table_bits, unsigned symbols) {
  return (size_t{1} << table_bits) + (symbols << (kMaxCodeBits - table_bits));
}
inline constexpr size_t kLitlenCapacity = Capacity(kLitlenTableBits, kNumLitlen);
inline constexpr size_t kDistCapacity = Capacity(kDistTableBits, kNumDist);
inline constexpr size_t kPrecodeCapacity = size_t{1} << kPrecodeTableBits;

// The literal/length table for `lengths[0..n)` (n <= 288). `full` builds the main table at
// its full width with the two-literal entries, which pays on long blocks and on tables built
// once; otherwise the main table is only as wide as the longest code, which is quicker to
// build for short blocks. Sets `*table_bits` to the main table's width. False when the
// lengths form no acceptable code.
bool BuildLitlenTable(const uint8_t* lengths, unsigned n, bool full, uint32_t* table,
                      unsigned* table_bits);

// The distance table (kDistTableBits wide) for `lengths[0..n)` (n <= 32).
bool BuildDistTable(const uint8_t* lengths, unsigned n, uint32_t* table);

// The table of the code-length code, `lengths[0..19)` in symbol order.
bool BuildPrecodeTable(const uint8_t* lengths, uint32_t* table);

}  // namespace vlm::unzip::inflate_tables
