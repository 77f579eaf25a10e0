// Host errors (errno values) in the platform's error type.
//
// Emulated backend: only platform/emulated, the tools of the machine and the tests of the
// emulated machine include this header.
#pragma once

#include "platform/last_error.h"

namespace vlm::platform {

// The Windows error a program would meet where the host reports `host_errno`; an errno
// without a counterpart becomes kHostErrorBase + errno, worded by the host.
ErrorCode ErrorFromErrno(int host_errno);

// Sets the last error from a host error and returns false.
inline bool Fail(int host_errno) {
  SetLastError(ErrorFromErrno(host_errno));
  return false;
}

}  // namespace vlm::platform
