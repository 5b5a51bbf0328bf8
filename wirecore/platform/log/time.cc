/*
 * Converts between clock instants and calendar fields, and writes or reads those fields by a
 * %-style layout. For output, AppendTime rounds the instant down to a second, shifts it by the
 * zone offset and splits it with CivilFromSeconds. For input, ParseCivil yields checked fields,
 * and InstantFromCivil then removes the offset and refuses what the system clock cannot hold. It
 * is all integer arithmetic on the Gregorian calendar, extended to years before its introduction,
 * with no locale or time zone database.
 */
#include "wirecore/platform/log/time.h"

#include <cstdlib>

#include "wirecore/platform/digits.h"

namespace wirecore::platform::log {
namespace {

// Days since 1970-01-01 and back (Howard Hinnant's civil-calendar algorithms).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March, so a leap day falls at the very end: January and February belong
  // to the year before.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe in 0..399: year -1 gives era -1 and yoe
  // 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Days since 1 March. For 1 January the month index is 10, and (153 * 10 + 2) / 5 + 1 - 1 = 306.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 is the day count from 0000-03-01 to 1970-01-01.
  return era * 146097 + doe - 719468;
}

// Reads exactly `width` digits (at least `width` for the year) from `text`.
bool readDigits(std::string_view& text, int width, bool more,
                std::int64_t& value) {
  std::size_t n = 0;
  value = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9' &&
         (more || n < static_cast<std::size_t>(width))) {
    if (n == 18) return false;  // a 19th digit might not fit
    value = value * 10 + (text[n] - '0');
    ++n;
  }
  // On failure `text` is left unconsumed, though `value` may have changed.
  if (n < static_cast<std::size_t>(width)) return false;
  text.remove_prefix(n);
  return true;
}

bool isLeapYear(std::int64_t y) {
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

// `m` must be 1 to 12, as it indexes the table; ParseCivil checks that range as it reads the
// month.
int daysInMonth(std::int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// The seconds the system clock can hold on either side of 1970.
constexpr std::int64_t kClockSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::duration::max())
        .count();

// How far from 1970 the clock's years reach, with a margin: a year
// outside is beyond the clock, and within it SecondsFromCivil cannot
// overflow.
constexpr std::int64_t kClockYears = kClockSeconds / (365 * 86400) + 2;

}  // namespace

CivilTime CivilFromSeconds(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 becomes day -1, second
  // 86399, which is 23:59:59 on 1969-12-31.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term matters only on the final day of
  // an era: 146096 gives 145999 / 365 = 399, where 400 would be out of range.
  const std::int64_t yoe =
      (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month index from March: day 306 gives 1532 / 153 = 10, which is January, and the year then
  // goes up by one.
  const std::int64_t mp = (5 * doy + 2) / 153;
  CivilTime civil;
  civil.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  civil.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  civil.year = yoe + era * 400 + (civil.month <= 2);
  civil.hour = static_cast<int>(rest / 3600);
  civil.minute = static_cast<int>(rest / 60 % 60);
  civil.second = static_cast<int>(rest % 60);
  return civil;
}

// Does no checking and applies no offset; callers must bound the year first, as InstantFromCivil
// does, or the product can overflow.
std::int64_t SecondsFromCivil(const CivilTime& c) {
  return daysFromCivil(c.year, c.month, c.day) * 86400 + c.hour * 3600 +
         c.minute * 60 + c.second;
}

void AppendTime(std::string& out, const ZonedTime& time,
                std::string_view layout) {
  using std::chrono::floor;
  using std::chrono::seconds;
  // Rounds down rather than toward zero, so half a second before 1970 belongs to second -1.
  const std::int64_t utc =
      floor<seconds>(time.instant.time_since_epoch()).count();
  const CivilTime c = CivilFromSeconds(utc + time.offsetSeconds);
  for (std::size_t i = 0; i < layout.size(); ++i) {
    // A lone '%' at the end of the layout is ordinary text.
    if (layout[i] != '%' || i + 1 == layout.size()) {
      out.push_back(layout[i]);
      continue;
    }
    switch (layout[++i]) {
      case 'Y':
        AppendDigits(out, c.year, 4);
        break;
      case 'm':
        AppendDigits(out, c.month, 2);
        break;
      case 'd':
        AppendDigits(out, c.day, 2);
        break;
      case 'H':
        AppendDigits(out, c.hour, 2);
        break;
      case 'M':
        AppendDigits(out, c.minute, 2);
        break;
      case 'S':
        AppendDigits(out, c.second, 2);
        break;
      case 'z': {
        // The sign is written separately, since an offset such as -1800 has zero hours and would
        // lose it. Leftover seconds are dropped: -19800 gives '-', 5 hours and 30 minutes.
        const std::int32_t minutes = std::abs(time.offsetSeconds) / 60;
        out.push_back(time.offsetSeconds < 0 ? '-' : '+');
        AppendDigits(out, minutes / 60, 2);
        out.push_back(':');
        AppendDigits(out, minutes % 60, 2);
        break;
      }
      case '%':
        out.push_back('%');
        break;
      default:
        out.push_back('%');
        out.push_back(layout[i]);
    }
  }
}

// Walks the layout and consumes `text` in step; any mismatch, or text left over, gives nullopt. %z
// is not accepted, so the offset has to reach InstantFromCivil separately.
std::optional<CivilTime> ParseCivil(std::string_view text,
                                    std::string_view layout) {
  CivilTime c;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (layout[i] != '%' || i + 1 == layout.size() || layout[i + 1] == '%') {
      // For "%%" this steps to the second '%', which is then matched as a single character.
      if (layout[i] == '%' && i + 1 < layout.size()) ++i;
      if (text.empty() || text.front() != layout[i]) return std::nullopt;
      text.remove_prefix(1);
      continue;
    }
    std::int64_t v = 0;
    switch (layout[++i]) {
      case 'Y':
        // The year takes every digit that follows, so a layout needs a non-digit after %Y: with
        // "%Y%m%d", "20261231" is all year and %m fails.
        if (!readDigits(text, 4, true, v)) return std::nullopt;
        c.year = v;
        break;
      case 'm':
        if (!readDigits(text, 2, false, v) || v < 1 || v > 12)
          return std::nullopt;
        c.month = static_cast<int>(v);
        break;
      case 'd':
        if (!readDigits(text, 2, false, v) || v < 1 || v > 31)
          return std::nullopt;
        c.day = static_cast<int>(v);
        break;
      case 'H':
        if (!readDigits(text, 2, false, v) || v > 23) return std::nullopt;
        c.hour = static_cast<int>(v);
        break;
      case 'M':
        if (!readDigits(text, 2, false, v) || v > 59) return std::nullopt;
        c.minute = static_cast<int>(v);
        break;
      case 'S':
        // A leap second written as 60 is refused.
        if (!readDigits(text, 2, false, v) || v > 59) return std::nullopt;
        c.second = static_cast<int>(v);
        break;
      default:
        return std::nullopt;
    }
  }
  if (!text.empty()) return std::nullopt;
  // A day that the month does not have is no date. (Checked on the
  // calendar itself: the year may lie far beyond any count of seconds.)
  if (c.day > daysInMonth(c.year, c.month)) return std::nullopt;
  return c;
}

std::optional<std::chrono::system_clock::time_point> InstantFromSeconds(
    std::int64_t seconds) {
  // Must come before the conversion, whose multiplication into clock ticks could overflow.
  if (seconds > kClockSeconds || seconds < -kClockSeconds) return std::nullopt;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(seconds)));
}

std::optional<std::chrono::system_clock::time_point> InstantFromCivil(
    const CivilTime& civil, std::int32_t offsetSeconds) {
  // A coarse bound that protects the arithmetic; InstantFromSeconds makes the exact check. With
  // 64-bit nanosecond ticks it lets years up to 2264 through, though the clock ends in 2262.
  if (civil.year > 1970 + kClockYears || civil.year < 1970 - kClockYears)
    return std::nullopt;
  return InstantFromSeconds(SecondsFromCivil(civil) - offsetSeconds);
}

}  // namespace wirecore::platform::log
