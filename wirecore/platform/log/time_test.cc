#include "wirecore/platform/log/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace wirecore::platform::log {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

std::string shown(std::chrono::system_clock::time_point t, std::int32_t offset,
                  std::string_view layout = "%Y-%m-%d %H:%M:%S") {
  std::string out;
  AppendTime(out, ZonedTime{t, offset}, layout);
  return out;
}

TEST(Time, ShowsAnInstantInAFixedZone) {
  // 28800 seconds are 8 hours, so 16:30 UTC on 31 December shows as 00:30 on 1 January. In the
  // case before 1970 the shifted count is -1, which must round down to the previous day rather
  // than towards zero.
  const FixedZone zone{"+08", 28800};
  const auto newYearsEve = sys_days{std::chrono::year{2026} / 12 / 31};
  struct Case {
    const char* why;
    std::chrono::system_clock::time_point utc;
    std::string want;
  };
  const Case cases[] = {
      {"crosses into the next year", newYearsEve + 16h + 30min,
       "2027-01-01 00:30:00"},
      {"midnight UTC is eight in the morning", newYearsEve,
       "2026-12-31 08:00:00"},
      {"a fraction of a second is dropped", newYearsEve + 999ms,
       "2026-12-31 08:00:00"},
      {"leap day",
       sys_days{std::chrono::year{2024} / 2 / 29} + 15h + 59min + 59s,
       "2024-02-29 23:59:59"},
      {"before 1970",
       sys_days{std::chrono::year{1969} / 12 / 31} + 15h + 59min + 59s,
       "1969-12-31 23:59:59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(shown(In(zone, c.utc).instant, In(zone, c.utc).offsetSeconds),
              c.want);
    EXPECT_EQ(c.want.size(), 19u);
  }
}

TEST(Time, WritesOffsetsAndLiterals) {
  const auto t = sys_days{std::chrono::year{2026} / 1 / 2} + 3h + 4min + 5s;
  EXPECT_EQ(shown(t, 0, "%Y-%m-%dT%H:%M:%S%z"), "2026-01-02T03:04:05+00:00");
  // 03:04 less 5:30 is 21:34 on the day before. %q names no field, so both its bytes come out
  // unchanged.
  EXPECT_EQ(shown(t, -(5 * 3600 + 30 * 60), "%H:%M %z 100%% %q"),
            "21:34 -05:30 100% %q");
}

TEST(Time, ParsesWhatItWrites) {
  const auto civil = ParseCivil("2027-01-01 00:30:00", "%Y-%m-%d %H:%M:%S");
  ASSERT_TRUE(civil.has_value());
  EXPECT_EQ(civil->year, 2027);
  EXPECT_EQ(civil->minute, 30);
  // Midnight on 2027-01-01 is 1798761600 when read as UTC; the 30 minutes add 1800.
  EXPECT_EQ(SecondsFromCivil(*civil), 1798763400);
  // In turn: text too short, text left over, a day and a month that do not exist, hour 24, a
  // two-digit year, and no text.
  for (const char* bad : {"2027-01-01 00:30", "2027-01-01 00:30:00Z",
                          "2027-02-30 00:00:00", "2027-13-01 00:00:00",
                          "2027-01-01 24:00:00", "27-01-01 00:00:00", ""}) {
    EXPECT_FALSE(ParseCivil(bad, "%Y-%m-%d %H:%M:%S").has_value()) << bad;
  }
}

TEST(Time, ReadsLongYearsAndTheEndsOfMonthsWithoutOverflow) {
  struct Case {
    const char* text;
    bool parses;
  };
  const Case cases[] = {
      {"8389-12-29 10:00:00", true},
      {"99999-02-29 00:00:00", false},  // not a leap year
      {"2000-02-29 00:00:00", true},    // divisible by 400
      {"1900-02-29 00:00:00", false},   // by 100 only
      {"2027-04-31 00:00:00", false},
      {"2027-12-31 23:59:59", true},
      // 18 digits: the longest year read, far beyond any count of seconds.
      {"999999999999999996-02-29 00:00:00", true},
      {"999999999999999999-12-31 23:59:59", true},
      // A 19th digit is refused before it could overflow.
      {"9999999999999999999-01-01 00:00:00", false},
      {"99999999999999999999999-01-01 00:00:00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseCivil(c.text, "%Y-%m-%d %H:%M:%S").has_value(), c.parses);
  }
  const auto longYear =
      ParseCivil("999999999999999999-12-31 23:59:59", "%Y-%m-%d %H:%M:%S");
  ASSERT_TRUE(longYear.has_value());
  EXPECT_EQ(longYear->year, 999999999999999999);
}

TEST(Time, TellsWhichInstantsTheClockHolds) {
  using std::chrono::system_clock;
  const std::int64_t last =
      std::chrono::floor<std::chrono::seconds>(
          system_clock::time_point::max().time_since_epoch())
          .count();
  EXPECT_TRUE(InstantFromSeconds(0).has_value());
  EXPECT_TRUE(InstantFromSeconds(last).has_value());
  EXPECT_TRUE(InstantFromSeconds(-last).has_value());
  EXPECT_FALSE(InstantFromSeconds(last + 1).has_value());
  EXPECT_FALSE(InstantFromSeconds(-last - 1).has_value());
  EXPECT_FALSE(InstantFromSeconds(INT64_MAX).has_value());
  EXPECT_FALSE(InstantFromSeconds(INT64_MIN).has_value());

  const CivilTime lastCivil = CivilFromSeconds(last);
  struct Case {
    const char* why;
    CivilTime civil;
    std::int32_t offset;
    bool held;
  };
  CivilTime afterLast = lastCivil;
  ++afterLast.second;  // the last second of the clock is not :59
  const Case cases[] = {
      {"the last second", lastCivil, 0, true},
      {"one second on", afterLast, 0, false},
      {"the last second, shown a second east", afterLast, 1, true},
      {"the year 8389", {8389, 12, 29, 10, 0, 0}, 28800, false},
      {"the year 1600", {1600, 1, 1, 0, 0, 0}, 0, false},
      {"an 18-digit year", {999999999999999999, 12, 31, 23, 59, 59}, 0, false},
      {"an 18-digit year before Christ",
       {-999999999999999999, 1, 1, 0, 0, 0},
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto instant = InstantFromCivil(c.civil, c.offset);
    ASSERT_EQ(instant.has_value(), c.held);
    if (instant) {
      EXPECT_EQ(
          std::chrono::floor<std::chrono::seconds>(instant->time_since_epoch())
              .count(),
          SecondsFromCivil(c.civil) - c.offset);
    }
  }
}

TEST(Time, CivilRoundTrips) {
  // Besides zero and a negative count, these are 2000-02-29, the last second of 2099 and the first
  // of year 1.
  for (std::int64_t s :
       {0LL, -1LL, 951782400LL, 4102444799LL, -62135596800LL}) {
    EXPECT_EQ(SecondsFromCivil(CivilFromSeconds(s)), s) << s;
  }
}

}  // namespace
}  // namespace wirecore::platform::log
