// The traditional PKWARE encryption: a stream cipher of three 32-bit keys driven by CRC-32
// steps, with a 12-byte header in front of the member's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vlm::unzip {

class ZipDecrypter {
 public:
  static constexpr size_t kHeaderSize = 12;

  // Sets the keys from the password (its bytes as stored).
  explicit ZipDecrypter(std::string_view password);

  // Decrypts the 12-byte header in place and tells whether its last byte is the check
  // byte: the high byte of the DOS time when the sizes follow the data (flag bit 3), else
  // the high byte of the CRC.
  bool CheckHeader(uint8_t* header, uint8_t check_byte);

  void Decrypt(uint8_t* data, size_t size);

 private:
  uint8_t NextMask() const;
  void Update(uint8_t plain);

  uint32_t key0_ = 0x12345678u;
  uint32_t key1_ = 0x23456789u;
  uint32_t key2_ = 0x34567890u;
};

}  // namespace vlm::unzip
