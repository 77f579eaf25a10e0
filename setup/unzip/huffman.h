// Table-driven decoding of prefix codes given by their code lengths, for inflate and explode.
//
// A table entry is one 32-bit word:
//   bits 0-4    bits of input the entry accounts for (the code, or for a subtable pointer
//               the main table's index width)
//   bits 5-8    extra bits that follow the code (lengths, distances), or for a subtable
//               pointer the subtable's index width
//   bits 9-12   flags below
//   bits 16-31  the value: a literal byte, a length or distance base, a symbol, or for a
//               subtable pointer the subtable's first index
// A code of at most `table_bits` bits fills every main-table slot whose low bits are its
// (bit-reversed) code; a longer one lives in a subtable reached through the slot of its
// first `table_bits` bits. Slots no code reaches hold kInvalid, so an incomplete code or a
// corrupt stream is caught by the look-up itself and never indexes outside the table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vlm::unzip::huffman {

inline constexpr uint32_t kLengthMask = 0x1F;
inline constexpr int kExtraShift = 5;
inline constexpr uint32_t kExtraMask = 0xF;
inline constexpr uint32_t kLiteral = 1u << 9;
inline constexpr uint32_t kSubtable = 1u << 10;
inline constexpr uint32_t kEndOfBlock = 1u << 11;
inline constexpr uint32_t kInvalid = 1u << 12;
inline constexpr int kValueShift = 16;

inline constexpr uint32_t Entry(uint32_t value, uint32_t extra_bits, uint32_t flags) {
  return value << kValueShift | extra_bits << kExtraShift | flags;
}
inline constexpr uint32_t Bits(uint32_t entry) { return entry & kLengthMask; }
inline constexpr uint32_t Extra(uint32_t entry) { return (entry >> kExtraShift) & kExtraMask; }
inline constexpr uint32_t Value(uint32_t entry) { return entry >> kValueShift; }

// The room a table needs: the main table plus, in the worst case, one subtable of the
// largest width for every symbol.
constexpr size_t Capacity(int table_bits, int max_code_bits, size_t symbols) {
  return (size_t{1} << table_bits) +
         (max_code_bits > table_bits ? symbols << (max_code_bits - table_bits) : 0);
}

// Builds the table of the canonical code with lengths `lengths[0..n)` (0 = unused, at most
// `max_code_bits`). `templates[sym]` is the entry of each symbol without its code length.
// With `inverted` every code bit is complemented, as the implode format sends its codes.
// Returns false for an over-subscribed code or a length beyond `max_code_bits`.
bool BuildTable(const uint8_t* lengths, size_t n, const uint32_t* templates, int table_bits,
                int max_code_bits, bool inverted, uint32_t* table, size_t capacity);

}  // namespace vlm::unzip::huffman
