// The calling thread's last error.
#include "platform/last_error.h"

namespace vlm::platform {
namespace {
thread_local int t_last_error = 0;
}  // namespace

int GetLastError() { return t_last_error; }
void SetLastError(int code) { t_last_error = code; }

}  // namespace vlm::platform
