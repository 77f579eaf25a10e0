// DOS attributes and DOS date and time of files.
//
// A file reports archive (0x20) until told otherwise, as a new file does; a directory
// reports exactly 0x10 and ignores changes. The platform itself refuses to change a
// read-only file, whoever runs it (the emulated machine keeps the attributes in the extended
// attribute user.vlm.attrib).
#pragma once

#include <cstdint>
#include <string>

namespace vlm::platform {

inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrHidden = 0x02;
inline constexpr uint32_t kAttrSystem = 0x04;
inline constexpr uint32_t kAttrVolumeId = 0x08;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;
inline constexpr uint32_t kAttrNormal = 0x80;  // reported for a file with no other attribute
// A symbolic link or junction, listed by a find with the directory bit when it leads to a
// directory (find.h). Never stored: the file system says it.
inline constexpr uint32_t kAttrReparsePoint = 0x400;
inline constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFF;

// The attributes of a file or directory, or kInvalidFileAttributes (last error set).
uint32_t GetFileAttributes(const std::string& path);
// Sets read-only, hidden, system and archive; other bits are ignored.
bool SetFileAttributes(const std::string& path, uint32_t attributes);

// The modification time of a file as DOS date and time: the date in the high 16 bits
// (years since 1980, month, day), the time in the low 16 bits (hours, minutes, seconds / 2),
// local time.
bool GetFileDosDateTime(const std::string& path, uint32_t* dos);
bool SetFileDosDateTime(const std::string& path, uint32_t dos);

}  // namespace vlm::platform
