// Imploding (method 6): a sliding dictionary with Shannon-Fano coded literals, lengths and
// distances.
//
// Format notes:
// - The data starts with the trees: the literal tree (256 symbols) when flag bit 2 is set,
//   then the length tree and the distance tree (64 symbols each). A tree is sent as a byte
//   N - 1 followed by N bytes, each a run: low nibble = code length - 1, high nibble = how
//   many consecutive symbols have it - 1.
// - The codes are the canonical ones for those lengths with every bit complemented, sent
//   first bit first; complementing the bits read gives an ordinary canonical code.
// - Then a 1 bit announces a literal (a literal-tree code, or 8 raw bits without that tree)
//   and a 0 bit a match: the low 6 distance bits raw (7 with the 8 KB window), the high 6
//   from the distance tree, then the length from the length tree, where 63 takes 8 more raw
//   bits as addition. Lengths start at 3 with a literal tree and at 2 without.
// - A distance may reach before the start of the output; those bytes are zero.
// - There is no end marker: the stream ends after the member's uncompressed size.
#include <memory>

#include "setup/unzip/huffman.h"
#include "setup/unzip/legacy_decoders.h"
#include "setup/unzip/legacy_io.h"

namespace vlm::unzip {
namespace {

using namespace huffman;

constexpr int kTableBits = 9;
constexpr int kMaxCodeBits = 16;
constexpr size_t kCapacity = Capacity(kTableBits, kMaxCodeBits, 256);

struct Tree {
  uint32_t table[kCapacity];
};

// Reads one tree description and builds its table; false when it is malformed.
bool ReadTree(LsbBitReader& bits, size_t symbols, Tree* tree) {
  uint8_t lengths[256] = {};
  const unsigned runs = bits.Get(8) + 1;
  size_t n = 0;
  for (unsigned r = 0; r < runs; ++r) {
    const unsigned byte = bits.Get(8);
    const unsigned length = (byte & 0x0F) + 1;
    const unsigned count = (byte >> 4) + 1;
    if (n + count > symbols) return false;
    for (unsigned i = 0; i < count; ++i) lengths[n++] = static_cast<uint8_t>(length);
  }
  if (n != symbols || bits.overran()) return false;
  uint32_t templates[256];
  for (uint32_t s = 0; s < symbols; ++s) templates[s] = Entry(s, 0, 0);
  return BuildTable(lengths, symbols, templates, kTableBits, kMaxCodeBits, true, tree->table,
                    kCapacity);
}

// Decodes one symbol; returns -1 for a code the tree does not have.
int Decode(LsbBitReader& bits, const Tree& tree) {
  bits.Ensure(kMaxCodeBits);
  uint32_t e = tree.table[bits.Peek(kTableBits)];
  if (e & kSubtable) {
    bits.Skip(Bits(e));
    e = tree.table[Value(e) + bits.Peek(Extra(e))];
  }
  if (e & kInvalid) return -1;
  bits.Skip(Bits(e));
  return static_cast<int>(Value(e));
}

}  // namespace

DecodeResult Explode(ByteSource& source, ByteSink& sink, uint64_t size, bool window_8k,
                     bool literal_tree) {
  auto literals = std::make_unique<Tree>();
  auto lengths = std::make_unique<Tree>();
  auto distances = std::make_unique<Tree>();
  LsbBitReader bits(source);
  WindowWriter out(sink);

  if ((literal_tree && !ReadTree(bits, 256, literals.get())) ||
      !ReadTree(bits, 64, lengths.get()) || !ReadTree(bits, 64, distances.get())) {
    return bits.overran() ? DecodeResult::kTruncated : DecodeResult::kBadData;
  }
  const unsigned low_distance_bits = window_8k ? 7 : 6;
  const unsigned min_length = literal_tree ? 3 : 2;

  DecodeResult result = DecodeResult::kOk;
  while (out.written() < size) {
    if (bits.overran()) {
      result = DecodeResult::kTruncated;
      break;
    }
    if (bits.Get(1)) {
      const int literal = literal_tree ? Decode(bits, *literals) : static_cast<int>(bits.Get(8));
      if (literal < 0) {
        result = DecodeResult::kBadData;
        break;
      }
      out.Put(static_cast<uint8_t>(literal));
      continue;
    }
    const uint32_t low = bits.Get(low_distance_bits);
    const int high = Decode(bits, *distances);
    if (high < 0) {
      result = DecodeResult::kBadData;
      break;
    }
    const uint32_t distance = (static_cast<uint32_t>(high) << low_distance_bits | low) + 1;
    int length = Decode(bits, *lengths);
    if (length < 0) {
      result = DecodeResult::kBadData;
      break;
    }
    if (length == 63) length += static_cast<int>(bits.Get(8));
    uint64_t count = static_cast<uint64_t>(length) + min_length;
    if (count > size - out.written()) count = size - out.written();
    out.Copy(distance, static_cast<uint32_t>(count));
  }
  out.Flush();
  if (result == DecodeResult::kOk && bits.overran()) result = DecodeResult::kTruncated;
  return result;
}

}  // namespace vlm::unzip
