// Wall-clock times in fixed zones, and their text in a layout.
//
// A layout is text in which %Y (the year, four digits or more), %m, %d, %H
// (00 to 23), %M and %S (two digits each) and %z (+hh:mm) stand for fields of
// the time, %% for a percent sign, and every other byte for itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wirecore::platform::log {

// A zone at a fixed offset east of UTC, with no daylight-saving changes.
struct FixedZone {
  std::string name;
  std::int32_t offsetSeconds = 0;
};

// An instant and the offset of the zone it is shown in.
struct ZonedTime {
  std::chrono::system_clock::time_point instant;
  std::int32_t offsetSeconds = 0;
};

// `instant` expressed in `zone`: the same instant, shown in another zone.
inline ZonedTime In(const FixedZone& zone,
                    std::chrono::system_clock::time_point instant) {
  return {instant, zone.offsetSeconds};
}

// A date and time of day on the proleptic Gregorian calendar.
struct CivilTime {
  std::int64_t year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
};

// The civil time `seconds` after 1970-01-01 00:00:00 (in whatever zone the
// count is taken), and back.
// REQUIRES (SecondsFromCivil): a year within a billion years of 1970, so
// that the count fits in 64 bits.
CivilTime CivilFromSeconds(std::int64_t seconds);
std::int64_t SecondsFromCivil(const CivilTime& civil);

// The instant `seconds` after 1970-01-01 00:00:00 UTC; nothing when the
// system clock cannot hold it (it counts in nanoseconds: from 1677-09-21 to
// 2262-04-11 with libstdc++).
std::optional<std::chrono::system_clock::time_point> InstantFromSeconds(
    std::int64_t seconds);

// The instant that is the civil time `civil` in a zone `offsetSeconds` east
// of UTC; nothing when the system clock cannot hold it. Any year.
std::optional<std::chrono::system_clock::time_point> InstantFromCivil(
    const CivilTime& civil, std::int32_t offsetSeconds);

// Appends `time`, in its zone, written with `layout`.
void AppendTime(std::string& out, const ZonedTime& time,
                std::string_view layout);

// Reads `text` written with `layout` (every field but %z) as a civil time;
// nothing when it does not match the layout whole or names a day that its
// month does not have. %Y takes four to eighteen digits.
std::optional<CivilTime> ParseCivil(std::string_view text,
                                    std::string_view layout);

// The offset east of UTC of the machine's local zone at `instant`.
std::int32_t LocalOffsetAt(std::chrono::system_clock::time_point instant);

// The offset east of UTC of the machine's local zone at the local civil time
// `local`; for a time that a daylight-saving change skips or repeats, the
// offset the OS chooses; 0 when the OS cannot tell (a year it cannot hold).
std::int32_t LocalOffsetOfCivil(const CivilTime& local);

}  // namespace wirecore::platform::log
