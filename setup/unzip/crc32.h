// CRC-32 of the ZIP format (the IEEE 802.3 polynomial, reflected), by slicing-by-16.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vlm::unzip {

// The byte-at-a-time table (table 0 of the slicing tables); the traditional encryption
// uses it for its key updates.
extern const uint32_t* const kCrcTable;

// Continues a CRC over `data`. `crc` is the running value in its inverted form, the way the
// archive's readers keep it: start with 0xFFFFFFFF and invert at the end.
uint32_t UpdateCrc32(uint32_t crc, const void* data, size_t size);

// The finished CRC-32 of one buffer.
inline uint32_t Crc32(const void* data, size_t size) {
  return ~UpdateCrc32(0xFFFFFFFFu, data, size);
}

// One byte, as the key schedule of the traditional encryption needs it.
inline uint32_t Crc32Byte(uint32_t crc, uint8_t byte) {
  return kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

}  // namespace vlm::unzip
