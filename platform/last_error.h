// The calling thread's last error, as the Windows calls leave it behind.
//
// Codes are errno values, plus kSharingViolation; SystemErrorText words them.
#pragma once

namespace vlm::platform {

int GetLastError();
void SetLastError(int code);

// Sets the last error and returns false, so that a failing call can end in one line.
inline bool Fail(int code) {
  SetLastError(code);
  return false;
}

}  // namespace vlm::platform
