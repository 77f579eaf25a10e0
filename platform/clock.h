// The system clock in local time.
#pragma once

namespace vlm::platform {

struct LocalTime {
  int year = 0, month = 0, day = 0;  // month 1 to 12, day 1 to 31
  int hour = 0, minute = 0, second = 0;
  int microsecond = 0;
};

// Now, in the local time zone, to the microsecond as far as the clock goes.
LocalTime GetLocalTime();

}  // namespace vlm::platform
