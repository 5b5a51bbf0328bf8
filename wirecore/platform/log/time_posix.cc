#include <time.h>

#include <limits>

#include "wirecore/platform/log/time.h"

namespace wirecore::platform::log {

std::int32_t LocalOffsetAt(std::chrono::system_clock::time_point instant) {
  const time_t t = std::chrono::system_clock::to_time_t(instant);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return static_cast<std::int32_t>(local.tm_gmtoff);
}

std::int32_t LocalOffsetOfCivil(const CivilTime& c) {
  if (c.year - 1900 > std::numeric_limits<int>::max() ||
      c.year - 1900 < std::numeric_limits<int>::min()) {
    return 0;
  }
  struct tm local {};
  local.tm_year = static_cast<int>(c.year - 1900);
  local.tm_mon = c.month - 1;
  local.tm_mday = c.day;
  local.tm_hour = c.hour;
  local.tm_min = c.minute;
  local.tm_sec = c.second;
  local.tm_isdst = -1;
  if (mktime(&local) == static_cast<time_t>(-1)) return 0;
  return static_cast<std::int32_t>(local.tm_gmtoff);
}

}  // namespace wirecore::platform::log
