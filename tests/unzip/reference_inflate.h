// A DEFLATE decoder written to be obviously right, for checking the fast one against.
#pragma once

#include <cstdint>
#include <vector>

namespace vlm::unzip::test {

enum class RefResult {
  kOk,
  kTruncated,       // the input ended inside the stream
  kBadBlockType,    // block type 3
  kBadStoredLength, // LEN is not the complement of NLEN
  kBadCode,         // a code the tables do not have, or lengths that over-subscribe a code
                    // or leave it incomplete
  kBadLengths,      // a repeat without a previous length, too many lengths, no end code
  kBadDistance,     // a distance before the start of the output
};

// Decodes a whole raw DEFLATE stream into `out`; what was decoded before an error stays.
RefResult ReferenceInflate(const std::vector<uint8_t>& in, std::vector<uint8_t>* out);

}  // namespace vlm::unzip::test
