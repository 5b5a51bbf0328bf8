/*
 * Runs LineLogger against an in-memory writer that records each write call, so the tests see both
 * the text and how it was split into calls. The fixture fixes the clock and uses UTC, which makes
 * the headers exact strings; separate tests cover local time and the process-wide logger, whose
 * clock is real. Several checks rely on the standard header being 20 characters long.
 */
#include "wirecore/platform/lines/lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "wirecore/platform/io/memory_writer.h"
#include "wirecore/platform/log/time.h"

namespace wirecore::platform::lines {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

// 2026-12-31 16:30:05.000042 UTC.
std::chrono::system_clock::time_point fixedNow() {
  // The 42 microseconds need four leading zeros in a six-digit field, so missing padding would
  // show.
  return sys_days{std::chrono::year{2026} / 12 / 31} + 16h + 30min + 5s + 42us;
}

class LineLoggerTest : public ::testing::Test {
 protected:
  // Must be declared before logger_, which copies this pointer while members are initialised in
  // order.
  std::shared_ptr<io::MemoryWriter> out_ = std::make_shared<io::MemoryWriter>();
  LineLogger logger_{out_, "", kStandardFlags | kUtc, &fixedNow};
};

TEST_F(LineLoggerTest, WritesTheHeaderThenTheMessageInOneCall) {
  logger_.Printf("peer {} gone", 7);
  EXPECT_THAT(out_->Calls(), ElementsAre("2026/12/31 16:30:05 peer 7 gone\n"));
  // Ten for the date, eight for the time and a space after each; the thread test and the standard
  // error test slice lines by this length.
  EXPECT_EQ(std::string_view("2026/12/31 16:30:05 ").size(), 20u);
}

TEST_F(LineLoggerTest, AddsALineFeedOnlyWhenMissing) {
  struct Case {
    const char* why;
    std::string message;
    std::string want;
  };
  const Case cases[] = {
      {"no line feed", "m", "2026/12/31 16:30:05 m\n"},
      {"one already", "m\n", "2026/12/31 16:30:05 m\n"},
      {"empty message", "", "2026/12/31 16:30:05 \n"},
      {"line feed inside only", "a\nb", "2026/12/31 16:30:05 a\nb\n"},
      {"two at the end stay two", "m\n\n", "2026/12/31 16:30:05 m\n\n"},
      {"text kept as it is", " \"\\\x1b\t ",
       "2026/12/31 16:30:05  \"\\\x1b\t \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // ElementsAre with one argument accepts exactly one call, so those of earlier cases have to go
    // first.
    out_->Clear();
    EXPECT_FALSE(logger_.Output(c.message));
    EXPECT_THAT(out_->Calls(), ElementsAre(c.want));
  }
}

TEST_F(LineLoggerTest, BuildsTheHeaderFromItsFlagsAndPrefix) {
  struct Case {
    std::uint32_t flags;
    const char* prefix;
    std::string want;
  };
  const Case cases[] = {
      {kUtc, "", "m\n"},
      {kDate | kUtc, "", "2026/12/31 m\n"},
      {kTime | kUtc, "", "16:30:05 m\n"},
      {kMicroseconds | kUtc, "", "16:30:05.000042 m\n"},
      {kStandardFlags | kMicroseconds | kUtc,
       "app: ", "app: 2026/12/31 16:30:05.000042 m\n"},
      {0, "", ""},  // an empty line still ends with a line feed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    out_->Clear();
    logger_.SetFlags(c.flags);
    logger_.SetPrefix(c.prefix);
    // The row with flags 0 covers the wholly empty line: its message is empty and a bare line feed
    // is expected, so its want is used only in the trace.
    logger_.Print(c.flags == 0 ? "" : "m");
    EXPECT_THAT(out_->Calls(), ElementsAre(c.flags == 0 ? "\n" : c.want));
  }
}

TEST_F(LineLoggerTest, ShowsTheLocalTimeWithoutTheUtcFlag) {
  LineLogger local(out_, "", kStandardFlags, &fixedNow);
  local.Print("m");
  std::string want;
  // The expected text takes its offset from the same instant, so the test holds in whatever time
  // zone the machine uses.
  log::AppendTime(want, {fixedNow(), log::LocalOffsetAt(fixedNow())},
                  "%Y/%m/%d %H:%M:%S m\n");
  EXPECT_THAT(out_->Calls(), ElementsAre(want));
}

TEST_F(LineLoggerTest, ReturnsTheErrorOfTheWrite) {
  const std::error_code full =
      std::make_error_code(std::errc::no_space_on_device);
  out_->FailWith(full);
  EXPECT_EQ(logger_.Output("m"), full);
}

TEST_F(LineLoggerTest, WritesToTheOutputSetLast) {
  auto later = std::make_shared<io::MemoryWriter>();
  logger_.Print("a");
  // Passes a copy of the pointer, so the test can still read what the new writer received.
  logger_.SetOutput(later);
  logger_.Print("b");
  EXPECT_EQ(out_->Calls().size(), 1u);
  EXPECT_THAT(later->Calls(), ElementsAre("2026/12/31 16:30:05 b\n"));
}

TEST_F(LineLoggerTest, KeepsEachLineWholeAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      const std::string message(50, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) logger_.Print(message);
    });
  }
  // All threads must finish before the calls are read, or the count of 800 could fall short.
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::string> calls = out_->Calls();
  ASSERT_EQ(calls.size(), static_cast<std::size_t>(kThreads * kLines));
  for (const std::string& call : calls) {
    // ASSERT, because the next line reads from position 20 and must not run on a shorter line. The
    // last 1 is the line feed.
    ASSERT_EQ(call.size(), 20u + 50u + 1u);
    // Each thread repeats its own letter, a to d, so a line mixing two threads would differ from
    // 50 copies of its first letter.
    EXPECT_EQ(call.substr(20, 50), std::string(50, call[20]));
  }
}

TEST(StandardLines, WriteToStandardErrorUntilTheOutputIsSet) {
  // Holds only while nothing earlier in the process has changed the shared logger; the fixture
  // tests use their own.
  EXPECT_EQ(Standard().Flags(), kStandardFlags);
  EXPECT_EQ(Standard().Prefix(), "");
  ::testing::internal::CaptureStderr();
  Printf("to {}", "stderr");
  const std::string written = ::testing::internal::GetCapturedStderr();
  // The header's 20 characters plus "to stderr" and its line feed.
  ASSERT_EQ(written.size(), 20u + 10u);
  // Starts at the space that ends the header, leaving out the date and time, which come from the
  // real clock.
  EXPECT_EQ(written.substr(19), " to stderr\n");
}

}  // namespace
}  // namespace wirecore::platform::lines
