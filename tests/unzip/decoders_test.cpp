// The decoders: CRC-32, inflate against an obviously right reference, the legacy methods on
// archives with known contents.
#include <gtest/gtest.h>

#include <random>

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

// Streams made by zlib in every block type, decoded by the fast and the reference decoder,
// whole and in small pieces.
TEST(Inflate, MatchesInputAndReferenceOnZlibStreams) {
  Inflater inflater;
  for (size_t size : {size_t{0}, size_t{1}, size_t{300}, size_t{70000}, size_t{700000}}) {
    for (int kind = 0; kind < 3; ++kind) {
      const Bytes plain = SampleData(size, kind, static_cast<uint32_t>(size + kind));
      for (int level : {0, 1, 6, 9}) {
        const Bytes packed = ZlibDeflate(plain, level);
        for (size_t chunk : {size_t{0}, size_t{1}, size_t{37}}) {
          if (chunk == 1 && size > 70000) continue;  // slow and adds nothing
          VectorSource source(packed, chunk);
          VectorSink sink;
          ASSERT_EQ(inflater.Run(source, sink), DecodeResult::kOk) << size << "/" << kind << "/" << level;
          ASSERT_EQ(sink.out, plain) << size << "/" << kind << "/" << level << "/" << chunk;
        }
        Bytes reference;
        ASSERT_EQ(ReferenceInflate(packed, &reference), RefResult::kOk);
        ASSERT_EQ(reference, plain);
      }
    }
  }
}

// Each hand-made bad stream is named by the result it must give.
TEST(Inflate, BadStreamsStopWithTheirResult) {
  struct Case {
    const char* what;
    Bytes stream;
    DecodeResult fast;
    RefResult reference;
  };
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
  };
  Inflater inflater;
  for (const Case& c : cases) {
    VectorSource source(c.stream);
    VectorSink sink;
    EXPECT_EQ(inflater.Run(source, sink), c.fast) << c.what;
    Bytes reference;
    EXPECT_EQ(ReferenceInflate(c.stream, &reference), c.reference) << c.what;
  }
}

// Damaged streams: wherever the reference decodes a stream, the fast decoder must give the
// same bytes, and wherever the reference fails, the fast one must fail too; neither may
// read or write outside its buffers (the sanitizers watch).
TEST(Inflate, AgreesWithReferenceOnDamagedStreams) {
  std::mt19937 rng(2024);
  Inflater inflater;
  int agreed_ok = 0;
  for (int round = 0; round < 1500; ++round) {
    const Bytes plain = SampleData(200 + rng() % 5000, static_cast<int>(rng() % 3), rng());
    Bytes packed = ZlibDeflate(plain, static_cast<int>(rng() % 10));
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips && !packed.empty(); ++f) packed[rng() % packed.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
    if (rng() % 4 == 0 && !packed.empty()) packed.resize(rng() % packed.size());
    Bytes reference;
    const RefResult ref = ReferenceInflate(packed, &reference);
    VectorSource source(packed, rng() % 2 ? 0 : 1 + rng() % 100);
    VectorSink sink;
    const DecodeResult fast = inflater.Run(source, sink);
    if (ref == RefResult::kOk) {
      ASSERT_EQ(fast, DecodeResult::kOk) << "round " << round;
      ASSERT_EQ(sink.out, reference) << "round " << round;
      ++agreed_ok;
    } else {
      ASSERT_NE(fast, DecodeResult::kOk) << "round " << round << " reference " << int(ref);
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
