// DOS date and time conversions of the Win32 backend.
#include "platform/win32/dos_time.h"

namespace vlm::platform::win32 {

// Date in the high word, time in the low one: 12:30 on 1 January 2000 is 0x2821 and 0x63C0, giving
// 0x282163C0. A failed conversion gives 0.
uint32_t DosTimeOf(const FILETIME& utc) {
  FILETIME local;
  WORD date = 0, time = 0;
  if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToDosDateTime(&local, &date, &time)) {
    return 0;
  }
  return (static_cast<uint32_t>(date) << 16) | time;
}

// Runs the two steps of DosTimeOf backwards.
bool FileTimeOfDos(uint32_t dos, FILETIME* utc) {
  FILETIME local;
  if (!::DosDateTimeToFileTime(static_cast<WORD>(dos >> 16), static_cast<WORD>(dos & 0xFFFF),
                               &local) ||
      !::LocalFileTimeToFileTime(&local, utc)) {
    return FailWithLastError();
  }
  return true;
}

}  // namespace vlm::platform::win32
