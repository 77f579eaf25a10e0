// The decoders: CRC-32, inflate against an obviously right reference, the legacy methods on
// archives with known contents.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>

#include "reference_inflate.h"
#include "setup/unzip/crc32.h"
#include "setup/unzip/inflate.h"
#include "setup/unzip/legacy_decoders.h"
#include "test_support.h"

namespace vlm::unzip::test {
namespace {

class VectorSource : public ByteSource {
 public:
  // `chunk` 0 hands out as much as asked; otherwise at most `chunk` bytes per read, so that
  // the decoders meet the end of their input buffer everywhere.
  VectorSource(const Bytes& data, size_t chunk = 0) : data_(data), chunk_(chunk) {}
  size_t Read(uint8_t* buffer, size_t max) override {
    size_t n = std::min(max, data_.size() - pos_);
    if (chunk_) n = std::min(n, chunk_);
    std::copy_n(data_.begin() + static_cast<long>(pos_), n, buffer);
    pos_ += n;
    return n;
  }

 private:
  const Bytes& data_;
  size_t chunk_;
  size_t pos_ = 0;
};

class VectorSink : public ByteSink {
 public:
  void Write(const uint8_t* data, size_t size) override { out.insert(out.end(), data, data + size); }
  Bytes out;
};

Bytes SampleData(size_t size, int kind, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes data(size);
  static const char* const kWords[] = {"the ", "archive ", "member ", "window ", "of ", "bits ", "\r\n"};
  size_t i = 0;
  while (i < size) {
    if (kind == 0) {
      data[i++] = static_cast<uint8_t>(rng());  // incompressible
    } else if (kind == 1) {
      for (const char* w = kWords[rng() % 7]; *w && i < size; ++w) data[i++] = static_cast<uint8_t>(*w);
    } else {
      const uint8_t b = static_cast<uint8_t>(rng() % 4);  // long runs and short periods
      for (size_t run = rng() % 300; run > 0 && i < size; --run) data[i++] = b;
    }
  }
  return data;
}

uint32_t BitwiseCrc(const uint8_t* p, size_t n, uint32_t crc = 0xFFFFFFFFu) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

// Long buffers take the folding path where the processor has it: every length around its
// block sizes, at every alignment, and continued from a running value.
TEST(Crc32, LongBuffersAgreeWithBitwise) {
  const Bytes data = SampleData(70000, 0, 8);
  for (size_t len : {255, 256, 257, 319, 320, 321, 1000, 4096, 65537}) {
    for (size_t start : {0, 1, 5, 13}) {
      EXPECT_EQ(Crc32(data.data() + start, len), ~BitwiseCrc(data.data() + start, len)) << start << "+" << len;
    }
  }
  const uint32_t running = UpdateCrc32(0xFFFFFFFFu, data.data(), 3000);
  EXPECT_EQ(UpdateCrc32(running, data.data() + 3000, 5000), BitwiseCrc(data.data(), 8000));
}

TEST(Crc32, KnownValuesAndSlicingAgreesWithBitwise) {
  EXPECT_EQ(Crc32("", 0), 0u);
  EXPECT_EQ(Crc32("a", 1), 0xe8b7be43u);
  EXPECT_EQ(Crc32("123456789", 9), 0xcbf43926u);
  const Bytes data = SampleData(1000, 0, 7);
  for (size_t start : {0, 1, 3, 7}) {
    for (size_t len : {0, 1, 7, 8, 9, 63, 500}) {
      uint32_t bitwise = 0xFFFFFFFFu;
      for (size_t i = start; i < start + len; ++i) {
        bitwise ^= data[i];
        for (int k = 0; k < 8; ++k) bitwise = (bitwise & 1) ? (bitwise >> 1) ^ 0xEDB88320u : bitwise >> 1;
      }
      EXPECT_EQ(Crc32(data.data() + start, len), ~bitwise) << start << "+" << len;
    }
  }
}

// Both builds of the fast loop: the one this processor gets and the plain one.
constexpr InflateIsa kIsas[] = {InflateIsa::kBest, InflateIsa::kGeneric};

// The in-memory decoder with room for `capacity` bytes; the output is cut to what was written.
DecodeResult InflateInMemory(Inflater& inflater, const Bytes& packed, size_t capacity, Bytes* out) {
  out->assign(capacity, 0xEE);
  size_t written = 0;
  const DecodeResult result = inflater.Run(packed, *out, &written);
  EXPECT_LE(written, capacity);
  out->resize(written);
  return result;
}

// Streams made by zlib in every block type, decoded by the fast and the reference decoder:
// streaming, whole and in small pieces, and in memory.
TEST(Inflate, MatchesInputAndReferenceOnZlibStreams) {
  for (InflateIsa isa : kIsas) {
    Inflater inflater(isa);
    for (size_t size : {size_t{0}, size_t{1}, size_t{300}, size_t{70000}, size_t{700000}}) {
      for (int kind = 0; kind < 3; ++kind) {
        const Bytes plain = SampleData(size, kind, static_cast<uint32_t>(size + kind));
        for (int level : {0, 1, 6, 9, -1}) {
          // -1: level 6 with the fixed code only.
          const Bytes packed = level < 0 ? ZlibDeflate(plain, 6, Z_FIXED) : ZlibDeflate(plain, level);
          const std::string what = std::to_string(size) + "/" + std::to_string(kind) + "/" +
                                   std::to_string(level) + (isa == InflateIsa::kBest ? "" : " generic");
          for (size_t chunk : {size_t{0}, size_t{1}, size_t{37}}) {
            if (chunk == 1 && size > 70000) continue;  // slow and adds nothing
            VectorSource source(packed, chunk);
            VectorSink sink;
            ASSERT_EQ(inflater.Run(source, sink), DecodeResult::kOk) << what;
            ASSERT_EQ(sink.out, plain) << what << "/" << chunk;
          }
          Bytes in_memory;
          ASSERT_EQ(InflateInMemory(inflater, packed, size, &in_memory), DecodeResult::kOk) << what;
          ASSERT_EQ(in_memory, plain) << what << " in memory";
          if (isa == InflateIsa::kGeneric) continue;
          Bytes reference;
          ASSERT_EQ(ReferenceInflate(packed, &reference), RefResult::kOk);
          ASSERT_EQ(reference, plain);
        }
      }
    }
  }
}

// An output buffer too small for the stream: decoding stops with kOutputFull, having written
// only bytes of the stream, in every block type and wherever the buffer ends (near the end
// the careful path is at work, further in the fast loop).
TEST(Inflate, InMemoryStopsWhenTheOutputIsFull) {
  const Bytes plain = SampleData(5000, 2, 11);
  for (int level : {0, 6, -1}) {
    const Bytes packed = level < 0 ? ZlibDeflate(plain, 6, Z_FIXED) : ZlibDeflate(plain, level);
    for (InflateIsa isa : kIsas) {
      Inflater inflater(isa);
      for (size_t capacity : {size_t{0}, size_t{1}, size_t{100}, size_t{2500}, plain.size() - 300,
                              plain.size() - 2, plain.size() - 1}) {
        Bytes out;
        EXPECT_EQ(InflateInMemory(inflater, packed, capacity, &out), DecodeResult::kOutputFull)
            << level << "/" << capacity;
        // A pair of literals or a match that does not fit is left out whole.
        EXPECT_GE(out.size() + 258, capacity) << level << "/" << capacity;
        EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin())) << level << "/" << capacity;
      }
      Bytes out;
      EXPECT_EQ(InflateInMemory(inflater, packed, plain.size() + 1000, &out), DecodeResult::kOk);
      EXPECT_EQ(out, plain) << level;
    }
  }
}

// Writes bits first bit lowest and prefix codes first bit first, as DEFLATE packs them.
class BitWriter {
 public:
  void Bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) Put((value >> i) & 1);
  }
  void Code(uint32_t code, int len) {
    for (int i = len - 1; i >= 0; --i) Put((code >> i) & 1);
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  void Put(uint32_t bit) {
    if (used_ == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(bit << used_);
    used_ = (used_ + 1) & 7;
  }
  Bytes bytes_;
  int used_ = 0;
};

// The canonical codes of `lens` (which need not form a complete code).
std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lens) {
  std::vector<uint32_t> codes(lens.size());
  uint32_t code = 0;
  for (int len = 1; len <= 15; ++len) {
    for (size_t s = 0; s < lens.size(); ++s) {
      if (lens[s] == len) codes[s] = code++;
    }
    code <<= 1;
  }
  return codes;
}

using SparseLengths = std::vector<std::pair<int, int>>;  // (symbol, code length)

std::vector<int> Dense(const SparseLengths& sparse, size_t minimum) {
  std::vector<int> lens(minimum, 0);
  for (auto [sym, len] : sparse) {
    if (static_cast<size_t>(sym) >= lens.size()) lens.resize(static_cast<size_t>(sym) + 1, 0);
    lens[static_cast<size_t>(sym)] = len;
  }
  return lens;
}

// One final dynamic block whose codes have the given lengths, sent through a precode of
// sixteen 4-bit codes (`precode_gap` leaves that code length out, which makes the precode
// incomplete), then `symbols`: 'L' a literal/length symbol, 'D' a distance symbol, 'B' one
// raw bit. Lengths 257-264 and distance symbols 0-3 need no extra bits.
Bytes DynamicBlock(const SparseLengths& litlen, const SparseLengths& dist,
                   const std::vector<std::pair<char, int>>& symbols, int precode_gap = -1) {
  static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  const std::vector<int> litlen_lens = Dense(litlen, 257);
  const std::vector<int> dist_lens = Dense(dist, 1);
  std::vector<int> precode_lens(19, 0);
  for (int s = 0; s < 16; ++s) precode_lens[static_cast<size_t>(s)] = s == precode_gap ? 0 : 4;
  const std::vector<uint32_t> precode = CanonicalCodes(precode_lens);
  BitWriter w;
  w.Bits(1, 1);  // final
  w.Bits(2, 2);  // dynamic
  w.Bits(static_cast<uint32_t>(litlen_lens.size() - 257), 5);
  w.Bits(static_cast<uint32_t>(dist_lens.size() - 1), 5);
  w.Bits(19 - 4, 4);
  for (int s : kOrder) w.Bits(static_cast<uint32_t>(precode_lens[static_cast<size_t>(s)]), 3);
  for (const std::vector<int>* lens : {&litlen_lens, &dist_lens}) {
    for (int len : *lens) w.Code(precode[static_cast<size_t>(len)], 4);
  }
  const std::vector<uint32_t> litlen_codes = CanonicalCodes(litlen_lens);
  const std::vector<uint32_t> dist_codes = CanonicalCodes(dist_lens);
  for (auto [kind, value] : symbols) {
    const size_t v = static_cast<size_t>(value);
    if (kind == 'L') w.Code(litlen_codes[v], litlen_lens[v]);
    if (kind == 'D') w.Code(dist_codes[v], dist_lens[v]);
    if (kind == 'B') w.Bits(static_cast<uint32_t>(value), 1);
  }
  return w.bytes();
}

// Each hand-made stream is named by the result it must give, streaming and in memory.
TEST(Inflate, HandMadeStreamsGiveTheirResult) {
  struct Case {
    const char* what;
    Bytes stream;
    DecodeResult fast;
    RefResult reference;
    std::string output = "";  // when the stream is good
  };
  const SparseLengths kOneBitDistance = {{0, 1}};
  const SparseLengths kLiteralLengthEnd = {{'a', 1}, {256, 2}, {257, 2}};
  const Case cases[] = {
      {"reserved block type 3", {0x07}, DecodeResult::kBadData, RefResult::kBadBlockType},
      {"stored LEN not matching NLEN", {0x01, 0x05, 0x00, 0x00, 0x00}, DecodeResult::kBadData,
       RefResult::kBadStoredLength},
      {"stored block cut short", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b'}, DecodeResult::kTruncated,
       RefResult::kTruncated},
      // Fixed block: literal 'a' then length 3 at distance 2, one byte after the start.
      {"distance before the output", {0x4b, 0x04, 0x42, 0x00}, DecodeResult::kBadData, RefResult::kBadDistance},
      {"fixed code 286", {0x1b, 0x03}, DecodeResult::kBadData, RefResult::kBadCode},
      {"empty input", {}, DecodeResult::kTruncated, RefResult::kTruncated},
      {"no final block", {0x00, 0x00, 0x00, 0xFF, 0xFF}, DecodeResult::kTruncated, RefResult::kTruncated},
      // Dynamic header with four precode lengths, all 1: four codes of one bit cannot exist.
      {"over-subscribed precode", {0x05, 0x00, 0x92, 0x04}, DecodeResult::kBadData, RefResult::kBadCode},
      {"incomplete precode", DynamicBlock({{'a', 1}, {256, 1}}, {}, {{'L', 'a'}, {'L', 256}}, 9),
       DecodeResult::kBadData, RefResult::kBadCode},
      {"over-subscribed literal/length code",
       DynamicBlock({{'a', 1}, {'b', 1}, {256, 1}}, {}, {{'L', 'a'}, {'L', 256}}), DecodeResult::kBadData,
       RefResult::kBadCode},
      // Three codes of two bits leave a quarter of the code unused: refused like zlib does,
      // although the stream never uses the missing code.
      {"incomplete literal/length code", DynamicBlock({{'a', 2}, {'b', 2}, {256, 2}}, {}, {{'L', 'a'}, {'L', 256}}),
       DecodeResult::kBadData, RefResult::kBadCode},
      {"incomplete distance code of two codes",
       DynamicBlock(kLiteralLengthEnd, {{0, 2}, {1, 2}}, {{'L', 'a'}, {'L', 256}}), DecodeResult::kBadData,
       RefResult::kBadCode},
      {"only the end-of-block code, of one bit", DynamicBlock({{256, 1}}, {}, {{'L', 256}}), DecodeResult::kOk,
       RefResult::kOk, ""},
      {"no distance code: literals only", DynamicBlock({{'a', 1}, {256, 1}}, {}, {{'L', 'a'}, {'L', 'a'}, {'L', 256}}),
       DecodeResult::kOk, RefResult::kOk, "aa"},
      {"one distance code of one bit",
       DynamicBlock(kLiteralLengthEnd, kOneBitDistance, {{'L', 'a'}, {'L', 257}, {'D', 0}, {'L', 256}}),
       DecodeResult::kOk, RefResult::kOk, "aaaa"},
      {"the missing half of a one-bit distance code",
       DynamicBlock(kLiteralLengthEnd, kOneBitDistance, {{'L', 'a'}, {'L', 257}, {'B', 1}, {'L', 256}}),
       DecodeResult::kBadData, RefResult::kBadCode},
  };
  for (InflateIsa isa : kIsas) {
    Inflater inflater(isa);
    for (const Case& c : cases) {
      VectorSource source(c.stream);
      VectorSink sink;
      EXPECT_EQ(inflater.Run(source, sink), c.fast) << c.what;
      Bytes in_memory;
      EXPECT_EQ(InflateInMemory(inflater, c.stream, 100, &in_memory), c.fast) << c.what << " in memory";
      Bytes reference;
      EXPECT_EQ(ReferenceInflate(c.stream, &reference), c.reference) << c.what;
      if (c.fast == DecodeResult::kOk) {
        const Bytes expected(c.output.begin(), c.output.end());
        EXPECT_EQ(sink.out, expected) << c.what;
        EXPECT_EQ(in_memory, expected) << c.what;
        EXPECT_EQ(reference, expected) << c.what;
      }
    }
  }
}

// Damaged streams: wherever the reference decodes a stream, the fast decoder must give the
// same bytes, and wherever the reference fails, the fast one must fail too, having written
// only what the reference decoded before its failure; neither may read or write outside its
// buffers (the sanitizers watch).
TEST(Inflate, AgreesWithReferenceOnDamagedStreams) {
  std::mt19937 rng(2024);
  Inflater best(InflateIsa::kBest);
  Inflater generic(InflateIsa::kGeneric);
  int agreed_ok = 0;
  for (int round = 0; round < 1500; ++round) {
    Inflater& inflater = round % 2 ? generic : best;
    const Bytes plain = SampleData(200 + rng() % 5000, static_cast<int>(rng() % 3), rng());
    Bytes packed = ZlibDeflate(plain, static_cast<int>(rng() % 10));
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips && !packed.empty(); ++f) packed[rng() % packed.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
    if (rng() % 4 == 0 && !packed.empty()) packed.resize(rng() % packed.size());
    Bytes reference;
    const RefResult ref = ReferenceInflate(packed, &reference);
    VectorSource source(packed, rng() % 2 ? 0 : 1 + rng() % 100);
    VectorSink sink;
    const DecodeResult streamed = inflater.Run(source, sink);
    Bytes in_memory;
    const DecodeResult direct = InflateInMemory(inflater, packed, 1 << 20, &in_memory);
    if (ref == RefResult::kOk) {
      ASSERT_EQ(streamed, DecodeResult::kOk) << "round " << round;
      ASSERT_EQ(sink.out, reference) << "round " << round;
      ASSERT_EQ(direct, DecodeResult::kOk) << "round " << round;
      ASSERT_EQ(in_memory, reference) << "round " << round;
      ++agreed_ok;
    } else {
      ASSERT_NE(streamed, DecodeResult::kOk) << "round " << round << " reference " << int(ref);
      ASSERT_NE(direct, DecodeResult::kOk) << "round " << round << " reference " << int(ref);
      for (const Bytes* out : {&sink.out, &in_memory}) {
        const size_t common = std::min(out->size(), reference.size());
        ASSERT_TRUE(std::equal(out->begin(), out->begin() + static_cast<long>(common), reference.begin()))
            << "round " << round;
      }
    }
  }
  EXPECT_GT(agreed_ok, 0);  // some damage leaves a valid stream: both paths were exercised
}

TEST(LegacyDecoders, DamagedInputStopsInsideBuffers) {
  // Random bytes through every legacy decoder: they must end, within the stated size, and
  // touch nothing outside their buffers.
  std::mt19937 rng(99);
  for (int round = 0; round < 200; ++round) {
    Bytes junk(rng() % 3000);
    for (auto& b : junk) b = static_cast<uint8_t>(rng());
    const uint64_t size = rng() % 20000;
    VectorSink a, b, c;
    VectorSource s1(junk), s2(junk), s3(junk);
    Unshrink(s1, a);
    Unreduce(s2, b, size, 1 + static_cast<int>(rng() % 4));
    Explode(s3, c, size, rng() % 2, rng() % 2);
    EXPECT_LE(b.out.size(), size);
    EXPECT_LE(c.out.size(), size);
  }
}

}  // namespace
}  // namespace vlm::unzip::test
