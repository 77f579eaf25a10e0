// The system's own functions behind the backend's call table.
#include "platform/win32/system_calls.h"

namespace vlm::platform::win32 {
namespace {

const SystemCalls kReal = {
    ::CreateProcessW, ::ShellExecuteExW,  ::FindFirstFileW, ::FindNextFileW,
    ::CreateFileW,    ::CreateDirectoryW, ::CopyFileW,      ::GetDriveTypeW,
    ::GetVolumeInformationW, ::SearchPathW, ::SetCurrentDirectoryW,
};

}  // namespace

SystemCalls g_system = kReal;

const SystemCalls& RealSystemCalls() { return kReal; }

}  // namespace vlm::platform::win32
