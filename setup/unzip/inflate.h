// The DEFLATE decoder (compression method 8).
#pragma once

#include <cstdint>
#include <memory>

#include "setup/unzip/decoder.h"

namespace vlm::unzip {

// Decodes raw DEFLATE streams. One object serves many members: its window and tables are
// allocated once.
class Inflater {
 public:
  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Decodes one stream from `source` to `sink`, up to and including its final block.
  DecodeResult Run(ByteSource& source, ByteSink& sink);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace vlm::unzip
