// Pure rules of the ZIP records; see zip_format.h.
#include "setup/unzip/zip_format.h"

#include <cstdio>

#include "platform/codepage.h"

namespace vlm::unzip {

// Turns raw ZIP record bytes into the reader's structures and applies the rules for dates, names
// and execute bits. Nothing here reads a file or keeps state between calls. The Parse functions
// check neither signature nor length, so the caller must pass a buffer that holds the whole fixed
// record. Both header parsers put the date through RepairDosDateTime, and they set the flags that
// SetEntryName needs to choose the encoding, so parsing comes first.
uint32_t TZipHeaderInfo::UnixExecuteBits() const {
  constexpr unsigned kHostUnix = 3;
  if ((version_made_by >> 8) != kHostUnix) return 0;
  const uint32_t mode = external_attributes >> 16;
  // Mode 0100755 has the type bits 0100000 and yields 0111; a directory, 0040755, yields 0.
  if ((mode & 0170000) != 0100000) return 0;  // only regular files
  return mode & 0111;
}

long FindEndRecord(const uint8_t* tail, size_t size) {
  if (size < kEndRecordSize) return -1;
  // The test comes before the decrement, so the unsigned counter reaches 0 without wrapping: with
  // 22 bytes pos starts at 1 and only offset 0 is tried. Going backwards, the signature nearest
  // the end wins.
  for (size_t pos = size - kEndRecordSize + 1; pos-- > 0;) {
    if (tail[pos] == 'P' && Le32(tail + pos) == kEndSignature) return static_cast<long>(pos);
  }
  return -1;
}

TEndCentral ParseEndRecord(const uint8_t* p) {
  TEndCentral end;
  end.this_disk = Le16(p + 4);
  end.central_disk = Le16(p + 6);
  end.entries_this_disk = Le16(p + 8);
  end.total_entries = Le16(p + 10);
  end.central_size = Le32(p + 12);
  end.central_offset = Le32(p + 16);
  end.comment_length = Le16(p + 20);
  return end;
}

void ParseCentralHeader(const uint8_t* p, TZipHeaderInfo* e) {
  e->version_made_by = Le16(p + 4);
  e->version_needed = Le16(p + 6);
  e->flags = Le16(p + 8);
  e->method = Le16(p + 10);
  e->dos_date_time = RepairDosDateTime(Le16(p + 12) | static_cast<uint32_t>(Le16(p + 14)) << 16);
  e->crc = Le32(p + 16);
  e->compressed_size = Le32(p + 20);
  e->uncompressed_size = Le32(p + 24);
  e->name_length = Le16(p + 28);
  e->extra_length = Le16(p + 30);
  e->comment_length = Le16(p + 32);
  e->disk_start = Le16(p + 34);
  e->internal_attributes = Le16(p + 36);
  e->external_attributes = Le32(p + 38);
  e->local_offset = Le32(p + 42);
}

// Fields that a local header lacks, such as the attributes and offsets, keep the values the entry
// already had.
void ParseLocalHeader(const uint8_t* p, TZipHeaderInfo* e) {
  e->version_needed = Le16(p + 4);
  e->flags = Le16(p + 6);
  e->method = Le16(p + 8);
  e->dos_date_time = RepairDosDateTime(Le16(p + 10) | static_cast<uint32_t>(Le16(p + 12)) << 16);
  e->crc = Le32(p + 14);
  e->compressed_size = Le32(p + 18);
  e->uncompressed_size = Le32(p + 22);
  e->name_length = Le16(p + 26);
  e->extra_length = Le16(p + 28);
}

namespace {

bool IsRecordSignature(const uint8_t* p) {
  const uint32_t sig = Le32(p);
  return sig == kLocalSignature || sig == kCentralSignature || sig == kEndSignature;
}

}  // namespace

bool FindDataDescriptor(const uint8_t* window, size_t size, size_t limit, bool window_ends_file,
                        uint64_t distance, DataDescriptor* found) {
  // What may follow a descriptor of `length` bytes at `pos`: the next record, or the end.
  auto followed = [&](size_t pos, size_t length) {
    const size_t after = pos + length;
    if (after == size) return window_ends_file;
    return after + 4 <= size && IsRecordSignature(window + after);
  };
  for (size_t pos = 0; pos < limit && pos < size; ++pos) {
    const uint64_t travelled = distance + pos;
    if (travelled > UINT32_MAX) return false;  // sizes are 32-bit: no descriptor lies further
    const uint8_t* p = window + pos;
    // With 100 bytes of compressed data, the signed form matches at distance 100 if the size at p
    // + 8 is 100. The short form cannot match the same record 4 bytes later, as the distance is
    // then 104.
    if (pos + 16 <= size && Le32(p) == kDescriptorSignature && Le32(p + 8) == travelled &&
        followed(pos, 16)) {
      *found = {Le32(p + 4), Le32(p + 8), Le32(p + 12), pos, 16};
      return true;
    }
    if (pos + 12 <= size && Le32(p + 4) == travelled && followed(pos, 12)) {
      *found = {Le32(p), Le32(p + 4), Le32(p + 8), pos, 12};
      return true;
    }
  }
  return false;
}

uint32_t RepairDosDateTime(uint32_t dos) {
  unsigned second = (dos & 0x1F) * 2;
  unsigned minute = (dos >> 5) & 0x3F;
  unsigned hour = (dos >> 11) & 0x1F;
  unsigned day = (dos >> 16) & 0x1F;
  unsigned month = (dos >> 21) & 0x0F;
  unsigned year = 1980 + ((dos >> 25) & 0x7F);
  bool clamped = false;
  auto clamp = [&](unsigned& v, unsigned lo, unsigned hi) {
    if (v < lo) v = lo, clamped = true;
    if (v > hi) v = hi, clamped = true;
  };
  // An hour of 24 passes: it is how some tools wrote midnight at the end of a day.
  clamp(hour, 0, 24);
  clamp(minute, 0, 59);
  // Stored seconds of 31 mean 62, which is clamped to 59 and packed again as 29, that is 58
  // seconds.
  clamp(second, 0, 59);
  clamp(year, 1980, 2099);
  clamp(month, 1, 12);
  clamp(day, 1, 31);
  // A zero value comes out as 0x00210000, 1980-01-01 00:00:00. The day is not compared with the
  // month's length, so 31 February passes unchanged.
  if (!clamped) return dos;
  return (year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | second / 2;
}

void SetEntryName(std::string_view stored, TZipHeaderInfo* e) {
  std::string raw(stored);
  for (char& c : raw) {
    if (c == '/') c = '\\';
  }
  // Flag bit 11 marks a UTF-8 name; any other is in the OEM code page of the archivers
  // this format grew up with, 866 on a Russian system.
  e->name_utf8 = (e->flags & kFlagUtf8) ? raw : platform::Cp866ToUtf8(raw);
  const std::string& name = e->name_utf8;
  // The stored name "a/b/c.txt" gives the path "a\b\" and the file name "c.txt". A name that ends
  // in a slash leaves the file name empty, and one without a separator leaves the path empty.
  const size_t cut = name.find_last_of("\\:");
  if (cut == std::string::npos) {
    e->path.clear();
    e->file_name = name;
  } else {
    e->path = name.substr(0, cut + 1);
    e->file_name = name.substr(cut + 1);
  }
}

std::string FormatDosDateTime(uint32_t dos) {
  char text[32];
  // Unrepaired fields fit too: the bit widths allow at most year 2107 and two digits elsewhere, so
  // the text is always 19 characters.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + ((dos >> 25) & 0x7F),
                (dos >> 21) & 0x0F, (dos >> 16) & 0x1F, (dos >> 11) & 0x1F, (dos >> 5) & 0x3F,
                (dos & 0x1F) * 2);
  return text;
}

}  // namespace vlm::unzip
