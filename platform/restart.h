// The restart request: recorded in the machine and carried out by `machine boot`.
#pragma once

namespace vlm::platform {

// Records that Windows is to restart; the host is never restarted. False when the
// request cannot be recorded.
bool RebootWindows();
bool RestartRequested();
bool ClearRestartRequest();

}  // namespace vlm::platform
