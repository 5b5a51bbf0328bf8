// The plain console line in a local zone with daylight-saving changes. The
// zone comes from TZ, which only a POSIX C library reads in this form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "wirecore/platform/io/memory_writer.h"
#include "wirecore/platform/log/console_writer.h"
#include "wirecore/platform/log/settings.h"
#include "wirecore/platform/term/internal/detect.h"
#include "wirecore/platform/term/style.h"

namespace wirecore::platform::log {
namespace {

// Sets TZ (and clears NO_COLOR) for the test, and puts both back.
class LocalZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_[0] = get("TZ");
    saved_[1] = get(term::kColorOffVariable);
    term::internal::SetEnvironmentForTesting(term::kColorOffVariable, nullptr);
    SetTimeFieldFormat("%Y-%m-%d %H:%M:%S");
  }
  void TearDown() override {
    term::internal::SetEnvironmentForTesting(
        "TZ", saved_[0] ? saved_[0]->c_str() : nullptr);
    term::internal::SetEnvironmentForTesting(
        term::kColorOffVariable, saved_[1] ? saved_[1]->c_str() : nullptr);
    tzset();
  }

  static void useZone(const char* tz) {
    term::internal::SetEnvironmentForTesting("TZ", tz);
    tzset();
  }

  static std::optional<std::string> get(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }

  std::optional<std::string> saved_[2];
};

TEST_F(LocalZoneTest, PlainConsoleLineGivesBackTheRecordsTimeAndLevel) {
  // US Eastern: clocks go from 02:00 to 03:00 on 2026-03-08 and from 02:00
  // back to 01:00 on 2026-11-01.
  useZone("EST5EDT,M3.2.0,M11.1.0");
  const std::string grey = "\x1b[90m";
  const std::string reset = "\x1b[0m";
  struct Case {
    const char* why;
    const char* record;
    std::string want;  // without the line feed
  };
  const Case cases[] = {
      {"a time the zone skips", R"({"time":"2026-03-08 02:30:00"})",
       grey + "2026-03-08 02:30:00" + reset + " ???"},
      {"the first second it skips", R"({"time":"2026-03-08 02:00:00"})",
       grey + "2026-03-08 02:00:00" + reset + " ???"},
      {"the last second it skips", R"({"time":"2026-03-08 02:59:59"})",
       grey + "2026-03-08 02:59:59" + reset + " ???"},
      {"the second before the change", R"({"time":"2026-03-08 01:59:59"})",
       grey + "2026-03-08 01:59:59" + reset + " ???"},
      {"the second after it", R"({"time":"2026-03-08 03:00:00"})",
       grey + "2026-03-08 03:00:00" + reset + " ???"},
      {"a time the zone repeats", R"({"time":"2026-11-01 01:30:00"})",
       grey + "2026-11-01 01:30:00" + reset + " ???"},
      {"summer", R"({"time":"2026-07-01 12:00:00"})",
       grey + "2026-07-01 12:00:00" + reset + " ???"},
      {"a null level is a value, not an absent level",
       R"({"level":null,"time":"2026-03-08 02:30:00"})",
       grey + "2026-03-08 02:30:00" + reset + " NUL"},
      {"as is a null level without a time", R"({"level":null})", "NUL"},
  };
  ConsoleWriterOptions plain;  // the plain console line's writer
  plain.timeFormat = "%Y-%m-%d %H:%M:%S";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    io::MemoryWriter out;
    ConsoleWriter writer(out, plain);
    EXPECT_FALSE(writer.Write(c.record).error);
    EXPECT_EQ(out.Calls(), std::vector<std::string>{c.want + "\n"});
  }
}

}  // namespace
}  // namespace wirecore::platform::log
