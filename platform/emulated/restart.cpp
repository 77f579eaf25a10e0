// The restart request as a marker file in the machine's directory.
#include "platform/restart.h"

#include <cerrno>
#include <string>

#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/emulated/machine.h"

namespace vlm::platform {
namespace {

std::string MarkerFile() { return Machine::Current().dir() + "/restart-requested"; }

}  // namespace

bool RebootWindows() { return ReplaceFileAtomically(MarkerFile(), "restart\n"); }

bool RestartRequested() { return FileExists(MarkerFile()); }

bool ClearRestartRequest() {
  return DeleteFile(MarkerFile()) || GetLastError() == ENOENT;
}

}  // namespace vlm::platform
