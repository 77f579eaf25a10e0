// DOS date and time (local time) to and from the UTC file times of Windows.
//
// Win32 backend: only platform/win32 includes this header.
#pragma once

#include <cstdint>

#include "platform/win32/windows_api.h"

namespace vlm::platform::win32 {

uint32_t DosTimeOf(const FILETIME& utc);
// False, with the system's error, for a DOS value that names no time.
bool FileTimeOfDos(uint32_t dos, FILETIME* utc);

}  // namespace vlm::platform::win32
