/*
 * These tests run the whole logging set-up against a memory writer that stands in for the log
 * file, then log through the level helpers, the default logger and the plain line logger, and
 * compare what reached the file and standard error. Most pass fakeNow as the clock, so the
 * expected timestamps are exact. Set-up changes process-wide state: the loggers, the timestamp
 * source, the plain line output. The fixture therefore fixes the colour settings before each test
 * and afterwards detaches the loggers from the test's file. Inside a test, set-up has to come
 * before the first record.
 */
#include "wirecore/logging/setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "wirecore/logging/labels.h"
#include "wirecore/logging/log.h"
#include "wirecore/platform/io/memory_writer.h"
#include "wirecore/platform/lines/lines.h"
#include "wirecore/platform/log/settings.h"
#include "wirecore/platform/term/internal/detect.h"
#include "wirecore/platform/term/style.h"

namespace wirecore::logging {
namespace {

namespace plog = platform::log;
namespace term = platform::term;
using platform::io::MemoryWriter;
using std::chrono::sys_days;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// The clock of every record: set by each test.
std::chrono::system_clock::time_point fakeTime;
// A plain function reading a global, because NowInLogZone::Clock is a function pointer and cannot
// carry state. The time is read again for each record, so a test may move fakeTime after set-up.
std::chrono::system_clock::time_point fakeNow() { return fakeTime; }

// 2026-12-31 16:30:00 UTC, which is 2027-01-01 00:30:00 in the log zone.
const auto kNewYearsEve =
    sys_days{std::chrono::year{2026} / 12 / 31} + 16h + 30min;
// kNewYearsEve in the log zone: 16:30 plus 8 hours is 24:30, which is 00:30 on the next day.
const std::string kShown = "2027-01-01 00:30:00";

// For example, sgr(90) gives the escape character followed by "[90m".
std::string sgr(int code) { return "\x1b[" + std::to_string(code) + "m"; }
const std::string kReset = "\x1b[0m";

// True iff `line` is a plain line logger line: the 20-character header
// "yyyy/mm/dd hh:mm:ss " and then `message`.
bool isPlainLine(const std::string& line, const std::string& message) {
  // The length is compared first, so substr(20) and the indexing below stay inside the line.
  if (line.size() != 20 + message.size() || line.substr(20) != message)
    return false;
  for (std::size_t i = 0; i < 20; ++i) {
    const char c = line[i];
    // Positions 4 and 7 hold slashes, 10 and 19 spaces, 13 and 16 colons, and the rest digits.
    // Only the shape is checked, since set-up gives the fixed clock to the record timestamps and
    // not to the plain line logger.
    const bool ok = i == 4 || i == 7     ? c == '/'
                    : i == 10 || i == 19 ? c == ' '
                    : i == 13 || i == 16 ? c == ':'
                                         : c >= '0' && c <= '9';
    if (!ok) return false;
  }
  return true;
}

// Colour off for the styled parts, NO_COLOR unset for the console writer's
// own colours (both put back afterwards), and the records' clock fixed.
class SetupLoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    term::internal::SetProfileForTesting(term::ColorProfile::kNoColor);
    // The value is copied into a string before the variable is unset, because the pointer from
    // getenv may not survive a change to the environment.
    if (const char* value = std::getenv(term::kColorOffVariable))
      savedColorOff_ = value;
    term::internal::SetEnvironmentForTesting(term::kColorOffVariable, nullptr);
    fakeTime = kNewYearsEve;
    // Taken before the test runs set-up, which replaces the default logger's writer.
    savedDefault_ = plog::DefaultLogger();
  }
  void TearDown() override {
    term::internal::SetProfileForTesting(std::nullopt);
    // A variable that was not set before is unset again, not left as an empty text.
    term::internal::SetEnvironmentForTesting(
        term::kColorOffVariable,
        savedColorOff_ ? savedColorOff_->c_str() : nullptr);
    // Later tests of this process find no logger writing to this test's
    // file, which is gone with it.
    plog::SetDefaultLogger(savedDefault_);
    // The aliasing constructor with an empty owner gives a pointer that owns nothing, so the
    // standard error writer is not deleted when the line logger lets go of it.
    platform::lines::SetOutput(std::shared_ptr<platform::io::Writer>(
        std::shared_ptr<void>(), &platform::io::StandardError()));
    // Publishes three default-constructed loggers. The set published by the test is kept for the
    // rest of the process, but the level helpers no longer reach it, nor the destroyed file_
    // through it.
    PublishLoggers({});
  }

  void setup(bool consoleMode) {
    // A false result is the empty error value, meaning success. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_FALSE(internal::SetupLoggingWithClock(file_, consoleMode, &fakeNow));
  }

  // Runs `body` and returns what it wrote on standard error.
  static std::string standardErrorOf(const std::function<void()>& body) {
    ::testing::internal::CaptureStderr();
    body();
    return ::testing::internal::GetCapturedStderr();
  }

  // Builds the record in the order the logger writes it: level, time, message. The message is
  // inserted without escaping, so it must not contain characters that JSON would escape.
  std::string json(const char* level, const std::string& message) {
    return std::string(R"({"level":")") + level + R"(","time":")" + kShown +
           R"(","message":")" + message + "\"}\n";
  }

  // Set-up takes the log file by reference and does not own it, so it has to live until TearDown
  // has detached the loggers.
  MemoryWriter file_;
  std::optional<std::string> savedColorOff_;
  plog::Logger savedDefault_;
};

TEST_F(SetupLoggingTest, WithConsoleModeOffWritesEverythingIntoTheLogFile) {
  setup(false);
  const std::string standardError = standardErrorOf([] {
    LogInfo(TargetConsole).Msg("to console");
    LogWarn(TargetFile).Msg("to file");
    LogError(TargetBoth).Msg("to both");
    // Target 3 is neither 0 nor 1 and so picks the combined logger.
    LogDebug(3).Msg("to both again");
    plog::DefaultLogger().Info().Msg("default");
    platform::lines::Print("plain");
  });
  EXPECT_EQ(standardError, "");
  const std::vector<std::string> calls = file_.Calls();
  ASSERT_EQ(calls.size(), 6u);
  // Without console mode the console logger still writes its styled form, only into the log file.
  // Colour is off, so the line is just time, label and message.
  EXPECT_EQ(calls[0], kShown + " " + std::string(InfoLabel) + " to console\n");
  EXPECT_EQ(calls[1], json("warn", "to file"));
  // With console mode off the combined logger's writer is the file alone, so the record appears
  // once, as JSON, with no styled copy beside it.
  EXPECT_EQ(calls[2], json("error", "to both"));
  EXPECT_EQ(calls[3], json("debug", "to both again"));
  EXPECT_EQ(calls[4], json("info", "default"));
  EXPECT_TRUE(isPlainLine(calls[5], "plain\n")) << calls[5];
}

TEST_F(SetupLoggingTest, WithConsoleModeOnShowsStyledLinesOnStandardError) {
  setup(true);
  const std::string console =
      standardErrorOf([] { LogInfo(TargetConsole).Msg("to console"); });
  EXPECT_EQ(console, kShown + " " + std::string(InfoLabel) + " to console\n");
  // The console logger has no path to the file in this mode; only the combined logger writes to
  // both places.
  EXPECT_THAT(file_.Calls(), IsEmpty());

  const std::string file =
      standardErrorOf([] { LogWarn(TargetFile).Msg("to file"); });
  EXPECT_EQ(file, "");
  EXPECT_THAT(file_.Calls(), ElementsAre(json("warn", "to file")));
  file_.Clear();

  const std::string both =
      standardErrorOf([] { LogError(TargetBoth).Msg("to both"); });
  EXPECT_EQ(both, kShown + " " + std::string(ErrorLabel) + " to both\n");
  EXPECT_THAT(file_.Calls(), ElementsAre(json("error", "to both")));
  file_.Clear();

  // The default logger writes plain console lines into the file, the plain
  // line logger its own lines; neither reaches standard error.
  const std::string others = standardErrorOf([] {
    plog::DefaultLogger().Info().Msg("default");
    plog::DefaultLogger().Debug().Str("k", "a b").Send();
    platform::lines::Print("plain");
  });
  EXPECT_EQ(others, "");
  const std::vector<std::string> calls = file_.Calls();
  ASSERT_EQ(calls.size(), 3u);
  // The colour codes appear although the profile is set to no colour: this writer uses its own
  // formatting, which follows the NO_COLOR variable that SetUp has unset.
  EXPECT_EQ(calls[0], sgr(90) + kShown + kReset + " " + sgr(32) + "INF" +
                          kReset + " " + sgr(1) + "default" + kReset + "\n");
  // A record without a message goes straight from the level to its fields, and a value with a
  // space in it is quoted.
  EXPECT_EQ(calls[1], sgr(90) + kShown + kReset + " DBG " + sgr(36) +
                          "k=" + kReset + "\"a b\"\n");
  EXPECT_TRUE(isPlainLine(calls[2], "plain\n")) << calls[2];
}

TEST_F(SetupLoggingTest, StampsEveryRecordInTheLogZone) {
  struct Case {
    std::chrono::system_clock::time_point now;
    std::string want;
  };
  const sys_days june{std::chrono::year{2026} / 6 / 1};
  // Each input is in UTC and is shown 8 hours later. june - 8h is 16:00 on 31 May and becomes
  // midnight on 1 June; 28 February 2028 at 16:00 lands on the leap day; the last case lies before
  // the epoch, so its time count is negative.
  const Case cases[] = {
      {kNewYearsEve, "2027-01-01 00:30:00"},  // the next day, month and year
      {june, "2026-06-01 08:00:00"},          // the same day
      {june - 8h, "2026-06-01 00:00:00"},
      {june + 15h + 59min + 59s + 999ms,
       "2026-06-01 23:59:59"},  // no fraction, no rounding up
      {sys_days{std::chrono::year{2028} / 2 / 28} + 16h, "2028-02-29 00:00:00"},
      {sys_days{std::chrono::year{1969} / 12 / 31} + 16h,
       "1970-01-01 00:00:00"},
  };
  // One set-up serves all the cases, because the clock is asked anew for each record.
  setup(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    file_.Clear();
    fakeTime = c.now;
    LogInfo(TargetFile).Send();
    // The default logger must show the same time as the file logger, as both take it from the one
    // timestamp source.
    plog::DefaultLogger().Info().Send();
    EXPECT_THAT(file_.Calls(),
                ElementsAre(R"({"level":"info","time":")" + c.want + "\"}\n",
                            R"({"level":"info","time":")" + c.want + "\"}\n"));
    EXPECT_EQ(c.want.size(), 19u);
  }
}

TEST_F(SetupLoggingTest, InstallsTheLogZoneAndLayoutProcessWide) {
  // This goes through the public entry point, which uses the system clock. The time itself is
  // unknown here, so only the offset, the layout and the length of the record are checked.
  ASSERT_FALSE(SetupLogging(file_, false));
  EXPECT_EQ(plog::Now().offsetSeconds, 28800);
  EXPECT_EQ(plog::TimeFieldFormat(), LogTimeLayout);
  EXPECT_EQ(LogZone().name.size(), 3u);
  EXPECT_EQ(LogZone().offsetSeconds, 28800);
  LogInfo(TargetFile).Send();
  // The expected length is the record with an empty time, plus 19 characters of timestamp and 1
  // newline.
  const std::string record = file_.Contents();
  // {"level":"info","time":"yyyy-mm-dd hh:mm:ss"}
  ASSERT_EQ(record.size(),
            std::string_view(R"({"level":"info","time":""})").size() + 19 + 1);
}

TEST_F(SetupLoggingTest, ShowsOnTheConsoleTheTimestampTheFileRecordCarries) {
  setup(true);
  // Moves 00:30:00 on to 03:34:05 after set-up, so a time captured during set-up would show up as
  // a mismatch.
  fakeTime += 3h + 4min + 5s;
  const std::string console =
      standardErrorOf([] { LogInfo(TargetBoth).Msg("m"); });
  ASSERT_EQ(file_.Calls().size(), 1u);
  const std::string record = file_.Calls()[0];
  const std::size_t at = record.find(R"("time":")");
  ASSERT_NE(at, std::string::npos);
  // The searched text "time":" is 8 characters long with its quotes, so the 19-character timestamp
  // starts at at + 8.
  EXPECT_EQ(console.substr(0, 19), record.substr(at + 8, 19));
  EXPECT_EQ(console.substr(0, 19), "2027-01-01 03:34:05");
}

TEST_F(SetupLoggingTest,
       StyledLinesInTheFileCarryColourWhenStandardOutputHasIt) {
  // Replaces the no-colour profile from SetUp. The styles follow standard output's capability even
  // though these lines go into the log file.
  term::internal::SetProfileForTesting(term::ColorProfile::kAnsi256);
  setup(false);
  LogWarn(TargetConsole).Msg("careful");
  LogDebug(TargetConsole).Send();
  EXPECT_THAT(
      file_.Calls(),
      ElementsAre("\x1b[38;5;102m" + kShown + kReset + " \x1b[38;5;214m!" +
                      kReset + " careful\n",
                  "\x1b[38;5;102m" + kShown + kReset + " \x1b[38;5;102m" +
                      std::string(OtherLevelLabel) + kReset + "\n"));
}

TEST_F(SetupLoggingTest, StyledLinesShowTheMessageRawAndTheFieldsSorted) {
  // Turns off the console writer's own colours too, so the field names come out without escape
  // codes.
  term::internal::SetEnvironmentForTesting(term::kColorOffVariable, "1");
  setup(false);
  LogError(TargetConsole).Msg("two\nlines");
  LogInfo(TargetConsole).Msg("");
  // The fields are added as b, a, n and the error. The line shows the error first and then the
  // others by name, and quotes only the values that contain spaces.
  LogInfo(TargetConsole)
      .Str("b", "plain")
      .Str("a", "with space")
      .Int("n", -12)
      .Err(std::make_error_code(std::errc::timed_out))
      .Msg("m");
  // The wording of this message depends on the standard library, so it is taken from there and not
  // written out.
  const std::string error =
      std::make_error_code(std::errc::timed_out).message();
  const std::string label = std::string(InfoLabel);
  EXPECT_THAT(
      file_.Calls(),
      ElementsAre(kShown + " " + std::string(ErrorLabel) + " two\nlines\n",
                  kShown + " " + label + "\n",
                  kShown + " " + label + " m error=\"" + error +
                      "\" a=\"with space\" b=plain n=-12\n"));
}

TEST_F(SetupLoggingTest, RefusedPlainLinesNeverHappen) {
  // In console mode the default logger's writer takes JSON records only; the
  // plain line logger writes straight into the file, so none of its lines is
  // refused and lost.
  setup(true);
  platform::lines::Print("first");
  // Neither call passes a newline, yet each line ends in one: the line logger adds it.
  platform::lines::Printf("second {}", 2);
  const std::vector<std::string> calls = file_.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(isPlainLine(calls[0], "first\n")) << calls[0];
  EXPECT_TRUE(isPlainLine(calls[1], "second 2\n")) << calls[1];
}

TEST_F(SetupLoggingTest, ARepeatedSetUpReroutesEveryLogger) {
  MemoryWriter first;
  // Console mode comes first, so the second set-up has to undo both the standard error output and
  // the default logger's console writer.
  ASSERT_FALSE(internal::SetupLoggingWithClock(first, true, &fakeNow));
  ASSERT_FALSE(internal::SetupLoggingWithClock(file_, false, &fakeNow));
  const std::string standardError = standardErrorOf([] {
    LogInfo(TargetConsole).Msg("c");
    LogInfo(TargetBoth).Msg("b");
    plog::DefaultLogger().Info().Msg("d");
  });
  EXPECT_EQ(standardError, "");
  // Nothing may still reach the first file, not even through the default logger, whose writer was
  // replaced and not added to.
  EXPECT_THAT(first.Calls(), IsEmpty());
  EXPECT_THAT(file_.Calls(),
              ElementsAre(kShown + " " + std::string(InfoLabel) + " c\n",
                          json("info", "b"), json("info", "d")));

  // And back: the default logger still stamps each record once.
  file_.Clear();
  // Set-up changes only the default logger's writer and keeps its hooks. If each run added a
  // timestamp hook, the record below would carry more than one time field.
  ASSERT_FALSE(internal::SetupLoggingWithClock(file_, true, &fakeNow));
  ASSERT_FALSE(internal::SetupLoggingWithClock(file_, false, &fakeNow));
  plog::DefaultLogger().Info().Msg("d");
  EXPECT_THAT(file_.Calls(), ElementsAre(json("info", "d")));
}

}  // namespace
}  // namespace wirecore::logging
