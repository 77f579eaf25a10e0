// The single-instance lock of setup as a file in the machine's temporary directory, opened
// without sharing: the share-mode lock goes with the process however it ends.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/instance_lock.h"

#include "platform/file_stream.h"
#include "platform/last_error.h"
#include "platform/system_info.h"

namespace vlm::platform {

struct SetupInstanceLock::Hold {
  FileStream file;
};

SetupInstanceLock::SetupInstanceLock() = default;
SetupInstanceLock::~SetupInstanceLock() = default;

SetupInstanceLock::Outcome SetupInstanceLock::Acquire() {
  if (hold_) return Outcome::kAcquired;
  auto hold = std::make_unique<Hold>();
  OpenFailure failure;
  if (!hold->file.TryOpen(GetTempPath() + "vlmsetup.lck", OpenMode::kOpenOrCreate,
                          ShareMode::kExclusive, &failure)) {
    return failure.code == ErrorCode::kSharingViolation ? Outcome::kHeldElsewhere
                                                        : Outcome::kUnavailable;
  }
  hold_ = std::move(hold);
  return Outcome::kAcquired;
}

}  // namespace vlm::platform
