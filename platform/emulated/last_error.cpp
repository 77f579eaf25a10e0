// The calling thread's last error, and the Windows wording of the errors the machine gives.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include <cerrno>
#include <cstring>

#include "platform/emulated/host_errors.h"
#include "platform/last_error.h"

namespace vlm::platform {
namespace {
thread_local ErrorCode t_last_error = ErrorCode::kSuccess;
}  // namespace

ErrorCode GetLastError() { return t_last_error; }
void SetLastError(ErrorCode code) { t_last_error = code; }

ErrorCode ErrorFromErrno(int host_errno) {
  switch (host_errno) {
    case 0: return ErrorCode::kSuccess;
    case ENOENT: return ErrorCode::kFileNotFound;
    case ENOTDIR: return ErrorCode::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ErrorCode::kAccessDenied;
    case ENOSPC: return ErrorCode::kDiskFull;
    case EEXIST: return ErrorCode::kFileExists;
    case ENOTEMPTY: return ErrorCode::kDirNotEmpty;
    case EINVAL: return ErrorCode::kInvalidName;
    case EIO: return ErrorCode::kIoDevice;
    default: return static_cast<ErrorCode>(kHostErrorBase + static_cast<uint32_t>(host_errno));
  }
}

std::string SystemErrorText(ErrorCode code) {
  switch (code) {
    case ErrorCode::kSuccess: return "The operation completed successfully.";
    case ErrorCode::kFileNotFound: return "The system cannot find the file specified.";
    case ErrorCode::kPathNotFound: return "The system cannot find the path specified.";
    case ErrorCode::kAccessDenied: return "Access is denied.";
    case ErrorCode::kSharingViolation:
      return "The process cannot access the file because it is being used by another process.";
    case ErrorCode::kFileExists: return "The file exists.";
    case ErrorCode::kDiskFull: return "There is not enough space on the disk.";
    case ErrorCode::kInvalidName:
      return "The filename, directory name, or volume label syntax is incorrect.";
    case ErrorCode::kDirNotEmpty: return "The directory is not empty.";
    case ErrorCode::kIoDevice:
      return "The request could not be performed because of an I/O device error.";
    case ErrorCode::kNotSupported: return "The request is not supported.";
    case ErrorCode::kCancelled: return "The operation was canceled by the user.";
    case ErrorCode::kDeviceName: return kDeviceNameText;
  }
  const auto number = static_cast<uint32_t>(code);
  if (number > kHostErrorBase) return std::strerror(static_cast<int>(number - kHostErrorBase));
  return "Error " + std::to_string(number) + ".";
}

}  // namespace vlm::platform
