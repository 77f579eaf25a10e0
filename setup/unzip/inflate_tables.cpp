// Building the inflater's decoding tables; see inflate_tables.h for the entry layout.
//
// A canonical code is fully described by its code lengths: codes of one length are
// consecutive numbers in symbol order, and the first code of each length follows the last of
// the length before, shifted left. The stream sends codes first bit first, so a table index
// is the code bit-reversed.
//
// Filling by doubling: the codes of length L are written when the table is 2^L entries long,
// one entry each; then the table is doubled by copying its first half, which repeats every
// entry in all the slots whose low L bits are its code. That replaces the strided stores of
// filling 2^(B-L) slots per code with a few large copies. Slots not yet owned by a code may
// hold anything while the table grows; a complete code owns every slot by the end.
// Entries that span several codes (a length with its extra bits, two literals) are written at
// the level of their combined length, after the codes they start with, and are then repeated
// by the same doublings.
#include "setup/unzip/inflate_tables.h"

#include <cassert>
#include <cstring>

#define VLM_ALWAYS_INLINE inline __attribute__((always_inline))

namespace vlm::unzip::inflate_tables {
namespace {

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                    1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

constexpr unsigned kEndOfBlockSymbol = 256;
constexpr unsigned kFirstLengthSymbol = 257;
constexpr uint32_t kInvalidEntry = kExceptional | kInvalid | 1;

// What each symbol decodes to, without its code length; the low byte holds the number of
// extra bits that follow the code.
struct Templates {
  uint32_t litlen[kNumLitlen];
  uint32_t dist[kNumDist];
  uint32_t precode[kNumPrecode];
};

constexpr Templates MakeTemplates() {
  Templates t{};
  for (uint32_t s = 0; s < 256; ++s) t.litlen[s] = kLiteral | s << kValueShift;
  t.litlen[kEndOfBlockSymbol] = kExceptional | kEndOfBlock;
  for (uint32_t s = kFirstLengthSymbol; s < 286; ++s) {
    const uint32_t extra = kLengthExtra[s - kFirstLengthSymbol];
    // Without extra bits the entry is already exact; with them it stays exceptional unless
    // exact entries replace it.
    t.litlen[s] = uint32_t{kLengthBase[s - kFirstLengthSymbol]} << kValueShift | extra |
                  (extra ? kExceptional : 0);
  }
  t.litlen[286] = t.litlen[287] = kExceptional | kInvalid;  // take part in the code, never valid
  for (uint32_t s = 0; s < 30; ++s) t.dist[s] = uint32_t{kDistBase[s]} << kValueShift | kDistExtra[s];
  t.dist[30] = t.dist[31] = kExceptional | kInvalid;
  for (uint32_t s = 0; s < kNumPrecode; ++s) t.precode[s] = s << kValueShift;
  return t;
}

constexpr Templates kTemplates = MakeTemplates();

// The entry of a symbol whose code (or the rest of it, in a subtable) is `len` bits.
constexpr uint32_t MakeEntry(uint32_t tmpl, unsigned len) {
  return (tmpl & ~uint32_t{0xFF}) | len << 8 | (len + (tmpl & 0xFF));
}

// The next code of a canonical code, in bit-reversed form: adding one to a reversed number
// carries from its top bit down, so the highest clear bit is set and those above it cleared.
// `rev` must not be the last code of its length (all ones).
inline uint32_t NextCode(uint32_t rev, unsigned len) {
  const uint32_t bit = 0x80000000u >> __builtin_clz(rev ^ ((1u << len) - 1));  // never zero
  return (rev & (bit - 1)) | bit;
}

enum class Shape { kComplete, kEmpty, kSingle, kBad };

// A code's lengths counted, and its used symbols sorted by code length, then symbol: the
// order in which a canonical code hands out its codes.
struct Code {
  unsigned count[kMaxCodeBits + 1] = {};
  uint16_t sorted[kNumLitlen];
  unsigned used = 0;
  unsigned longest = 0;
};

// Lengths are mostly zero in the codes of short blocks: eight at a time, runs of zeros are
// passed over at once.
inline bool EightZeros(const uint8_t* lengths, unsigned s) {
  uint64_t v;
  std::memcpy(&v, lengths + s, 8);
  return v == 0;
}

// Calls `f(s)` for every symbol whose length might not be zero.
template <typename F>
VLM_ALWAYS_INLINE void ForEachLength(const uint8_t* lengths, unsigned n, F f) {
  unsigned s = 0;
  for (; s + 8 <= n; s += 8) {
    if (EightZeros(lengths, s)) continue;
    for (unsigned k = s; k < s + 8; ++k) f(k);
  }
  for (; s < n; ++s) f(s);
}

Shape Analyse(const uint8_t* lengths, unsigned n, Code* code) {
  ForEachLength(lengths, n, [&](unsigned s) { ++code->count[lengths[s]]; });
  code->count[0] = 0;  // not all counted above; nothing needs it
  // At each length the codes in use may not outnumber the codes left over by the shorter ones.
  int left = 1;
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    left = 2 * left - static_cast<int>(code->count[len]);
    if (left < 0) return Shape::kBad;
  }
  unsigned offset[kMaxCodeBits + 1];
  offset[1] = 0;
  for (int len = 1; len < kMaxCodeBits; ++len) offset[len + 1] = offset[len] + code->count[len];
  ForEachLength(lengths, n, [&](unsigned s) {
    if (lengths[s] != 0) code->sorted[offset[lengths[s]]++] = static_cast<uint16_t>(s);
  });
  code->used = offset[kMaxCodeBits];
  for (int len = kMaxCodeBits; len > 0 && code->longest == 0; --len) {
    if (code->count[len] != 0) code->longest = static_cast<unsigned>(len);
  }
  if (left == 0) return Shape::kComplete;
  if (code->used == 0) return Shape::kEmpty;
  if (code->used == 1 && code->count[1] == 1) return Shape::kSingle;
  return Shape::kBad;
}

// The literal/length code's entries that span more than one code, collected while the main
// table is filled and written at the level of their combined length.
class LitlenExtras {
 public:
  LitlenExtras(bool pairs, unsigned table_bits) : pairs_(pairs), table_bits_(table_bits) {
    std::memset(head_, kNone, sizeof head_);
  }

  // Called for every symbol placed in the main table, in code order.
  void Placed(unsigned sym, uint32_t rev, unsigned len) {
    if (sym < kEndOfBlockSymbol) {
      // Only literals that leave room for a second code can start a pair.
      if (pairs_ && len < table_bits_) {
        if (lit_count_[len]++ == 0) lit_first_[len] = num_lits_;
        lits_[num_lits_++] = Lit{static_cast<uint16_t>(rev), static_cast<uint8_t>(sym)};
      }
      return;
    }
    if (sym < kFirstLengthSymbol || sym >= 286) return;
    const unsigned level = len + kLengthExtra[sym - kFirstLengthSymbol];
    if (level == len || level > table_bits_) return;
    const unsigned i = num_lengths_++;
    lengths_[i] = Length{static_cast<uint16_t>(rev), static_cast<uint8_t>(len),
                         static_cast<uint8_t>(sym - kFirstLengthSymbol)};
    next_[i] = head_[level];
    head_[level] = static_cast<uint8_t>(i);
  }

  // Writes the entries of combined length `level` into a table now 2^level entries long.
  void Level(unsigned level, uint32_t* table) const {
    for (unsigned i = head_[level]; i != kNone; i = next_[i]) {
      const Length& l = lengths_[i];
      const uint32_t base = kLengthBase[l.index];
      const unsigned extra_bits = level - l.len;
      for (uint32_t e = 0; e < (1u << extra_bits); ++e) {
        table[l.rev | e << l.len] = (base + e) << kValueShift | level << 8 | level;
      }
    }
    if (!pairs_) return;
    for (unsigned len1 = 1; len1 < level; ++len1) {
      const unsigned len2 = level - len1;
      if (lit_count_[len1] == 0 || lit_count_[len2] == 0) continue;
      const Lit* first = lits_ + lit_first_[len1];
      const Lit* second = lits_ + lit_first_[len2];
      for (unsigned j = 0; j < lit_count_[len2]; ++j) {
        uint32_t* row = table + (uint32_t{second[j].rev} << len1);
        const uint32_t entry = kLiteral | kPair | uint32_t{second[j].sym} << 24 | level;
        for (unsigned i = 0; i < lit_count_[len1]; ++i) {
          row[first[i].rev] = entry | uint32_t{first[i].sym} << kValueShift;
        }
      }
    }
  }

 private:
  static constexpr uint8_t kNone = 0xFF;
  struct Lit {
    uint16_t rev;
    uint8_t sym;
  };
  struct Length {
    uint16_t rev;
    uint8_t len;
    uint8_t index;  // of the length symbol, from 0
  };
  bool pairs_;
  unsigned table_bits_;
  Lit lits_[256];
  unsigned num_lits_ = 0;
  unsigned lit_first_[kMaxCodeBits + 1] = {};
  unsigned lit_count_[kMaxCodeBits + 1] = {};
  Length lengths_[29];
  unsigned num_lengths_ = 0;
  uint8_t head_[kMaxCodeBits + 1];
  uint8_t next_[29];
};

// Fills the table of a complete code: the main table level by level, then the subtables of
// the codes longer than `table_bits`.
void Fill(const Code& code, const uint8_t* lengths, const uint32_t* templates, unsigned table_bits,
          LitlenExtras* extras, uint32_t* table, size_t capacity) {
  unsigned idx = 0;
  uint32_t rev = 0;
  for (unsigned len = 1; len <= table_bits; ++len) {
    if (len > 1) std::memcpy(table + (size_t{1} << (len - 1)), table, sizeof(uint32_t) << (len - 1));
    for (unsigned k = 0; k < code.count[len]; ++k) {
      const unsigned sym = code.sorted[idx++];
      table[rev] = MakeEntry(templates[sym], len);
      if (extras) extras->Placed(sym, rev, len);
      if (idx < code.used) rev = NextCode(rev, len);
    }
    if (extras) extras->Level(len, table);
  }
  if (idx == code.used) return;

  // Codes longer than the main table: each run of codes sharing their first `table_bits`
  // bits gets a subtable as wide as the longest of them needs, reached from the main entry of
  // that prefix.
  unsigned remaining[kMaxCodeBits + 1];
  std::memcpy(remaining, code.count, sizeof remaining);
  const uint32_t prefix_mask = (1u << table_bits) - 1;
  uint32_t prefix = ~uint32_t{0};
  size_t start = 0;
  size_t end = size_t{1} << table_bits;
  while (idx < code.used) {
    const unsigned sym = code.sorted[idx++];
    const unsigned len = lengths[sym];
    if ((rev & prefix_mask) != prefix) {
      prefix = rev & prefix_mask;
      start = end;
      // Codes are handed out in order, so the subtable is filled by the remaining codes of
      // this length first and, if they are too few, by longer ones.
      unsigned sub_bits = len - table_bits;
      unsigned space = remaining[len];
      while (space < (1u << sub_bits)) {
        ++sub_bits;
        space = 2 * space + remaining[table_bits + sub_bits];
      }
      end = start + (size_t{1} << sub_bits);
      assert(end <= capacity && "subtables beyond the table's capacity");
      table[prefix] = kExceptional | kSubtable | static_cast<uint32_t>(start) << kValueShift |
                      sub_bits << 8 | table_bits;
    }
    const uint32_t entry = MakeEntry(templates[sym], len - table_bits);
    for (size_t i = start + (rev >> table_bits); i < end; i += size_t{1} << (len - table_bits)) {
      table[i] = entry;
    }
    --remaining[len];
    if (idx < code.used) rev = NextCode(rev, len);
  }
  (void)capacity;
}

// The accepted incomplete codes: `entry` for the code 0 (or nothing), invalid elsewhere.
void FillIncomplete(uint32_t entry, unsigned table_bits, uint32_t* table) {
  table[0] = entry;
  table[1] = kInvalidEntry;
  for (size_t i = 2; i < (size_t{1} << table_bits); ++i) table[i] = table[i & 1];
}

}  // namespace

bool BuildLitlenTable(const uint8_t* lengths, unsigned n, bool full, uint32_t* table,
                      unsigned* table_bits) {
  assert(n <= kNumLitlen && "more literal/length symbols than the format has");
  Code code;
  const Shape shape = Analyse(lengths, n, &code);
  if (shape == Shape::kBad || shape == Shape::kEmpty) return false;
  *table_bits = full ? kLitlenTableBits
                      : (code.longest < kLitlenTableBits ? code.longest : kLitlenTableBits);
  if (shape == Shape::kSingle) {
    FillIncomplete(MakeEntry(kTemplates.litlen[code.sorted[0]], 1), *table_bits, table);
    return true;
  }
  LitlenExtras extras(full, *table_bits);
  Fill(code, lengths, kTemplates.litlen, *table_bits, &extras, table, kLitlenCapacity);
  return true;
}

bool BuildDistTable(const uint8_t* lengths, unsigned n, uint32_t* table) {
  assert(n <= kNumDist && "more distance symbols than the format has");
  Code code;
  switch (Analyse(lengths, n, &code)) {
    case Shape::kBad:
      return false;
    case Shape::kEmpty:
      FillIncomplete(kInvalidEntry, kDistTableBits, table);
      return true;
    case Shape::kSingle:
      FillIncomplete(MakeEntry(kTemplates.dist[code.sorted[0]], 1), kDistTableBits, table);
      return true;
    case Shape::kComplete:
      Fill(code, lengths, kTemplates.dist, kDistTableBits, nullptr, table, kDistCapacity);
      return true;
  }
  return false;
}

bool BuildPrecodeTable(const uint8_t* lengths, uint32_t* table) {
  Code code;
  if (Analyse(lengths, kNumPrecode, &code) != Shape::kComplete) return false;
  Fill(code, lengths, kTemplates.precode, kPrecodeTableBits, nullptr, table, kPrecodeCapacity);
  return true;
}

}  // namespace vlm::unzip::inflate_tables
