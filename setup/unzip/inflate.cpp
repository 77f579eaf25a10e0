// A fast DEFLATE decoder.
//
// The bit buffer. `bitbuf` holds `bitsleft` unread bits of the stream, the next bit lowest.
// Bits above `bitsleft` are either zero or copies of the bytes at `in`, at the position
// they will take, so a refill may OR bytes in without clearing first. The fast refill loads
// eight bytes at once and advances `in` by the whole bytes that fitted, leaving 56 to 63
// valid bits; it needs eight readable bytes. Near the end of the input the slow refill adds
// one byte at a time and, past the end, zero bytes that it counts in `overrun`; a stream
// that consumes one of those bits is truncated.
//
// The output window. Decoded bytes go straight into one buffer: 32 KB of history, then room
// for a few hundred KB of new output, then a margin. When the room runs low the new bytes
// are handed to the sink and the last 32 KB move to the front. A distance is checked against
// the bytes actually in front of the output pointer, so no copy reads outside the buffer.
//
// The fast loop runs while the input has kInputMargin bytes and the output kOutputMargin
// bytes of room, which makes every bounds check inside it unnecessary; the slow path decodes
// one symbol at a time with byte-wise refills near the end of the input.
#include "setup/unzip/inflate.h"

#include <cstring>
#include <vector>

#include "setup/unzip/byte_order.h"
#include "setup/unzip/huffman.h"

namespace vlm::unzip {
namespace {

using namespace huffman;

constexpr size_t kHistory = 32768;  // the largest distance DEFLATE can express
// Room for new output between flushes. Larger means fewer 32 KB moves (one per 256 KB is
// about 1% of the copying) and fewer, larger writes.
constexpr size_t kOutputRoom = 256 * 1024;
// The longest match is 258 bytes, and a match copy may write up to 15 bytes past its end
// because it moves 16 bytes at a time.
constexpr size_t kOutputMargin = 258 + 16;
constexpr size_t kWindowSize = kHistory + kOutputRoom + kOutputMargin;

// Reads from the source happen in blocks of this size; it is also how often the reader gets
// to look at the cancel flag.
constexpr size_t kInputBlock = 16000;
// One iteration of the fast loop refills at most twice; each refill reads 8 bytes and
// advances at most 7.
constexpr size_t kInputMargin = 32;
constexpr size_t kInputSize = kInputBlock + 2 * kInputMargin;

// Main-table widths: 11 bits resolve nearly every literal/length code of real streams in
// one look-up while the table (2048 entries) stays small; distance codes are fewer.
constexpr int kLitlenTableBits = 11;
constexpr int kDistTableBits = 8;
constexpr int kPrecodeTableBits = 7;  // precode lengths are at most 7: never a subtable
constexpr int kMaxCodeBits = 15;
constexpr size_t kNumLitlen = 288;
constexpr size_t kNumDist = 32;
constexpr size_t kNumPrecode = 19;
constexpr size_t kLitlenCapacity = Capacity(kLitlenTableBits, kMaxCodeBits, kNumLitlen);
constexpr size_t kDistCapacity = Capacity(kDistTableBits, kMaxCodeBits, kNumDist);
constexpr size_t kPrecodeCapacity = size_t{1} << kPrecodeTableBits;

// Bits the fast loop may need after one refill: a literal/length code (15) with its extra
// bits (5), then a distance code (15) with its extra bits (13).
constexpr unsigned kMatchBits = 15 + 5 + 15 + 13;
static_assert(kMatchBits <= 56, "one refill must cover a whole match");

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                    1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code lengths of the precode are sent.
constexpr uint8_t kPrecodeOrder[kNumPrecode] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

struct Templates {
  uint32_t litlen[kNumLitlen];
  uint32_t dist[kNumDist];
  uint32_t precode[kNumPrecode];
};

constexpr Templates MakeTemplates() {
  Templates t{};
  for (uint32_t s = 0; s < 256; ++s) t.litlen[s] = Entry(s, 0, kLiteral);
  t.litlen[256] = Entry(0, 0, kEndOfBlock);
  for (uint32_t s = 257; s < 286; ++s) t.litlen[s] = Entry(kLengthBase[s - 257], kLengthExtra[s - 257], 0);
  t.litlen[286] = t.litlen[287] = Entry(0, 0, kInvalid);  // take part in the code, never valid
  for (uint32_t s = 0; s < 30; ++s) t.dist[s] = Entry(kDistBase[s], kDistExtra[s], 0);
  t.dist[30] = t.dist[31] = Entry(0, 0, kInvalid);
  for (uint32_t s = 0; s < kNumPrecode; ++s) t.precode[s] = Entry(s, 0, 0);
  return t;
}

constexpr Templates kTemplates = MakeTemplates();

inline void Copy8(uint8_t* dst, const uint8_t* src) { std::memcpy(dst, src, 8); }

}  // namespace

struct Inflater::State {
  std::vector<uint8_t> window = std::vector<uint8_t>(kWindowSize);
  std::vector<uint8_t> input = std::vector<uint8_t>(kInputSize);
  uint32_t litlen[kLitlenCapacity];
  uint32_t dist[kDistCapacity];
  uint32_t precode[kPrecodeCapacity];
  uint32_t fixed_litlen[kLitlenCapacity];
  uint32_t fixed_dist[kDistCapacity];

  ByteSource* source = nullptr;
  ByteSink* sink = nullptr;
  bool source_done = false;
  const uint8_t* in = nullptr;
  const uint8_t* in_end = nullptr;
  uint64_t bitbuf = 0;
  unsigned bitsleft = 0;
  unsigned overrun = 0;  // zero bytes added past the end of the input
  uint8_t* out = nullptr;
  uint8_t* flushed = nullptr;  // start of the output not yet handed to the sink

  State() {
    uint8_t lens[kNumLitlen + kNumDist];
    for (size_t s = 0; s < 144; ++s) lens[s] = 8;
    for (size_t s = 144; s < 256; ++s) lens[s] = 9;
    for (size_t s = 256; s < 280; ++s) lens[s] = 7;
    for (size_t s = 280; s < 288; ++s) lens[s] = 8;
    for (size_t s = 0; s < kNumDist; ++s) lens[kNumLitlen + s] = 5;
    BuildTable(lens, kNumLitlen, kTemplates.litlen, kLitlenTableBits, kMaxCodeBits, false,
               fixed_litlen, kLitlenCapacity);
    BuildTable(lens + kNumLitlen, kNumDist, kTemplates.dist, kDistTableBits, kMaxCodeBits,
               false, fixed_dist, kDistCapacity);
  }

  // Keeps the unread input and appends one block from the source.
  void Fetch() {
    const size_t keep = static_cast<size_t>(in_end - in);
    uint8_t* base = input.data();
    std::memmove(base, in, keep);
    const size_t got = source->Read(base + keep, kInputBlock);
    if (got == 0) source_done = true;
    in = base;
    in_end = base + keep + got;
  }

  void RefillFast() {
    bitbuf |= LoadLe64(in) << bitsleft;
    in += (63 - bitsleft) >> 3;
    bitsleft |= 56;
  }

  // Refills to at least 57 bits, fetching input when it runs short and adding zero bytes
  // past its end.
  void Refill() {
    if (static_cast<size_t>(in_end - in) < kInputMargin && !source_done) Fetch();
    // Zero bytes stand in only past the real end; a source may hand out small pieces.
    while (in_end - in < 8 && !source_done) Fetch();
    if (in_end - in >= 8) {
      RefillFast();
      return;
    }
    while (bitsleft <= 56) {
      uint64_t byte = 0;
      if (in < in_end) {
        byte = *in++;
      } else {
        ++overrun;
      }
      bitbuf |= byte << bitsleft;
      bitsleft += 8;
    }
  }

  // True once a bit that was not in the input has been consumed.
  bool Overran() const { return overrun * 8 > bitsleft; }

  uint32_t Take(unsigned n) {  // n <= 32, bits present
    const uint32_t v = static_cast<uint32_t>(bitbuf & ((uint64_t{1} << n) - 1));
    bitbuf >>= n;
    bitsleft -= n;
    return v;
  }

  uint32_t Need(unsigned n) {
    if (bitsleft < n) Refill();
    return Take(n);
  }

  // Hands the new output to the sink and keeps the last 32 KB as history.
  void Flush() {
    if (out > flushed) sink->Write(flushed, static_cast<size_t>(out - flushed));
    uint8_t* base = window.data();
    if (static_cast<size_t>(out - base) > kHistory) {
      std::memmove(base, out - kHistory, kHistory);
      out = base + kHistory;
    }
    flushed = out;
  }

  DecodeResult Stored();
  DecodeResult ReadDynamicTables();
  template <bool kFast>
  DecodeResult Symbols(const uint32_t* litlen_table, const uint32_t* dist_table, bool* done);
  DecodeResult Block(const uint32_t* litlen_table, const uint32_t* dist_table);
  DecodeResult Run();
};

DecodeResult Inflater::State::Stored() {
  // The block starts at the next byte boundary with LEN and its complement NLEN.
  Take(bitsleft & 7);
  const uint32_t len = Need(16);
  const uint32_t nlen = Need(16);
  if (Overran()) return DecodeResult::kTruncated;
  if ((len ^ 0xFFFF) != nlen) return DecodeResult::kBadData;
  uint32_t left = len;
  // First the whole bytes still in the bit buffer, then straight from the input.
  while (left > 0 && bitsleft >= 8) {
    if (static_cast<size_t>(window.data() + kWindowSize - out) < kOutputMargin) Flush();
    *out++ = static_cast<uint8_t>(Take(8));
    --left;
    if (Overran()) return DecodeResult::kTruncated;
  }
  if (bitsleft == 0) bitbuf = 0;  // the copies above it belong to `in`, which moves now
  while (left > 0) {
    if (in == in_end) {
      if (source_done) return DecodeResult::kTruncated;
      Fetch();
      continue;
    }
    uint8_t* const limit = window.data() + kWindowSize - kOutputMargin;
    if (out >= limit) {
      Flush();
      continue;
    }
    size_t room = static_cast<size_t>(limit - out);
    size_t n = static_cast<size_t>(in_end - in);
    if (n > left) n = left;
    if (n > room) n = room;
    std::memcpy(out, in, n);
    out += n;
    in += n;
    left -= static_cast<uint32_t>(n);
  }
  return DecodeResult::kOk;
}

DecodeResult Inflater::State::ReadDynamicTables() {
  const unsigned nlitlen = Need(5) + 257;
  const unsigned ndist = Need(5) + 1;
  const unsigned nprecode = Need(4) + 4;
  if (nlitlen > 286 || ndist > 30) return DecodeResult::kBadData;

  uint8_t precode_lens[kNumPrecode] = {};
  for (unsigned i = 0; i < nprecode; ++i) precode_lens[kPrecodeOrder[i]] = static_cast<uint8_t>(Need(3));
  if (!BuildTable(precode_lens, kNumPrecode, kTemplates.precode, kPrecodeTableBits, 7, false,
                  precode, kPrecodeCapacity)) {
    return DecodeResult::kBadData;
  }

  uint8_t lens[kNumLitlen + kNumDist] = {};
  unsigned i = 0;
  while (i < nlitlen + ndist) {
    if (bitsleft < 7 + 7) Refill();
    const uint32_t e = precode[bitbuf & (kPrecodeCapacity - 1)];
    if (e & kInvalid) return DecodeResult::kBadData;
    Take(Bits(e));
    const uint32_t sym = Value(e);
    if (sym < 16) {
      lens[i++] = static_cast<uint8_t>(sym);
      continue;
    }
    uint8_t value = 0;
    unsigned repeat;
    if (sym == 16) {
      if (i == 0) return DecodeResult::kBadData;  // nothing to repeat
      value = lens[i - 1];
      repeat = 3 + Take(2);
    } else if (sym == 17) {
      repeat = 3 + Take(3);
    } else {
      repeat = 11 + Take(7);
    }
    if (i + repeat > nlitlen + ndist) return DecodeResult::kBadData;
    while (repeat-- > 0) lens[i++] = value;
  }
  if (Overran()) return DecodeResult::kTruncated;
  if (lens[256] == 0) return DecodeResult::kBadData;  // a block must be able to end

  // The two codes are sent as one sequence of lengths; the distance lengths start right
  // after the literal/length ones.
  uint8_t litlen_lens[kNumLitlen] = {};
  uint8_t dist_lens[kNumDist] = {};
  std::memcpy(litlen_lens, lens, nlitlen);
  std::memcpy(dist_lens, lens + nlitlen, ndist);
  if (!BuildTable(litlen_lens, kNumLitlen, kTemplates.litlen, kLitlenTableBits, kMaxCodeBits,
                  false, litlen, kLitlenCapacity) ||
      !BuildTable(dist_lens, kNumDist, kTemplates.dist, kDistTableBits, kMaxCodeBits, false,
                  dist, kDistCapacity)) {
    return DecodeResult::kBadData;
  }
  return DecodeResult::kOk;
}

// Decodes symbols of one block. The fast variant loops while both margins hold; the slow
// one decodes a single symbol after a careful refill.
template <bool kFast>
DecodeResult Inflater::State::Symbols(const uint32_t* litlen_table, const uint32_t* dist_table,
                                      bool* done) {
  constexpr uint64_t kLitlenMask = (uint64_t{1} << kLitlenTableBits) - 1;
  constexpr uint64_t kDistMask = (uint64_t{1} << kDistTableBits) - 1;
  uint64_t bb = bitbuf;
  unsigned bl = bitsleft;
  const uint8_t* ip = in;
  uint8_t* op = out;
  uint8_t* const out_limit = window.data() + kWindowSize - kOutputMargin;
  uint8_t* const base = window.data();
  DecodeResult result = DecodeResult::kOk;

#define VLM_CONSUME(n) (bb >>= (n), bl -= (n))
#define VLM_REFILL()                            \
  do {                                          \
    if (kFast) {                                \
      bb |= LoadLe64(ip) << bl;                 \
      ip += (63 - bl) >> 3;                     \
      bl |= 56;                                 \
    } else {                                    \
      bitbuf = bb, bitsleft = bl, in = ip;      \
      Refill();                                 \
      bb = bitbuf, bl = bitsleft, ip = in;      \
    }                                           \
  } while (0)

  do {
    VLM_REFILL();
    uint32_t e = litlen_table[bb & kLitlenMask];
    if (kFast && (e & kLiteral)) {
      // Up to three literals per refill: each code is at most 15 bits.
      VLM_CONSUME(Bits(e));
      *op++ = static_cast<uint8_t>(Value(e));
      e = litlen_table[bb & kLitlenMask];
      if (e & kLiteral) {
        VLM_CONSUME(Bits(e));
        *op++ = static_cast<uint8_t>(Value(e));
        e = litlen_table[bb & kLitlenMask];
        if (e & kLiteral) {
          VLM_CONSUME(Bits(e));
          *op++ = static_cast<uint8_t>(Value(e));
          continue;
        }
      }
      if (bl < kMatchBits) VLM_REFILL();  // e stays valid: it was looked up with >= 15 bits
    }
    if (e & kSubtable) {
      VLM_CONSUME(Bits(e));
      e = litlen_table[Value(e) + (bb & ((uint64_t{1} << Extra(e)) - 1))];
    }
    if (e & kLiteral) {
      VLM_CONSUME(Bits(e));
      *op++ = static_cast<uint8_t>(Value(e));
      continue;
    }
    if (e & (kEndOfBlock | kInvalid)) {
      if (e & kInvalid) {
        result = DecodeResult::kBadData;
      } else {
        VLM_CONSUME(Bits(e));
        *done = true;
      }
      break;
    }
    unsigned cw = Bits(e);
    unsigned extra = Extra(e);
    const uint32_t length = Value(e) + static_cast<uint32_t>((bb >> cw) & ((uint64_t{1} << extra) - 1));
    VLM_CONSUME(cw + extra);

    e = dist_table[bb & kDistMask];
    if (e & kSubtable) {
      VLM_CONSUME(Bits(e));
      e = dist_table[Value(e) + (bb & ((uint64_t{1} << Extra(e)) - 1))];
    }
    if (e & kInvalid) {
      result = DecodeResult::kBadData;
      break;
    }
    cw = Bits(e);
    extra = Extra(e);
    const uint32_t distance = Value(e) + static_cast<uint32_t>((bb >> cw) & ((uint64_t{1} << extra) - 1));
    VLM_CONSUME(cw + extra);
    if (distance > static_cast<size_t>(op - base)) {
      result = DecodeResult::kBadData;  // reaches before the start of the stream
      break;
    }

    const uint8_t* src = op - distance;
    uint8_t* dst = op;
    op += length;
    if (distance >= 16) {
      do {
        Copy8(dst, src);
        Copy8(dst + 8, src + 8);
        dst += 16;
        src += 16;
      } while (dst < op);
    } else if (distance >= 8) {
      do {
        Copy8(dst, src);
        dst += 8;
        src += 8;
      } while (dst < op);
    } else if (distance == 1) {
      const uint64_t v = 0x0101010101010101ull * *src;
      do {
        std::memcpy(dst, &v, 8);
        dst += 8;
      } while (dst < op);
    } else {
      // A period shorter than a word: byte by byte repeats it correctly.
      do *dst++ = *src++;
      while (dst < op);
    }
  } while (kFast && static_cast<size_t>(in_end - ip) >= kInputMargin && op <= out_limit);

#undef VLM_REFILL
#undef VLM_CONSUME
  bitbuf = bb;
  bitsleft = bl;
  in = ip;
  out = op;
  if (result == DecodeResult::kOk && Overran()) result = DecodeResult::kTruncated;
  return result;
}

DecodeResult Inflater::State::Block(const uint32_t* litlen_table, const uint32_t* dist_table) {
  bool done = false;
  while (!done) {
    if (out > window.data() + kWindowSize - kOutputMargin) Flush();
    const DecodeResult r = static_cast<size_t>(in_end - in) >= kInputMargin
                               ? Symbols<true>(litlen_table, dist_table, &done)
                               : Symbols<false>(litlen_table, dist_table, &done);
    if (r != DecodeResult::kOk) return r;
  }
  return DecodeResult::kOk;
}

DecodeResult Inflater::State::Run() {
  source_done = false;
  in = in_end = input.data();
  bitbuf = 0;
  bitsleft = 0;
  overrun = 0;
  out = flushed = window.data();

  DecodeResult result = DecodeResult::kOk;
  bool final_block = false;
  while (result == DecodeResult::kOk && !final_block) {
    if (bitsleft < 3) Refill();
    final_block = Take(1) != 0;
    const uint32_t type = Take(2);
    if (Overran()) {
      result = DecodeResult::kTruncated;
    } else if (type == 0) {
      result = Stored();
    } else if (type == 1) {
      result = Block(fixed_litlen, fixed_dist);
    } else if (type == 2) {
      result = ReadDynamicTables();
      if (result == DecodeResult::kOk) result = Block(litlen, dist);
    } else {
      result = DecodeResult::kBadData;  // type 3 is reserved
    }
  }
  // What was decoded before a failure is still written: the member stays as far as it got
  // and its CRC check tells the rest.
  Flush();
  return result;
}

Inflater::Inflater() : s_(std::make_unique<State>()) {}
Inflater::~Inflater() = default;

DecodeResult Inflater::Run(ByteSource& source, ByteSink& sink) {
  s_->source = &source;
  s_->sink = &sink;
  return s_->Run();
}

}  // namespace vlm::unzip
