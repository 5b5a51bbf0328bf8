/*
 * Drives Logger and LogEvent end to end through an in-memory writer and compares the records byte
 * for byte, line feed included. The fixture pins the level, time layout, clock and write-error
 * handler, because these are process-wide and would otherwise carry over from one test to the
 * next. The clock stands at 16:30 UTC on the last day of 2026, shown eight hours east, so expected
 * records read 2027-01-01 00:30:00: a record that ignored the offset would differ in year, day and
 * hour. Level names are checked separately, without the fixture.
 */
#include "wirecore/platform/log/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wirecore/platform/io/memory_writer.h"
#include "wirecore/platform/log/settings.h"

namespace wirecore::platform::log {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

// 2026-12-31 16:30:00 UTC.
const auto kInstant = sys_days{std::chrono::year{2026} / 12 / 31} + 16h + 30min;

// A logger like the program's: a memory writer, the timestamp hook, and a
// fixed clock shown in a zone eight hours east of UTC.
class LoggerTest : public ::testing::Test {
 protected:
  // Runs after logger_ is built, which is early enough: the timestamp hook asks for the clock and
  // the layout when an event completes, not when the hook is attached.
  void SetUp() override {
    SetGlobalLevel(Level::kTrace);
    SetTimeFieldFormat("%Y-%m-%d %H:%M:%S");
    SetTimestampSource([] { return ZonedTime{kInstant, 28800}; });
    SetWriteErrorHandler(nullptr);
  }
  // DisabledLevelsNeitherFormatNorWrite raises the process-wide minimum, which would otherwise
  // outlast that test.
  void TearDown() override { SetGlobalLevel(Level::kTrace); }

  // Shared with the logger's writer, so a test can read what was logged or make writes fail. It
  // must be declared before logger_, whose initializer uses it.
  std::shared_ptr<io::MemoryWriter> out_ = std::make_shared<io::MemoryWriter>();
  Logger logger_ = Logger(WrapWriter(out_)).WithHook(TimestampHook);
};

// Counts how often it is turned into text.
struct Counted {
  // A pointer to the test's own counter, because the formatter receives the value as const and
  // could not change a count held inside it.
  int* formats;
};

}  // namespace
}  // namespace wirecore::platform::log

// A specialization must stand in a namespace that encloses fmt, so the test namespaces close above
// and reopen below. It also has to come before the first Msgf that takes a Counted. Deriving from
// the int formatter supplies the parsing of the format spec.
template <>
struct fmt::formatter<wirecore::platform::log::Counted> : fmt::formatter<int> {
  auto format(const wirecore::platform::log::Counted& c,
              fmt::format_context& ctx) const {
    ++*c.formats;
    return fmt::formatter<int>::format(42, ctx);
  }
};

namespace wirecore::platform::log {
namespace {

// ElementsAre on Calls() checks the number of writes as well as their text: one record, one call.
TEST_F(LoggerTest, WritesTheRecordToTheByte) {
  logger_.Error().Msgf("lost {} of {}", 3, "peers");
  EXPECT_THAT(
      out_->Calls(),
      ::testing::ElementsAre(
          R"({"level":"error","time":"2027-01-01 00:30:00","message":"lost 3 of peers"})"
          "\n"));
}

// Msg with an empty string and Send must give the same shape, with no message member at all rather
// than an empty one. The hook still runs, so the time is there.
TEST_F(LoggerTest, LeavesTheMessageOutWhenEmpty) {
  logger_.Info().Msg("");
  logger_.Warn().Send();
  EXPECT_THAT(
      out_->Calls(),
      ::testing::ElementsAre(R"({"level":"info","time":"2027-01-01 00:30:00"})"
                             "\n",
                             R"({"level":"warn","time":"2027-01-01 00:30:00"})"
                             "\n"));
}

// The caller's own "time" comes before the hook's, since hooks run only at completion, and neither
// replaces the other. The Uint value is the largest 64-bit one, which a signed path would print as
// -1. An empty list still writes its key, with [].
TEST_F(LoggerTest, WritesMembersInCallOrderAndKeepsDuplicates) {
  const std::vector<std::string> names = {"a", "b\"c"};
  logger_.Info()
      .Str("b", "x")
      .Int("a", -7)
      .Err(std::make_error_code(std::errc::timed_out))
      .Uint("u", std::numeric_limits<std::uint64_t>::max())
      .Bool("ok", false)
      .Strs("names", names)
      .Strs("none", {})
      .Str("time", "mine")
      .Msg("m");
  EXPECT_EQ(
      out_->Contents(),
      R"({"level":"info","b":"x","a":-7,"error":")" +
          std::make_error_code(std::errc::timed_out).message() +
          R"(","u":18446744073709551615,"ok":false,"names":["a","b\"c"],"none":[],)"
          R"("time":"mine","time":"2027-01-01 00:30:00","message":"m"})"
          "\n");
}

TEST_F(LoggerTest, AddsNothingForAnAbsentError) {
  logger_.Info().Err(std::error_code()).Msg("m");
  EXPECT_EQ(out_->Contents(),
            R"({"level":"info","time":"2027-01-01 00:30:00","message":"m"})"
            "\n");
}

TEST_F(LoggerTest, EscapesTheMessageOnOneLine) {
  logger_.Info().Msg("q\" b\\ t\t n\n \x01 \x7f \x1b \xc3\xa9 \xff \xe2\x82");
  EXPECT_EQ(out_->Contents(),
            R"({"level":"info","time":"2027-01-01 00:30:00","message":)"
            R"("q\" b\\ t\t n\n \u0001 \u007f \u001b )"
            "\xc3\xa9"
            R"( \ufffd \ufffd\ufffd"})"
            "\n");
}

// Infinity has no JSON form, so its member carries the coder's error as a string and the rest of
// the record stays intact. The map comes out in key order because std::map iterates that way.
TEST_F(LoggerTest, EncodesOtherValuesThroughTheJsonCoder) {
  logger_.Info()
      .Any("map", std::map<std::string, int>{{"b", 2}, {"a", 1}})
      .Any("html", std::string("<a&b>"))
      .Any("bad", std::numeric_limits<double>::infinity())
      .Send();
  EXPECT_EQ(
      out_->Contents(),
      R"({"level":"info","map":{"a":1,"b":2},"html":"<a&b>",)"
      R"("bad":"json: encode err: number is not finite","time":"2027-01-01 00:30:00"})"
      "\n");
}

// Counted shows whether an argument was turned into text, which the output alone could not prove
// for a record that is never written.
TEST_F(LoggerTest, DisabledLevelsNeitherFormatNorWrite) {
  int formats = 0;
  SetGlobalLevel(Level::kWarn);
  LogEvent info = logger_.Info();
  EXPECT_FALSE(info.Enabled());
  info.Str("k", "v").Msgf("{}", Counted{&formats});
  logger_.Debug().Msgf("{}", Counted{&formats});
  EXPECT_EQ(formats, 0);
  EXPECT_TRUE(out_->Calls().empty());

  // The minimum is inclusive: a warn event passes a minimum of warn.
  logger_.Warn().Msgf("{}", Counted{&formats});
  EXPECT_EQ(formats, 1);
  EXPECT_EQ(out_->Calls().size(), 1u);
}

// WithLevel returns a changed copy, so logger_ itself must still accept trace at the end.
TEST_F(LoggerTest, OwnMinimumAndMissingWriterDisable) {
  EXPECT_FALSE(logger_.WithLevel(Level::kError).Warn().Enabled());
  EXPECT_TRUE(logger_.WithLevel(Level::kError).Error().Enabled());
  EXPECT_FALSE(Logger().Error().Enabled());
  EXPECT_TRUE(logger_.Trace().Enabled());
}

// Uses a logger without hooks, so only the level shapes the record. kNoLevel leaves the level
// member out, kDisabled writes nothing, an unnamed level above the minimum is written as its
// number, and -100 falls below the trace minimum.
TEST_F(LoggerTest, SpecialLevelsShapeTheRecord) {
  Logger plain(WrapWriter(out_));
  plain.Log(Level::kNoLevel).Msg("a");
  plain.Log(Level::kDisabled).Msg("b");
  plain.Log(static_cast<Level>(100)).Msg("c");
  plain.Log(static_cast<Level>(-100)).Msg("below trace");
  plain.Log(Level::kFatal).Send();
  EXPECT_THAT(out_->Calls(),
              ::testing::ElementsAre(R"({"message":"a"})"
                                     "\n",
                                     R"({"level":"100","message":"c"})"
                                     "\n",
                                     R"({"level":"fatal"})"
                                     "\n"));
}

// The 5000-byte member makes each record long, so that writing it in pieces would show up as more
// than three calls.
TEST_F(LoggerTest, EachCompletionIsOneWriteCall) {
  for (int i = 0; i < 3; ++i)
    logger_.Info().Str("long", std::string(5000, 'x')).Msgf("{}", i);
  ASSERT_EQ(out_->Calls().size(), 3u);
  for (const std::string& call : out_->Calls()) EXPECT_EQ(call.back(), '\n');
}

TEST_F(LoggerTest, ReportsAFailedWriteOnStandardError) {
  out_->FailWith(std::make_error_code(std::errc::no_space_on_device));
  ::testing::internal::CaptureStderr();
  logger_.Info().Msg("lost");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "log: failed to write the event: " +
                std::make_error_code(std::errc::no_space_on_device).message() +
                "\n");
}

TEST_F(LoggerTest, HandsAFailedWriteToTheInstalledHandler) {
  // Static because the handler is a plain function pointer: its lambda cannot capture, but it can
  // name a static. The clear below drops what an earlier run in the same process left.
  static std::vector<std::error_code> seen;
  seen.clear();
  SetWriteErrorHandler([](const std::error_code& e) { seen.push_back(e); });
  out_->FailWith(io::ErrShortWrite, 1);
  ::testing::internal::CaptureStderr();
  logger_.Info().Msg("lost");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_THAT(seen, ::testing::ElementsAre(std::error_code(io::ErrShortWrite)));
  SetWriteErrorHandler(nullptr);
}

// The replacement stays installed after this test. It shares ownership of the memory writer, so
// that writer outlives the fixture. The time member in the output shows that WithWriter carried
// the hook over.
TEST_F(LoggerTest, DefaultLoggerIsReplacedByACopyWithAnotherWriter) {
  const Logger& initial = DefaultLogger();
  EXPECT_EQ(initial.HookCount(), 1u);
  EXPECT_EQ(initial.MinLevel(), Level::kTrace);
  SetDefaultLogger(initial.WithWriter(WrapWriter(out_)));
  DefaultLogger().Warn().Msg("w");
  EXPECT_EQ(out_->Contents(),
            R"({"level":"warn","time":"2027-01-01 00:30:00","message":"w"})"
            "\n");
}

// A hook that adds a member naming itself, so a record shows which hooks
// ran, in which order.
template <int N>
void markingHook(LogEvent& event, Level) {
  // N is a template argument because a Hook is a bare function pointer with no room for state;
  // each N makes a distinct function.
  event.Int("hook", N);
}

TEST_F(LoggerTest, RunsItsHooksInOrderAndRefusesOneTooMany) {
  // The chain below and the expected death message both spell out four hooks, so a change of the
  // limit stops the build here.
  static_assert(Logger::kMaxHooks == 4);
  const Logger full = Logger(WrapWriter(out_))
                          .WithHook(markingHook<1>)
                          .WithHook(markingHook<2>)
                          .WithHook(markingHook<3>)
                          .WithHook(markingHook<4>);
  EXPECT_EQ(full.HookCount(), Logger::kMaxHooks);
  full.Info().Msg("m");
  EXPECT_EQ(
      out_->Contents(),
      R"({"level":"info","hook":1,"hook":2,"hook":3,"hook":4,"message":"m"})"
      "\n");
  // A fifth would land past the hooks' storage: the process stops instead,
  // saying why.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The cast discards the result explicitly, since WithHook is marked nodiscard.
  EXPECT_DEATH(static_cast<void>(full.WithHook(markingHook<5>)),
               "WithHook: a logger holds at most 4 hooks");
}

// Covers each named level, the empty text of 6, and numbers outside the names, which come out as
// decimal digits with their sign.
TEST(LevelText, NamesEveryLevel) {
  const std::pair<int, std::string_view> cases[] = {
      {-1, "trace"},   {0, "debug"}, {1, "info"},    {2, "warn"},
      {3, "error"},    {4, "fatal"}, {5, "panic"},   {6, ""},
      {7, "disabled"}, {8, "8"},     {-128, "-128"}, {127, "127"}};
  for (const auto& [number, text] : cases) {
    EXPECT_EQ(LevelText(static_cast<Level>(number)), text) << number;
  }
}

}  // namespace
}  // namespace wirecore::platform::log
