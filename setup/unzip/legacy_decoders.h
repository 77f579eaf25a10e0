// The decoders of the early compression methods: shrink (1), reduce (2 to 5), implode (6).
#pragma once

#include <cstdint>

#include "setup/unzip/decoder.h"

namespace vlm::unzip {

// LZW with codes of 9 to 13 bits and partial clearing; ends with its input.
DecodeResult Unshrink(ByteSource& source, ByteSink& sink);

// Follower sets plus a run-length/copy expander; `factor` is 1 to 4 (method - 1). Ends after
// `size` bytes, the member's uncompressed size, since the format has no end marker.
DecodeResult Unreduce(ByteSource& source, ByteSink& sink, uint64_t size, int factor);

// Sliding dictionary with Shannon-Fano trees: an 8 KB window when `window_8k` (flag bit 1),
// else 4 KB; a literal tree when `literal_tree` (flag bit 2). Ends after `size` bytes.
DecodeResult Explode(ByteSource& source, ByteSink& sink, uint64_t size, bool window_8k,
                     bool literal_tree);

}  // namespace vlm::unzip
