// The reference decoder: one bit at a time, codes decoded by walking counts of lengths.
//
// Format notes (RFC 1951): bits are read least significant first, but Huffman codes are
// packed first bit first, so a code is built up one bit at a time from the top. A canonical
// code is fully described by the count of codes of each length and the symbols in order of
// their codes, which is all decode() below needs.
#include "reference_inflate.h"

#include <cstddef>

namespace vlm::unzip::test {
namespace {

struct Stop {
  RefResult result;
};

class Bits {
 public:
  explicit Bits(const std::vector<uint8_t>& in) : in_(in) {}
  unsigned Get(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i) {
      if (pos_ >= in_.size() * 8) throw Stop{RefResult::kTruncated};
      v |= ((in_[pos_ / 8] >> (pos_ % 8)) & 1u) << i;
      ++pos_;
    }
    return v;
  }
  void Align() { pos_ = (pos_ + 7) / 8 * 8; }

 private:
  const std::vector<uint8_t>& in_;
  std::size_t pos_ = 0;
};

struct Code {
  int count[16] = {};
  std::vector<int> symbols;
  int longest = 0;
};

// Over-subscribed lengths are an error, and so are incomplete ones, as zlib has it, except a
// literal/length or distance code of a single one-bit code, or an empty distance code (a
// block of literals only); the code such a code lacks is a bad code when met.
enum class Kind { kPrecode, kLitlen, kDist };

void Build(const int* lengths, int n, Kind kind, Code* code) {
  for (int s = 0; s < n; ++s) ++code->count[lengths[s]];
  int left = 1;
  for (int len = 1; len < 16; ++len) {
    left = left * 2 - code->count[len];
    if (left < 0) throw Stop{RefResult::kBadCode};
  }
  const int used = n - code->count[0];
  const bool single = used == 1 && code->count[1] == 1 && kind != Kind::kPrecode;
  const bool empty = used == 0 && kind == Kind::kDist;
  if (left > 0 && !single && !empty) throw Stop{RefResult::kBadCode};
  for (int len = 1; len < 16; ++len) {
    for (int s = 0; s < n; ++s) {
      if (lengths[s] == len) code->symbols.push_back(s);
    }
    if (code->count[len] != 0) code->longest = len;
  }
}

int Decode(Bits& bits, const Code& code) {
  int value = 0;   // the code read so far
  int first = 0;   // the first code of the current length
  int index = 0;   // index of that code's symbol
  for (int len = 1; len <= code.longest; ++len) {  // no code is longer
    value |= static_cast<int>(bits.Get(1));
    const int count = code.count[len];
    if (value - first < count) return code.symbols[static_cast<std::size_t>(index + value - first)];
    index += count;
    first = (first + count) << 1;
    value <<= 1;
  }
  throw Stop{RefResult::kBadCode};
}

const int kLengthBase[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int kDistBase[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
                           193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void Codes(Bits& bits, const Code& litlen, const Code& dist, std::vector<uint8_t>* out) {
  for (;;) {
    const int sym = Decode(bits, litlen);
    if (sym < 256) {
      out->push_back(static_cast<uint8_t>(sym));
      continue;
    }
    if (sym == 256) return;
    if (sym > 285) throw Stop{RefResult::kBadCode};  // 286 and 287 never stand for a length
    const int length = kLengthBase[sym - 257] + static_cast<int>(bits.Get(kLengthExtra[sym - 257]));
    const int dsym = Decode(bits, dist);
    if (dsym > 29) throw Stop{RefResult::kBadCode};
    const std::size_t distance = static_cast<std::size_t>(kDistBase[dsym] + static_cast<int>(bits.Get(kDistExtra[dsym])));
    if (distance > out->size()) throw Stop{RefResult::kBadDistance};
    for (int i = 0; i < length; ++i) out->push_back((*out)[out->size() - distance]);
  }
}

void Stored(Bits& bits, std::vector<uint8_t>* out) {
  bits.Align();
  const unsigned len = bits.Get(16);
  const unsigned nlen = bits.Get(16);
  if ((len ^ 0xFFFF) != nlen) throw Stop{RefResult::kBadStoredLength};
  for (unsigned i = 0; i < len; ++i) out->push_back(static_cast<uint8_t>(bits.Get(8)));
}

void Fixed(Bits& bits, std::vector<uint8_t>* out) {
  int lengths[288];
  for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  int dlengths[32];  // 30 and 31 complete the code but never stand for a distance
  for (int& l : dlengths) l = 5;
  Code litlen, dist;
  Build(lengths, 288, Kind::kLitlen, &litlen);
  Build(dlengths, 32, Kind::kDist, &dist);
  Codes(bits, litlen, dist, out);
}

void Dynamic(Bits& bits, std::vector<uint8_t>* out) {
  static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  const int nlen = static_cast<int>(bits.Get(5)) + 257;
  const int ndist = static_cast<int>(bits.Get(5)) + 1;
  const int ncode = static_cast<int>(bits.Get(4)) + 4;
  if (nlen > 286 || ndist > 30) throw Stop{RefResult::kBadLengths};
  int lengths[320] = {};
  for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = static_cast<int>(bits.Get(3));
  Code precode;
  Build(lengths, 19, Kind::kPrecode, &precode);
  int index = 0;
  while (index < nlen + ndist) {
    int sym = Decode(bits, precode);
    if (sym < 16) {
      lengths[index++] = sym;
      continue;
    }
    int value = 0;
    int repeat;
    if (sym == 16) {
      if (index == 0) throw Stop{RefResult::kBadLengths};
      value = lengths[index - 1];
      repeat = 3 + static_cast<int>(bits.Get(2));
    } else if (sym == 17) {
      repeat = 3 + static_cast<int>(bits.Get(3));
    } else {
      repeat = 11 + static_cast<int>(bits.Get(7));
    }
    if (index + repeat > nlen + ndist) throw Stop{RefResult::kBadLengths};
    while (repeat--) lengths[index++] = value;
  }
  if (lengths[256] == 0) throw Stop{RefResult::kBadLengths};
  Code litlen, dist;
  Build(lengths, nlen, Kind::kLitlen, &litlen);
  Build(lengths + nlen, ndist, Kind::kDist, &dist);
  Codes(bits, litlen, dist, out);
}

}  // namespace

RefResult ReferenceInflate(const std::vector<uint8_t>& in, std::vector<uint8_t>* out) {
  Bits bits(in);
  try {
    bool last;
    do {
      last = bits.Get(1);
      switch (bits.Get(2)) {
        case 0: Stored(bits, out); break;
        case 1: Fixed(bits, out); break;
        case 2: Dynamic(bits, out); break;
        default: throw Stop{RefResult::kBadBlockType};
      }
    } while (!last);
  } catch (const Stop& stop) {
    return stop.result;
  }
  return RefResult::kOk;
}

}  // namespace vlm::unzip::test
