// A test seam of the worker's progress checkpoints, off unless a test turns it on: the
// worker holds at a chosen checkpoint until the run is cancelled, so that an end-to-end test
// cancels at a known point of the run however fast the machine copies, and can look at what
// the run had done up to there. setup turns it on from its test hook (platform/test_hooks.h, test builds only).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vlm {

class TProgressThread;

struct TProgressHold {
  std::string CaptionPrefix;  // empty matches every caption
  int32_t MinPosition = 0;
  // Runs on the worker once, when it stops at the checkpoint (setup says so on stderr).
  std::function<void(const std::string& caption, int32_t position)> OnHeld;
};

// "CAPTION" or "CAPTION@POSITION" (UTF-8): the first progress report whose caption begins
// with CAPTION and whose position is at least POSITION (0 when not given). None for "".
std::optional<TProgressHold> ParseProgressHold(const std::string& utf8);

// Set before the worker starts; the worker only reads it.
void SetProgressHold(std::optional<TProgressHold> hold);

// The checkpoint: when the report matches the hold, waits until the worker has been asked
// to terminate. Never waits on the window thread, which has to serve the Cancel.
void WaitAtProgressHold(const TProgressThread& worker, int32_t position,
                        const std::string& caption);

}  // namespace vlm
