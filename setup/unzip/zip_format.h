// The records of the ZIP format as the reader keeps them, and the pure rules applied to
// them: finding the end record, repairing DOS dates, turning stored names into paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vlm::unzip {

inline constexpr uint32_t kLocalSignature = 0x04034b50;
inline constexpr uint32_t kCentralSignature = 0x02014b50;
inline constexpr uint32_t kEndSignature = 0x06054b50;
inline constexpr uint32_t kDescriptorSignature = 0x08074b50;
inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kCentralHeaderSize = 46;
inline constexpr size_t kEndRecordSize = 22;
// The end record is looked for in this many bytes at the end of the file: a 22-byte record
// plus a comment of up to 65506 bytes.
inline constexpr size_t kEndSearchWindow = 65528;

inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagImplode8k = 0x0002;
inline constexpr uint16_t kFlagImplodeLiterals = 0x0004;
inline constexpr uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr uint16_t kFlagUtf8 = 0x0800;

// One directory entry.
struct TZipHeaderInfo {
  uint16_t version_made_by = 0;
  uint16_t version_needed = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dos_date_time = 0;  // date in the high word
  uint32_t crc = 0;
  uint32_t compressed_size = 0;
  uint32_t uncompressed_size = 0;
  uint16_t name_length = 0;
  uint16_t extra_length = 0;
  uint16_t comment_length = 0;
  uint16_t disk_start = 0;
  uint16_t internal_attributes = 0;
  uint32_t external_attributes = 0;
  uint32_t local_offset = 0;
  uint32_t central_offset = 0;
  std::string file_name;  // no directory
  std::string path;       // ends with a backslash unless empty
  std::string name_utf8;  // path and file name, with backslashes (all three UTF-8)
  std::string comment;    // read on demand
  bool selected = false;

  bool encrypted() const { return flags & kFlagEncrypted; }
  // The execute bits of a member made on Unix, whose mode sits in the high attribute word.
  uint32_t UnixExecuteBits() const;
};

// The end-of-central-directory record.
struct TEndCentral {
  uint16_t this_disk = 0;
  uint16_t central_disk = 0;
  uint16_t entries_this_disk = 0;
  uint16_t total_entries = 0;
  uint32_t central_size = 0;
  uint32_t central_offset = 0;
  uint16_t comment_length = 0;
  std::string comment;  // read on demand
  int64_t comment_position = 0;
  bool changed = false;
};

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Searches `tail` (the last bytes of the file) backwards from 22 bytes before its end for
// the end signature; returns its offset in `tail`, or -1.
long FindEndRecord(const uint8_t* tail, size_t size);
// Reads the fixed part of an end record (22 bytes at `p`).
TEndCentral ParseEndRecord(const uint8_t* p);

// Fills the fixed fields of an entry from a central record (46 bytes with signature) or a
// local header (30 bytes with signature).
void ParseCentralHeader(const uint8_t* p, TZipHeaderInfo* entry);
void ParseLocalHeader(const uint8_t* p, TZipHeaderInfo* entry);

// The sizes and CRC that a member with flag bit 3 writes after its data.
struct DataDescriptor {
  uint32_t crc = 0;
  uint32_t compressed_size = 0;
  uint32_t uncompressed_size = 0;
  size_t at = 0;      // position in the window
  size_t length = 0;  // 16 with its signature, 12 without
};

// Looks for the data descriptor of a member in `window`, bytes of the file from `distance`
// bytes after the member's data began, testing the positions below `limit`. A descriptor
// counts only where its compressed size is the distance from the data's start to it, and
// only when the next record's signature follows it (or the file ends there, which
// `window_ends_file` says of the window's end); without that check, any 12 bytes of data
// whose middle word happened to match would pass for a descriptor without signature.
bool FindDataDescriptor(const uint8_t* window, size_t size, size_t limit, bool window_ends_file,
                        uint64_t distance, DataDescriptor* found);

// Clamps each field of a DOS date and time to a valid range; a value whose fields were all
// valid comes back unchanged.
uint32_t RepairDosDateTime(uint32_t dos);

// Sets the name fields of `entry` from the stored name bytes: slashes become backslashes,
// the name is OEM (code page 866) or, with flag bit 11, UTF-8; the path ends after the last
// backslash or colon.
void SetEntryName(std::string_view stored, TZipHeaderInfo* entry);

// The mask rules of the reader (see the wildcard notes in wildcard.cpp).
bool MatchesMask(std::string_view mask, std::string_view name);

// "YYYY-MM-DD HH:MM:SS" of a DOS date and time, fields as stored.
std::string FormatDosDateTime(uint32_t dos);

}  // namespace vlm::unzip
