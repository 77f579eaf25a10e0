// Fuzzes the DEFLATE decoder against zlib's inflate as an oracle. On any raw stream both must
// decode it to the same bytes, or both must refuse it; when both refuse, what each decoded
// before stopping must agree (the shorter output is a prefix of the longer). Each input goes
// through the decoder in memory and streaming in small pieces, with the build of the fast
// loop that the first byte chooses, into at most kLimit bytes of output.
//
// The differences accepted, none of which changes whether a stream decodes or to what:
// - How far a refused stream gets. zlib copies a match or a pair of literals up to the end
//   of a full output buffer; the decoder stops before one that does not fit whole. zlib
//   also stops at the first symbol it cannot finish for lack of input, the decoder only
//   once it has consumed bits past the end.
// - Why a stream is refused: zlib's messages and the decoder's results are not compared. A
//   precode with no codes at all is refused at once here; zlib decodes every code length as
//   zero from it and refuses the block for lacking an end-of-block code.
// Incomplete codes follow zlib's rules on both sides, and a distance before the start of
// the output is refused by both (zlib as built by distributions, without its option to
// allow it).
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "setup/unzip/inflate.h"
#include "setup/unzip/unzip_errors.h"

namespace {

constexpr size_t kLimit = 1 << 20;

class PieceSource : public vlm::unzip::ByteSource {
 public:
  PieceSource(std::span<const uint8_t> data, size_t piece) : data_(data), piece_(piece) {}
  size_t Read(uint8_t* buffer, size_t max) override {
    const size_t n = std::min({max, piece_, data_.size() - pos_});
    std::copy_n(data_.data() + pos_, n, buffer);
    pos_ += n;
    return n;
  }

 private:
  std::span<const uint8_t> data_;
  size_t piece_;
  size_t pos_ = 0;
};

// Keeps up to kLimit bytes and refuses more, as the reader refuses output beyond a member's
// stated size.
class LimitedSink : public vlm::unzip::ByteSink {
 public:
  void Write(const uint8_t* data, size_t size) override {
    if (out.size() + size > kLimit) throw vlm::unzip::EBiggerThanUncompressed("too big");
    out.insert(out.end(), data, data + size);
  }
  std::vector<uint8_t> out;
};

void Disagree(const char* how) {
  std::fprintf(stderr, "decoder and zlib disagree: %s\n", how);
  std::abort();
}

void Compare(const char* path, bool ok, std::span<const uint8_t> out, bool zlib_ok,
             std::span<const uint8_t> zlib_out) {
  if (ok != zlib_ok) Disagree(ok ? "only the decoder accepts" : "only zlib accepts");
  if (ok && (out.size() != zlib_out.size() || !std::equal(out.begin(), out.end(), zlib_out.begin()))) {
    Disagree(path);
  }
  const size_t common = std::min(out.size(), zlib_out.size());
  if (!std::equal(out.begin(), out.begin() + static_cast<long>(common), zlib_out.begin())) Disagree(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static vlm::unzip::Inflater best(vlm::unzip::InflateIsa::kBest);
  static vlm::unzip::Inflater generic(vlm::unzip::InflateIsa::kGeneric);
  static std::vector<uint8_t> expected(kLimit);
  static std::vector<uint8_t> decoded(kLimit);
  const uint8_t mode = data[0];
  vlm::unzip::Inflater& inflater = mode & 1 ? generic : best;
  const std::span<const uint8_t> stream(data + 1, size - 1);

  z_stream z = {};
  if (inflateInit2(&z, -15) != Z_OK) std::abort();
  z.next_in = const_cast<uint8_t*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = expected.data();
  z.avail_out = static_cast<uInt>(expected.size());
  const bool zlib_ok = inflate(&z, Z_FINISH) == Z_STREAM_END;
  const std::span<const uint8_t> zlib_out(expected.data(), kLimit - z.avail_out);
  inflateEnd(&z);

  size_t written = 0;
  const bool ok = inflater.Run(stream, decoded, &written) == vlm::unzip::DecodeResult::kOk;
  Compare("in memory", ok, std::span<const uint8_t>(decoded.data(), written), zlib_ok, zlib_out);

  PieceSource source(stream, 1 + (mode >> 1) * 16);
  LimitedSink sink;
  bool streamed_ok = false;
  try {
    streamed_ok = inflater.Run(source, sink) == vlm::unzip::DecodeResult::kOk;
  } catch (const vlm::unzip::EBiggerThanUncompressed&) {
  }
  Compare("streaming", streamed_ok, sink.out, zlib_ok, zlib_out);
  return 0;
}
