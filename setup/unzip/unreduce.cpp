// Reducing (methods 2 to 5): follower sets feeding a run-length/copy expander.
//
// Format notes:
// - The data starts with 256 follower sets, for byte 255 down to 0: a 6-bit count N, then N
//   bytes. The bytes that most often follow a byte are in its set.
// - Each byte is then sent either as 8 raw bits (when the set of the byte before it is
//   empty, or after a 1 bit) or, after a 0 bit, as an index into that set in B(N) bits, the
//   bits needed to count to N - 1 but at least 1.
// - The bytes decoded so far are not the output yet: 144 (DLE) starts a copy. DLE 0 is a
//   literal 144. Otherwise the next byte V holds the low length bits (a mask by factor:
//   0x7F, 0x3F, 0x1F, 0x0F) and the high distance bits; an all-ones length takes one more
//   byte as addition; then a byte of low distance bits. The copy is length + 3 bytes from
//   distance + 1 back.
// - There is no end marker: the stream ends after the member's uncompressed size.
#include "setup/unzip/legacy_decoders.h"
#include "setup/unzip/legacy_io.h"

namespace vlm::unzip {
namespace {

constexpr uint8_t kDle = 144;

unsigned IndexBits(unsigned n) {
  unsigned bits = 1;
  while ((1u << bits) < n) ++bits;
  return bits;
}

}  // namespace

DecodeResult Unreduce(ByteSource& source, ByteSink& sink, uint64_t size, int factor) {
  if (factor < 1 || factor > 4) return DecodeResult::kBadData;
  LsbBitReader bits(source);
  WindowWriter out(sink);

  uint8_t set_size[256];
  uint8_t sets[256][64];
  for (int b = 255; b >= 0; --b) {
    set_size[b] = static_cast<uint8_t>(bits.Get(6));
    for (unsigned i = 0; i < set_size[b]; ++i) sets[b][i] = static_cast<uint8_t>(bits.Get(8));
  }

  const unsigned length_mask = 0xFFu >> factor;
  const unsigned distance_shift = 8 - factor;
  enum class Expect { kByte, kAfterDle, kLengthAddition, kDistance } expect = Expect::kByte;
  uint8_t last = 0;
  unsigned v = 0;
  unsigned length = 0;

  while (out.written() < size) {
    if (bits.overran()) {
      out.Flush();
      return DecodeResult::kTruncated;
    }
    uint8_t c;
    const unsigned n = set_size[last];
    if (n == 0 || bits.Get(1) == 1) {
      c = static_cast<uint8_t>(bits.Get(8));
    } else {
      const unsigned index = bits.Get(IndexBits(n));
      if (index >= n) {
        out.Flush();
        return DecodeResult::kBadData;
      }
      c = sets[last][index];
    }
    last = c;

    switch (expect) {
      case Expect::kByte:
        if (c == kDle) {
          expect = Expect::kAfterDle;
        } else {
          out.Put(c);
        }
        break;
      case Expect::kAfterDle:
        if (c == 0) {
          out.Put(kDle);
          expect = Expect::kByte;
        } else {
          v = c;
          length = c & length_mask;
          expect = length == length_mask ? Expect::kLengthAddition : Expect::kDistance;
        }
        break;
      case Expect::kLengthAddition:
        length += c;
        expect = Expect::kDistance;
        break;
      case Expect::kDistance: {
        const uint32_t distance = ((v >> distance_shift) << 8) + c + 1;
        uint64_t count = length + 3;
        if (count > size - out.written()) count = size - out.written();
        out.Copy(distance, static_cast<uint32_t>(count));
        expect = Expect::kByte;
        break;
      }
    }
  }
  out.Flush();
  return bits.overran() ? DecodeResult::kTruncated : DecodeResult::kOk;
}

}  // namespace vlm::unzip
