// A fast DEFLATE decoder.
//
// The bit buffer. `bitbuf` holds the unread bits of the stream, the next bit lowest. The low
// byte of `bitsleft` counts the valid ones (0 to 63); inside the fast loop its higher bits
// are left over from subtracting whole table entries and mean nothing, which saves a mask per
// symbol. Bits of `bitbuf` above the valid ones are zero or exactly the bits of the bytes at
// `in` they stand for, so a refill may OR a word in without clearing first. The refill loads
// eight bytes at `in`, shifts them to the first free bit, advances `in` by the whole bytes
// that fitted and leaves 56 to 63 valid bits, without a branch; it needs eight readable bytes.
// Near the end of the input the careful refill adds one byte at a time and, past the end,
// zero bytes that it counts in `overrun`; a stream that consumes one of those bits is
// truncated.
//
// The output. In memory, decoded bytes go straight into the caller's buffer, which is all
// the history a match can reach. Streaming, they go into one window: 32 KB of history, room
// for a few hundred KB of new output, then a margin; when the room runs out the new bytes are
// handed to the sink and the last 32 KB move to the front. Either way a distance is checked
// against the bytes actually in front of the output pointer, so no copy reads outside the
// buffer: explicitly while fewer than 32 KB are there, and by the tables after that, since
// every distance they can produce is at most 32768.
//
// The fast loop runs while the input has kInputMargin bytes and the output kOutputMargin
// bytes of room, which makes every bounds check inside it unnecessary; the careful path
// decodes one symbol at a time near either end, with every bound checked. All bad input
// leaves through a DecodeResult passed up to Decode(), which hands on what was decoded.
#include "setup/unzip/inflate.h"

#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "setup/unzip/byte_order.h"
#include "setup/unzip/inflate_tables.h"

#define VLM_ALWAYS_INLINE inline __attribute__((always_inline))

namespace vlm::unzip {
namespace {

using namespace inflate_tables;

constexpr size_t kHistory = 32768;  // the largest distance DEFLATE can express
// Room for new output between flushes when streaming. Larger means fewer 32 KB moves (one
// per 256 KB is about 1% of the copying) and fewer, larger writes.
constexpr size_t kOutputRoom = 256 * 1024;

// Reads from the source happen in blocks of this size; it is also how often the reader gets
// to look at the cancel flag. Against blocks of 16000 bytes, the host's reads took about a
// tenth of the time of extracting a large member; at 256 KB they are a few hundred
// microseconds of decoding apart, still often enough for a cancel.
constexpr size_t kInputBlock = 256 * 1024;

// A refill leaves at least this many valid bits.
constexpr unsigned kRefillBits = 56;
// The most bits a length takes (its code, through a subtable, and its extra bits) and a
// distance, through a subtable or from the main table.
constexpr unsigned kMaxLengthBits = kMaxCodeBits + kMaxLengthExtra;
constexpr unsigned kMaxDistBits = kMaxCodeBits + kMaxDistExtra;
constexpr unsigned kMaxMainDistBits = kDistTableBits + kMaxDistExtra;
// The fast loop refills once per pass and, before a distance, when fewer bits than these
// remain: enough for the distance and the look-up of the next literal/length entry. The
// rare distance through a subtable checks again for its longer code.
constexpr unsigned kDistRefillBelow = kMaxMainDistBits + kLitlenTableBits;
constexpr unsigned kLongDistRefillBelow = kMaxDistBits + kLitlenTableBits;
// What one refill must cover, pass by pass: three literal entries, then the next look-up;
// two literal entries, a length and the distance look-up; two literal entries, a literal
// from a subtable and the next look-up.
static_assert(4 * kLitlenTableBits <= kRefillBits);
static_assert(2 * kLitlenTableBits + kMaxLengthBits + kDistTableBits <= kRefillBits);
static_assert(3 * kLitlenTableBits + kMaxCodeBits <= kRefillBits);
static_assert(kLongDistRefillBelow <= kRefillBits);

// One pass of the fast loop refills at most three times (on entry, before a distance, at the
// end); each reads eight bytes and advances at most seven.
constexpr size_t kInputMargin = 2 * 7 + 8;
// A match copy moves 32 bytes at a time, so it may write up to 31 bytes past the match's end
// and read as far past its source.
constexpr size_t kCopyChunk = 32;
// One pass writes at most two literal entries of two bytes each, then the longest match
// (258) and the copy's overshoot; a run of literals writes less.
constexpr size_t kOutputMargin = 2 * 2 + 258 + kCopyChunk;
// In memory the last kOutputMargin bytes of the buffer go through the same loop with each
// match checked against the room left, which only needs room for a run of three literal
// entries per pass: small members spend much of their output there.
constexpr size_t kTailMargin = 3 * 2;
constexpr size_t kWindowSize = kHistory + kOutputRoom + kOutputMargin;
constexpr size_t kInputSize = kInputBlock + 2 * kInputMargin;

// Blocks with at least this much input left build full literal/length tables with literal
// pairs; below it the narrower tables are built faster than the pairs would repay.
constexpr size_t kFullTablesMinInput = 2048;

constexpr uint64_t kDistMask = (uint64_t{1} << kDistTableBits) - 1;
// The order in which the code lengths of the precode are sent.
constexpr uint8_t kPrecodeOrder[kNumPrecode] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

VLM_ALWAYS_INLINE uint64_t LowBits(uint64_t word, uint32_t n) {  // n < 64
  return word & ((uint64_t{1} << n) - 1);
}

// The extra bits of a length or distance: those of the entry's total above its code. The
// total is the entry's low byte, below 64 by construction; the code's length is bits 8-12,
// and bits 13-14 of such entries are clear or masked by the shift's own six-bit count.
VLM_ALWAYS_INLINE uint32_t ExtraBits(uint64_t saved, uint32_t entry) {
  return static_cast<uint32_t>(LowBits(saved, entry & 0xFF) >> ((entry >> 8) & 63));
}

// Moves the last 32 KB of history to the front of the window. The two never overlap when it
// is called (the room behind the history is larger than the history), so plain vector
// copies do: a string move would cost one counted instruction per byte under the
// instruction counts the benchmark takes, about a twentieth of the decoding.
void MoveHistory(uint8_t* dst, const uint8_t* src) {
#if defined(__SSE2__)
  for (size_t i = 0; i < kHistory; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
  }
#else
  std::memcpy(dst, src, kHistory);
#endif
}

VLM_ALWAYS_INLINE void Copy8(uint8_t* dst, const uint8_t* src) { std::memcpy(dst, src, 8); }
VLM_ALWAYS_INLINE void Copy16(uint8_t* dst, const uint8_t* src) { std::memcpy(dst, src, 16); }

// Copies the match that ends at `end` from `distance` back, a chunk at a time: may write up
// to kCopyChunk - 1 bytes past `end`.
VLM_ALWAYS_INLINE void CopyMatch(uint8_t* dst, const uint8_t* src, uint32_t distance, uint8_t* end) {
  if (distance >= 16) {
    // Each 16-byte load reads only bytes written before it.
    do {
      Copy16(dst, src);
      Copy16(dst + 16, src + 16);
      dst += kCopyChunk;
      src += kCopyChunk;
    } while (dst < end);
  } else if (distance >= 8) {
    do {
      Copy8(dst, src);
      Copy8(dst + 8, src + 8);
      Copy8(dst + 16, src + 16);
      Copy8(dst + 24, src + 24);
      dst += kCopyChunk;
      src += kCopyChunk;
    } while (dst < end);
  } else if (distance == 1) {
    const uint64_t v = 0x0101010101010101ull * *src;
    do {
      std::memcpy(dst, &v, 8);
      std::memcpy(dst + 8, &v, 8);
      std::memcpy(dst + 16, &v, 8);
      std::memcpy(dst + 24, &v, 8);
      dst += kCopyChunk;
    } while (dst < end);
  } else {
    // A period of 2 to 7: the word at `src` starts with one whole period. Stored every
    // `distance` bytes, each store completes one more period and its tail is overwritten by
    // the next store, so only the last one reaches past `end` (by at most 7).
    uint64_t v;
    std::memcpy(&v, src, 8);
    do {
      std::memcpy(dst, &v, 8);
      dst += distance;
    } while (dst < end);
  }
}

struct Cursor {
  const uint8_t* in;
  uint8_t* out;
  uint64_t bitbuf;
  uint32_t bitsleft;
};

struct BlockTables {
  const uint32_t* litlen;
  uint64_t litlen_mask;
  const uint32_t* dist;
};

enum class FastExit { kMargin, kEndOfBlock, kBadData, kOutputFull };

// The fast loop. Runs while `in` < `in_limit` and `out` < `out_limit` (checked at the end of
// each pass; the caller checks before), which the margins above make safe. With
// kCheckDistance every distance is checked against the output so far; without, the caller
// guarantees a full window of history. With kTail the output limit has only kTailMargin
// bytes of room behind it and each match is checked against `out_end`.
template <bool kCheckDistance, bool kTail>
VLM_ALWAYS_INLINE FastExit FastLoop(Cursor& c, const BlockTables& t, const uint8_t* in_limit,
                                    uint8_t* out_limit, const uint8_t* out_begin, uint8_t* out_end) {
  const uint8_t* in = c.in;
  uint8_t* out = c.out;
  uint64_t bitbuf = c.bitbuf;
  uint32_t bitsleft = c.bitsleft;
  const uint32_t* const litlen = t.litlen;
  const uint64_t litlen_mask = t.litlen_mask;
  const uint32_t* const dist = t.dist;
  FastExit exit = FastExit::kMargin;

#define VLM_REFILL()                           \
  do {                                         \
    bitbuf |= LoadLe64(in) << (bitsleft & 63); \
    in += 7 - ((bitsleft >> 3) & 7);           \
    bitsleft |= kRefillBits;                   \
  } while (0)
#define VLM_CONSUME(entry) (bitbuf >>= ((entry) & 63), bitsleft -= (entry))
  // Stores two bytes and keeps one or both: the second is overwritten by what follows.
#define VLM_PUT_LITERALS(entry) \
  (StoreLe16(out, static_cast<uint16_t>((entry) >> kValueShift)), out += 1 + (((entry) >> 15) & 1))
  static_assert(kPair == 1u << 15);

  VLM_REFILL();
  uint32_t entry = litlen[bitbuf & litlen_mask];
  do {
    uint64_t saved = bitbuf;
    VLM_CONSUME(entry);
    if (entry & kLiteral) {
      VLM_PUT_LITERALS(entry);
      entry = litlen[bitbuf & litlen_mask];
      if (entry & kLiteral) {
        VLM_CONSUME(entry);
        VLM_PUT_LITERALS(entry);
        entry = litlen[bitbuf & litlen_mask];
        if (entry & kLiteral) {
          VLM_CONSUME(entry);
          VLM_PUT_LITERALS(entry);
          entry = litlen[bitbuf & litlen_mask];
          VLM_REFILL();
          continue;
        }
      }
      saved = bitbuf;
      VLM_CONSUME(entry);
    }

    uint32_t length;
    if (entry & kExceptional) [[unlikely]] {
      if (entry & kSubtable) {
        entry = litlen[(entry >> kValueShift) + LowBits(bitbuf, (entry >> 8) & 31)];
        saved = bitbuf;
        VLM_CONSUME(entry);
        if (entry & kLiteral) {
          *out++ = static_cast<uint8_t>(entry >> kValueShift);
          entry = litlen[bitbuf & litlen_mask];
          VLM_REFILL();
          continue;
        }
      }
      if (entry & (kEndOfBlock | kInvalid)) {
        exit = (entry & kEndOfBlock) ? FastExit::kEndOfBlock : FastExit::kBadData;
        break;
      }
      length = (entry >> kValueShift) + ExtraBits(saved, entry);
    } else {
      length = entry >> kValueShift;  // exact: the extra bits were part of the entry
    }

    entry = dist[bitbuf & kDistMask];
    if ((bitsleft & 0xFF) < kDistRefillBelow) VLM_REFILL();
    if (entry & kExceptional) [[unlikely]] {
      if (!(entry & kSubtable)) {
        exit = FastExit::kBadData;
        break;
      }
      if ((bitsleft & 0xFF) < kLongDistRefillBelow) VLM_REFILL();
      VLM_CONSUME(entry);
      entry = dist[(entry >> kValueShift) + LowBits(bitbuf, (entry >> 8) & 31)];
      if (entry & kInvalid) {
        exit = FastExit::kBadData;
        break;
      }
    }
    saved = bitbuf;
    VLM_CONSUME(entry);
    const uint32_t distance = (entry >> kValueShift) + ExtraBits(saved, entry);
    if (kCheckDistance && distance > static_cast<size_t>(out - out_begin)) {
      exit = FastExit::kBadData;  // reaches before the start of the stream
      break;
    }
    uint8_t* const dst = out;
    const uint8_t* const src = out - distance;
    if (kTail && static_cast<size_t>(out_end - out) < length + kCopyChunk) {
      if (static_cast<size_t>(out_end - out) < length) {
        exit = FastExit::kOutputFull;
        break;
      }
      for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];  // byte by byte repeats short periods
      out += length;
      entry = litlen[bitbuf & litlen_mask];
      VLM_REFILL();
      continue;
    }
    out += length;
    // The next look-up and refill go first, so that they overlap with the copy.
    entry = litlen[bitbuf & litlen_mask];
    VLM_REFILL();
    CopyMatch(dst, src, distance, out);
  } while (in < in_limit && out < out_limit);

#undef VLM_PUT_LITERALS
#undef VLM_CONSUME
#undef VLM_REFILL
  c.in = in;
  c.out = out;
  c.bitbuf = bitbuf;
  c.bitsleft = bitsleft & 0xFF;
  return exit;
}

using FastLoopFn = FastExit (*)(Cursor&, const BlockTables&, const uint8_t*, uint8_t*, const uint8_t*,
                                uint8_t*);

template <bool kCheckDistance, bool kTail>
FastExit FastLoopGeneric(Cursor& c, const BlockTables& t, const uint8_t* in_limit, uint8_t* out_limit,
                         const uint8_t* out_begin, uint8_t* out_end) {
  return FastLoop<kCheckDistance, kTail>(c, t, in_limit, out_limit, out_begin, out_end);
}

#if defined(__x86_64__)
// The same loop compiled for BMI2, whose shifts by a register and bit extraction take one
// instruction each and leave the flags alone: about a tenth fewer instructions per symbol.
template <bool kCheckDistance, bool kTail>
__attribute__((target("bmi2"))) FastExit FastLoopBmi2(Cursor& c, const BlockTables& t,
                                                      const uint8_t* in_limit, uint8_t* out_limit,
                                                      const uint8_t* out_begin, uint8_t* out_end) {
  return FastLoop<kCheckDistance, kTail>(c, t, in_limit, out_limit, out_begin, out_end);
}

bool HaveBmi2() {
  static const bool have = __builtin_cpu_supports("bmi2");
  return have;
}
#endif

}  // namespace

struct Inflater::State {
  uint32_t litlen[kLitlenCapacity];
  uint32_t dist[kDistCapacity];
  uint32_t precode[kPrecodeCapacity];
  uint32_t fixed_litlen[kLitlenCapacity];
  uint32_t fixed_dist[kDistCapacity];
  unsigned litlen_bits = 0;
  unsigned fixed_litlen_bits = 0;
  // By [distance checked][tail of the output].
  FastLoopFn fast[2][2] = {{FastLoopGeneric<false, false>, FastLoopGeneric<false, true>},
                           {FastLoopGeneric<true, false>, FastLoopGeneric<true, true>}};
  std::vector<uint8_t> window;  // streaming only, made on first use
  std::vector<uint8_t> input;

  // Where the input comes from: a source while streaming, else the whole stream in memory.
  ByteSource* source = nullptr;
  bool source_done = false;
  const uint8_t* in = nullptr;
  const uint8_t* in_end = nullptr;
  uint64_t bitbuf = 0;
  unsigned bitsleft = 0;  // 0 to 63 outside the fast loop
  unsigned overrun = 0;   // zero bytes added past the end of the input

  // Where the output goes: the window and a sink while streaming, else the caller's buffer.
  ByteSink* sink = nullptr;
  uint8_t* out_begin = nullptr;
  uint8_t* out = nullptr;
  uint8_t* out_end = nullptr;
  uint8_t* out_fast_end = nullptr;  // the fast loop runs below it
  uint8_t* out_tail_end = nullptr;  // and in memory, checking each match, below this
  uint8_t* flushed = nullptr;       // start of the output not yet handed to the sink

  explicit State(InflateIsa isa) {
#if defined(__x86_64__)
    if (isa == InflateIsa::kBest && HaveBmi2()) {
      fast[0][0] = FastLoopBmi2<false, false>;
      fast[0][1] = FastLoopBmi2<false, true>;
      fast[1][0] = FastLoopBmi2<true, false>;
      fast[1][1] = FastLoopBmi2<true, true>;
    }
#endif
    uint8_t lens[kNumLitlen + kNumDist];
    for (size_t s = 0; s < 144; ++s) lens[s] = 8;
    for (size_t s = 144; s < 256; ++s) lens[s] = 9;
    for (size_t s = 256; s < 280; ++s) lens[s] = 7;
    for (size_t s = 280; s < 288; ++s) lens[s] = 8;
    for (size_t s = 0; s < kNumDist; ++s) lens[kNumLitlen + s] = 5;
    BuildLitlenTable(lens, kNumLitlen, true, fixed_litlen, &fixed_litlen_bits);
    BuildDistTable(lens + kNumLitlen, kNumDist, fixed_dist);
  }

  size_t InputLeft() const { return static_cast<size_t>(in_end - in); }
  size_t Room() const { return static_cast<size_t>(out_end - out); }

  // Keeps the unread input and appends what the source has, up to a block; a short read is
  // followed by another, so that the end of the input is known as soon as it is reached.
  void Fetch() {
    const size_t keep = InputLeft();
    uint8_t* base = input.data();
    std::memmove(base, in, keep);
    in = base;
    in_end = base + keep;
    size_t want = kInputBlock;
    while (want > 0 && !source_done) {
      const size_t got = source->Read(const_cast<uint8_t*>(in_end), want);
      if (got == 0) source_done = true;
      in_end += got;
      want -= got;
    }
  }

  void RefillWord() {
    bitbuf |= LoadLe64(in) << bitsleft;
    in += 7 - (bitsleft >> 3);
    bitsleft |= kRefillBits;
  }

  // Refills to at least kRefillBits bits, fetching input when it runs short and adding zero
  // bytes past its end.
  void Refill() {
    if (InputLeft() < kInputMargin && !source_done) Fetch();
    if (InputLeft() >= 8) {
      RefillWord();
      return;
    }
    while (bitsleft < kRefillBits) {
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

  void Consume(uint32_t entry) {
    bitbuf >>= entry & 63;
    bitsleft -= entry & 0xFF;
  }

  uint32_t Take(unsigned n) {  // n <= 32, bits present
    const uint32_t v = static_cast<uint32_t>(LowBits(bitbuf, n));
    bitbuf >>= n;
    bitsleft -= n;
    return v;
  }

  uint32_t Need(unsigned n) {
    if (bitsleft < n) Refill();
    return Take(n);
  }

  // Hands the new output to the sink and, unless the stream has ended, keeps the last 32 KB
  // as history at the front of the window, when the room behind it is used up.
  void Flush(bool ended = false) {
    if (out > flushed) sink->Write(flushed, static_cast<size_t>(out - flushed));
    flushed = out;
    if (ended || out < out_fast_end) return;
    static_assert(kOutputRoom >= kHistory, "the history and its new place must not overlap");
    MoveHistory(out_begin, out - kHistory);
    out = flushed = out_begin + kHistory;
  }

  FastExit RunFast(const BlockTables& t);
  DecodeResult Symbol(const BlockTables& t, bool* done);
  DecodeResult Huffman(const BlockTables& t);
  DecodeResult Stored();
  DecodeResult ReadDynamicTables();
  DecodeResult Decode();
};

FastExit Inflater::State::RunFast(const BlockTables& t) {
  Cursor c{in, out, bitbuf, bitsleft};
  const uint8_t* const in_limit = in_end - kInputMargin;
  const bool tail = out >= out_fast_end;
  uint8_t* limit = tail ? out_tail_end : out_fast_end;
  // Distances are checked until a whole window is behind the output.
  const size_t done = static_cast<size_t>(out - out_begin);
  const bool check = done < kHistory;
  if (check && static_cast<size_t>(limit - out) > kHistory - done) limit = out + (kHistory - done);
  const FastExit exit = fast[check][tail](c, t, in_limit, limit, out_begin, out_end);
  in = c.in;
  out = c.out;
  bitbuf = c.bitbuf;
  bitsleft = c.bitsleft;
  return exit;
}

// One symbol near the end of the input or the output, every bound checked. One refill
// covers a whole match.
DecodeResult Inflater::State::Symbol(const BlockTables& t, bool* done) {
  static_assert(kMaxLengthBits + kMaxDistBits <= kRefillBits);
  constexpr uint32_t kPointer = kExceptional | kSubtable;
  Refill();
  uint32_t entry = t.litlen[bitbuf & t.litlen_mask];
  uint64_t saved = bitbuf;
  Consume(entry);
  if ((entry & kPointer) == kPointer) {
    entry = t.litlen[(entry >> kValueShift) + LowBits(bitbuf, (entry >> 8) & 31)];
    saved = bitbuf;
    Consume(entry);
  }
  if (Overran()) return DecodeResult::kTruncated;
  if (entry & kLiteral) {
    const size_t n = 1 + ((entry & kPair) ? 1 : 0);
    if (Room() < n) return DecodeResult::kOutputFull;
    *out++ = static_cast<uint8_t>(entry >> kValueShift);
    if (n == 2) *out++ = static_cast<uint8_t>(entry >> 24);
    return DecodeResult::kOk;
  }
  if (entry & kEndOfBlock) {
    *done = true;
    return DecodeResult::kOk;
  }
  if (entry & kInvalid) return DecodeResult::kBadData;
  const uint32_t length = (entry >> kValueShift) + ExtraBits(saved, entry);

  entry = t.dist[bitbuf & kDistMask];
  if ((entry & kPointer) == kPointer) {
    Consume(entry);
    entry = t.dist[(entry >> kValueShift) + LowBits(bitbuf, (entry >> 8) & 31)];
  }
  saved = bitbuf;
  Consume(entry);
  if (Overran()) return DecodeResult::kTruncated;
  if (entry & kInvalid) return DecodeResult::kBadData;
  const uint32_t distance = (entry >> kValueShift) + ExtraBits(saved, entry);
  if (distance > static_cast<size_t>(out - out_begin)) return DecodeResult::kBadData;
  if (Room() < length) return DecodeResult::kOutputFull;
  const uint8_t* src = out - distance;
  if (Room() >= length + kCopyChunk) {
    out += length;
    CopyMatch(out - length, src, distance, out);
  } else {
    for (uint32_t i = 0; i < length; ++i) *out++ = *src++;  // byte by byte repeats short periods
  }
  return DecodeResult::kOk;
}

DecodeResult Inflater::State::Huffman(const BlockTables& t) {
  for (;;) {
    if (sink && out > out_fast_end) Flush();
    if (InputLeft() > kInputMargin && out < out_tail_end) {
      switch (RunFast(t)) {
        case FastExit::kMargin:
          continue;  // a flush or a fetch may restore the margins; else the careful path
        case FastExit::kEndOfBlock:
          return DecodeResult::kOk;
        case FastExit::kBadData:
          return DecodeResult::kBadData;
        case FastExit::kOutputFull:
          return DecodeResult::kOutputFull;
      }
    }
    bool done = false;
    const DecodeResult r = Symbol(t, &done);
    if (r != DecodeResult::kOk || done) return r;
  }
}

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
    if (Room() == 0) {
      if (!sink) return DecodeResult::kOutputFull;
      Flush();
    }
    const uint8_t byte = static_cast<uint8_t>(Take(8));
    if (Overran()) return DecodeResult::kTruncated;
    *out++ = byte;
    --left;
  }
  if (bitsleft == 0) bitbuf = 0;  // the copies above it belong to `in`, which moves now
  while (left > 0) {
    if (in == in_end) {
      if (source_done) return DecodeResult::kTruncated;
      Fetch();
      continue;
    }
    if (Room() == 0) {
      if (!sink) return DecodeResult::kOutputFull;
      Flush();
    }
    size_t n = InputLeft();
    if (n > left) n = left;
    if (n > Room()) n = Room();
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
  if (Overran()) return DecodeResult::kTruncated;
  if (!BuildPrecodeTable(precode_lens, precode)) return DecodeResult::kBadData;

  // The two codes are sent as one sequence of lengths; the distance lengths start right
  // after the literal/length ones.
  uint8_t lens[kNumLitlen + kNumDist] = {};
  unsigned i = 0;
  while (i < nlitlen + ndist) {
    if (bitsleft < kMaxPrecodeBits + 7) Refill();
    const uint32_t e = precode[bitbuf & (kPrecodeCapacity - 1)];
    Consume(e);
    const uint32_t sym = e >> kValueShift;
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
    if (value == 0) {
      i += repeat;  // the lengths start out zero
      continue;
    }
    while (repeat-- > 0) lens[i++] = value;
  }
  if (Overran()) return DecodeResult::kTruncated;
  if (lens[256] == 0) return DecodeResult::kBadData;  // a block must be able to end

  const bool full = !source_done || InputLeft() >= kFullTablesMinInput;
  if (!BuildLitlenTable(lens, nlitlen, full, litlen, &litlen_bits) ||
      !BuildDistTable(lens + nlitlen, ndist, dist)) {
    return DecodeResult::kBadData;
  }
  return DecodeResult::kOk;
}

DecodeResult Inflater::State::Decode() {
  bitbuf = 0;
  bitsleft = 0;
  overrun = 0;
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
      result = Huffman({fixed_litlen, (uint64_t{1} << fixed_litlen_bits) - 1, fixed_dist});
    } else if (type == 2) {
      result = ReadDynamicTables();
      if (result == DecodeResult::kOk) result = Huffman({litlen, (uint64_t{1} << litlen_bits) - 1, dist});
    } else {
      result = DecodeResult::kBadData;  // type 3 is reserved
    }
  }
  // What was decoded before a failure is still handed on: the member stays as far as it got
  // and its CRC check tells the rest.
  if (sink) Flush(true);
  return result;
}

Inflater::Inflater(InflateIsa isa) : s_(std::make_unique<State>(isa)) {}
Inflater::~Inflater() = default;

DecodeResult Inflater::Run(ByteSource& source, ByteSink& sink) {
  State& s = *s_;
  if (s.window.empty()) {
    s.window.resize(kWindowSize);
    s.input.resize(kInputSize);
  }
  s.source = &source;
  s.source_done = false;
  s.in = s.in_end = s.input.data();
  s.sink = &sink;
  s.out_begin = s.out = s.flushed = s.window.data();
  s.out_end = s.out_begin + kWindowSize;
  s.out_fast_end = s.out_tail_end = s.out_end - kOutputMargin;
  return s.Decode();
}

DecodeResult Inflater::Run(std::span<const uint8_t> in, std::span<uint8_t> out, size_t* written) {
  State& s = *s_;
  s.source = nullptr;
  s.source_done = true;
  s.in = in.data();
  s.in_end = in.data() + in.size();
  s.sink = nullptr;
  s.out_begin = s.out = s.flushed = out.data();
  s.out_end = out.data() + out.size();
  s.out_fast_end = out.size() > kOutputMargin ? s.out_end - kOutputMargin : s.out_begin;
  s.out_tail_end = out.size() > kTailMargin ? s.out_end - kTailMargin : s.out_begin;
  const DecodeResult result = s.Decode();
  *written = static_cast<size_t>(s.out - s.out_begin);
  return result;
}

}  // namespace vlm::unzip
