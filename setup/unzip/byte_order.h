// Little-endian loads and stores of the ZIP format and its decoders.
#pragma once

#include <cstdint>
#include <cstring>

namespace vlm::unzip {

inline uint64_t LoadLe64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

inline void StoreLe16(uint8_t* p, uint16_t v) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap16(v);
#endif
  std::memcpy(p, &v, 2);
}

}  // namespace vlm::unzip
