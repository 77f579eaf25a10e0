// Files that running programs hold open: telling such a failure, naming the programs, and
// replacing or deleting the file at the next restart instead.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/last_error.h"

namespace vlm::platform {

// ERROR_LOCK_VIOLATION: a region of the file is locked by another program.
inline constexpr ErrorCode kLockViolation = static_cast<ErrorCode>(33);

// Whether a replace or delete failed because another program holds the file open.
inline bool IsInUseError(ErrorCode code) {
  return code == ErrorCode::kSharingViolation || code == kLockViolation;
}

// The programs that hold `path` open, "NAME (PROCESS ID)" each, as far as the system can
// tell (Windows: the Restart Manager, where the system has it; the emulated machine: the
// host's processes). Empty when it cannot.
std::vector<std::string> FileHolders(const std::string& path);

// Replaces `to` with `from` at the next restart, or deletes `from` then when `to` is empty
// (a directory only when it is empty by then). Windows keeps the list itself
// (MoveFileExW with MOVEFILE_DELAY_UNTIL_REBOOT, the value PendingFileRenameOperations);
// the emulated machine keeps the same list in its registry, and `machine boot` carries it
// out. False (last error set) when the list cannot be written.
bool MoveFileAtRestart(const std::string& from, const std::string& to);

// The list as the system keeps it, in order: (from, to) with machine paths, "" as the
// target of a deletion.
std::vector<std::pair<std::string, std::string>> PendingFileOperations();

}  // namespace vlm::platform
