// Helpers shared by the file calls' implementations; not part of the interface.
//
// Emulated backend: only platform/emulated, the tools of the machine and the tests of the
// emulated machine include this header.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace vlm::platform {

// DOS date and time (see GetFileDosDateTime) of a host time, in local time.
uint32_t UnixTimeToDos(time_t time);
// The host time of a DOS date and time; -1 for one that names no real moment.
time_t DosToUnixTime(uint32_t dos);

}  // namespace vlm::platform

namespace vlm::platform::detail {

// The stored DOS attributes of a host file (archive when it has none), or of a directory.
uint32_t HostAttributes(const std::string& host, bool is_directory);
bool WriteHostAttributes(const std::string& host, uint32_t attributes);
// The same for a file open as `fd`.
bool WriteOpenFileAttributes(int fd, uint32_t attributes);
// What a file reports after WriteHostAttributes(attributes) (a new file, which stores none,
// reports archive).
uint32_t ReportedAttributes(uint32_t attributes);
// True when the host file exists and carries the read-only attribute.
bool IsReadOnly(const std::string& host);
// True when the host file exists and carries the hidden or the system attribute.
bool IsHiddenOrSystem(const std::string& host);
// Creates every missing directory of the host path `host`.
bool MakeHostDirectories(const std::string& host);
// True when another open of the host file holds its share lock: a program has it open with
// a share mode, and Windows would refuse to replace or delete it (a sharing violation).
bool HeldByOthers(const std::string& host);

}  // namespace vlm::platform::detail
