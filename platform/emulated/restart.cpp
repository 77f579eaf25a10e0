// The restart request as a marker file in the machine's directory.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/restart.h"

#include <cerrno>
#include <string>

#include "platform/emulated/machine.h"
#include "platform/files.h"
#include "platform/last_error.h"

namespace vlm::platform {
namespace {

std::string MarkerFile() { return Machine::Current().dir() + "/restart-requested"; }

}  // namespace

bool RebootWindows() { return ReplaceFileAtomically(MarkerFile(), "restart\n"); }

bool RestartRequested() { return FileExists(MarkerFile()); }

bool ClearRestartRequest() {
  return DeleteFile(MarkerFile()) || GetLastError() == ErrorCode::kFileNotFound;
}

}  // namespace vlm::platform
