/*
 * Checks the time functions against fixed dates and counts, so the results do not depend on the
 * machine's zone. Formatting runs from In through AppendTime, parsing through ParseCivil to
 * SecondsFromCivil, and a last test sends counts through both civil conversions. The two
 * local-offset functions are not exercised here.
 */
#include "wirecore/platform/log/time.h"

#include <gtest/gtest.h>

#include <chrono>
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
