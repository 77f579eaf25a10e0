// The local time of Windows.
#include "platform/clock.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {

LocalTime GetLocalTime() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
          now.wMilliseconds * 1000};
}

}  // namespace vlm::platform
