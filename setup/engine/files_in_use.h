// Files held open by running programs when the run must replace or delete them: a short
// wait for the holder to let go, then the question (Retry, Replace at restart, Cancel), or,
// unattended, the replacement or deletion at the next restart without a question.
#pragma once

#include <functional>
#include <string>

namespace vlm {

enum class TInUseAnswer { kRetry, kAtRestart, kCancel };

// A sharing violation is retried this long, a try every kInUsePauseMs, before anyone is
// asked: a scanner that opened the file lets go within a second or two.
inline constexpr int kInUseWaitMs = 2000;
inline constexpr int kInUsePauseMs = 100;

// The suffix of a new file written beside the one it replaces at the next restart.
inline constexpr const char* kBesideSuffix = ".vlmnew";

// Tries `attempt` until it succeeds or fails for another reason than a file in use, for at
// most kInUseWaitMs. True when it succeeded.
bool RetryWhileInUse(const std::function<bool()>& attempt);

// The question about `path`, which running programs hold: its box names them where the
// system can tell. `removal`: the file is to be deleted, not replaced. Unattended, and in
// any run without windows, the answer is kAtRestart.
TInUseAnswer AskFileInUse(const std::string& path, bool removal);

// Leaves to the next restart: `beside` replaces `path` (`beside` empty: `path` is deleted).
// Logged; the run then ends with the restart-required status. False (logged) when the system
// refuses to keep the request.
bool LeaveForRestart(const std::string& path, const std::string& beside);

// Deletes `path` (attributes cleared); one held open is waited for, asked about, and deleted
// at the next restart when so answered. True when the file is gone or will go at the
// restart.
bool DeleteFileInUseAware(const std::string& path);

// Whether this run left `path` to the next restart; whether it left a file below `directory`.
bool LeftForRestart(const std::string& path);
bool LeftForRestartBelow(const std::string& directory);

// The directories of `root` (itself included) that hold files this run deletes at the next
// restart are removed then too, deepest first, when they are empty by then.
void LeaveDirectoriesForRestart(const std::string& root);

// How many replacements and deletions this run left to the restart: when there are any,
// the run ends with the restart-required status.
int FilesLeftForRestart();

// Forgets what this run left to the restart (a new run in the same process: tests).
void ForgetFilesLeftForRestart();

}  // namespace vlm
