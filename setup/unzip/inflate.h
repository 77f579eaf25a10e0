// The DEFLATE decoder (compression method 8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "setup/unzip/decoder.h"

namespace vlm::unzip {

// Which build of the fast loop runs. kBest picks the one for the processor (BMI2 shifts and
// bit extraction where present); kGeneric forces the plain one, so tests cover both.
enum class InflateIsa { kBest, kGeneric };

// Decodes raw DEFLATE streams. One object serves many members: its window and tables are
// allocated once.
class Inflater {
 public:
  explicit Inflater(InflateIsa isa = InflateIsa::kBest);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Decodes one stream from `source` to `sink`, up to and including its final block, in a
  // few hundred KB whatever the stream's size.
  DecodeResult Run(ByteSource& source, ByteSink& sink);

  // Decodes one stream held whole in memory straight into `out`, which has room for all of
  // it (a member's stated size). `*written` is how many bytes were decoded, also when the
  // result is a failure; kOutputFull when the stream holds more than `out`.
  DecodeResult Run(std::span<const uint8_t> in, std::span<uint8_t> out, size_t* written);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace vlm::unzip
