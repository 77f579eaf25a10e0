// What the decoders share with the reader: where compressed bytes come from, where decoded
// bytes go, and how a decoder ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vlm::unzip {

// The compressed bytes of one member.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to `max` bytes and returns how many; 0 only once the member's compressed data
  // is used up. May raise (cancel, premature end of the archive file).
  virtual size_t Read(uint8_t* buffer, size_t max) = 0;
};

// The decoded bytes of one member, in blocks.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // May raise (the output would exceed the member's stated size, a write error, cancel).
  virtual void Write(const uint8_t* data, size_t size) = 0;
};

// How a decoder stopped. Everything but kOk leaves the member short, so its CRC check fails.
enum class DecodeResult {
  kOk,         // the stream ended where its format says it ends
  kBadData,    // a malformed code, a reserved block type, a distance before the output
  kTruncated,  // the compressed data ended inside the stream
  kOutputFull, // the stream decodes to more bytes than the output buffer holds
};

}  // namespace vlm::unzip
