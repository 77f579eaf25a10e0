// The traditional PKWARE encryption, decrypting side.
#include "setup/unzip/zip_crypto.h"

#include "setup/unzip/crc32.h"

namespace vlm::unzip {

// Decrypts in place, byte by byte: NextMask derives a mask from the third key, and Update feeds
// the decrypted byte back into the three keys. Each byte thus depends on those before it, so data
// must arrive in stored order, after the header.
ZipDecrypter::ZipDecrypter(std::string_view password) {
  for (char c : password) Update(static_cast<uint8_t>(c));
}

void ZipDecrypter::Update(uint8_t plain) {
  key0_ = Crc32Byte(key0_, plain);
  key1_ = (key1_ + (key0_ & 0xFF)) * 134775813u + 1;
  key2_ = Crc32Byte(key2_, static_cast<uint8_t>(key1_ >> 24));
}

uint8_t ZipDecrypter::NextMask() const {
  const uint32_t t = (key2_ & 0xFFFF) | 2;
  return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

void ZipDecrypter::Decrypt(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t plain = data[i] ^ NextMask();
    Update(plain);
    data[i] = plain;
  }
}

bool ZipDecrypter::CheckHeader(uint8_t* header, uint8_t check_byte) {
  // The whole header is decrypted, though one byte is compared, to bring the keys to where the
  // data starts.
  Decrypt(header, kHeaderSize);
  return header[kHeaderSize - 1] == check_byte;
}

}  // namespace vlm::unzip
