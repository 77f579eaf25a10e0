// Why a call of this layer failed: one error type for every host, and the calling thread's
// last error, as the Windows calls leave it behind.
//
// The codes carry the Windows error numbers, the system's own vocabulary: on Windows they
// are what GetLastError gives, and the emulated machine maps each host error to the error a
// program would meet on Windows. A host error with no Windows counterpart keeps its own
// number above kHostErrorBase (bit 29, which Windows leaves to applications), so that its
// text is still the host's.
#pragma once

#include <cstdint>
#include <string>

namespace vlm::platform {

enum class ErrorCode : uint32_t {
  kSuccess = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kSharingViolation = 32,
  kNotSupported = 50,
  kFileExists = 80,
  kDiskFull = 112,
  kInvalidName = 123,
  kDirNotEmpty = 145,
  kIoDevice = 1117,
  kCancelled = 1223,  // the user said no (the consent prompt of an elevation)
  // This system's own (bit 29, which Windows leaves to applications, above the host errors'
  // numbers): a name that Windows takes as a device (paths.h, IsDeviceName), which no file
  // can have; Windows itself would open the device.
  kDeviceName = 0x20010000,
};

inline constexpr uint32_t kHostErrorBase = 0x20000000;

ErrorCode GetLastError();
void SetLastError(ErrorCode code);

// Sets the last error and returns false, so that a failing call can end in one line.
inline bool Fail(ErrorCode code) {
  SetLastError(code);
  return false;
}

// The system's wording of `code`, as error messages show it ("Access is denied."), and this
// system's own for its own codes (kDeviceNameText).
std::string SystemErrorText(ErrorCode code);
inline constexpr char kDeviceNameText[] =
    "The name is that of a device (CON, PRN, AUX, NUL, COM0-9, LPT0-9): no file can have it.";

}  // namespace vlm::platform
