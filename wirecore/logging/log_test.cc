/*
 * These tests check which logger a level helper picks, what it writes and what happens when the
 * published set is replaced. The fixture publishes a fresh LoggerSet before each test, with a
 * separate memory writer behind each logger, so the writer that received a record tells the route
 * it took. The set and the global level are process-wide, so the fixture sets both up again for
 * each test.
 */
#include "wirecore/logging/log.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "wirecore/platform/io/memory_writer.h"
#include "wirecore/platform/log/settings.h"

namespace wirecore::logging {
namespace {

namespace plog = platform::log;
using platform::io::MemoryWriter;

// Publishes a set whose three loggers each write to a memory writer of its
// own, so a test can tell which logger a record went through.
class LevelHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    plog::SetGlobalLevel(plog::Level::kTrace);
    // The initialiser is positional and follows the member order of LoggerSet: file, console,
    // combined. Reordering those members without changing this line would swap the routes.
    PublishLoggers({Logger(plog::WrapWriter(file_)),
                    Logger(plog::WrapWriter(console_)),
                    Logger(plog::WrapWriter(combined_))});
  }
  // ARaisedGlobalMinimumEmptiesTheLowerHelpers raises the level, which would otherwise stay raised
  // for other tests in the process.
  void TearDown() override { plog::SetGlobalLevel(plog::Level::kTrace); }

  // Which logger took the record: "file", "console", "combined" or "".
  std::string routed() {
    // The names are joined, so a record that reached two loggers gives "fileconsole" and fails the
    // comparison. The writers are emptied as well, which makes each call report only what came
    // since the last one.
    std::string where;
    if (!file_->Calls().empty()) where += "file";
    if (!console_->Calls().empty()) where += "console";
    if (!combined_->Calls().empty()) where += "combined";
    file_->Clear();
    console_->Clear();
    combined_->Clear();
    return where;
  }

  std::shared_ptr<MemoryWriter> file_ = std::make_shared<MemoryWriter>();
  std::shared_ptr<MemoryWriter> console_ = std::make_shared<MemoryWriter>();
  std::shared_ptr<MemoryWriter> combined_ = std::make_shared<MemoryWriter>();
};

TEST_F(LevelHelpers, RouteByTheWholeTargetWord) {
  const std::pair<LogTarget, const char*> cases[] = {
      {TargetConsole, "console"},
      {TargetFile, "file"},
      {TargetBoth, "combined"},
      {3, "combined"},
      {-1, "combined"},
      {std::numeric_limits<LogTarget>::max(), "combined"},
      {std::numeric_limits<LogTarget>::min(), "combined"},
      {LogTarget{1} << 32, "combined"},  // a low half of 0 is not target 0
  };
  for (const auto& [target, want] : cases) {
    SCOPED_TRACE(target);
    // Msg completes the event and writes the record; without it routed() would return an empty
    // string.
    LogInfo(target).Msg("m");
    EXPECT_EQ(routed(), want);
  }
}

TEST_F(LevelHelpers, EachHelperWritesItsLevelOnEveryLogger) {
  for (LogTarget target : {TargetConsole, TargetFile, TargetBoth}) {
    SCOPED_TRACE(target);
    LogDebug(target).Send();
    LogInfo(target).Send();
    LogWarn(target).Send();
    LogError(target).Send();
    const auto* set = CurrentLoggers();
    ASSERT_NE(set, nullptr);
    MemoryWriter& out = target == TargetConsole ? *console_
                        : target == TargetFile  ? *file_
                                                : *combined_;
    // The loggers of this fixture have no timestamp hook, so a record sent without a message holds
    // its level alone.
    EXPECT_EQ(out.Contents(),
              "{\"level\":\"debug\"}\n{\"level\":\"info\"}\n{\"level\":"
              "\"warn\"}\n{\"level\":\"error\"}\n");
    // Called only to empty the writers before the next target.
    routed();
  }
}

TEST_F(LevelHelpers, ARaisedGlobalMinimumEmptiesTheLowerHelpers) {
  // The minimum itself still passes: warn and error stay enabled, debug and info do not.
  plog::SetGlobalLevel(plog::Level::kWarn);
  EXPECT_FALSE(LogDebug(TargetFile).Enabled());
  EXPECT_FALSE(LogInfo(TargetFile).Enabled());
  EXPECT_TRUE(LogWarn(TargetFile).Enabled());
  EXPECT_TRUE(LogError(TargetFile).Enabled());
}

TEST_F(LevelHelpers, UseTheSetPublishedLast) {
  auto later = std::make_shared<MemoryWriter>();
  const LoggerSet* before = CurrentLoggers();
  // The first position is FileLogger. The other two are default-constructed loggers, whose events
  // are disabled, as the last check shows.
  PublishLoggers({Logger(plog::WrapWriter(later)), Logger(), Logger()});
  EXPECT_NE(CurrentLoggers(), before);
  LogInfo(TargetFile).Msg("m");
  EXPECT_EQ(later->Calls().size(), 1u);
  EXPECT_EQ(routed(), "");
  EXPECT_FALSE(LogInfo(TargetConsole).Enabled());
}

TEST_F(LevelHelpers, AnEventStartedBeforeAReplacementUsesItsOwnSet) {
  // The event is bound to the old set's file logger here. PublishLoggers keeps a replaced set
  // alive, so completing the event after the swap still reaches file_.
  LogEvent open = LogInfo(TargetFile);
  PublishLoggers({Logger(), Logger(), Logger()});
  open.Msg("still here");
  EXPECT_EQ(file_->Contents(),
            "{\"level\":\"info\",\"message\":\"still here\"}\n");
}

}  // namespace
}  // namespace wirecore::logging

namespace wirecore::logging {
namespace {

TEST_F(LevelHelpers, ManyThreadsLogAtOnce) {
  constexpr int kThreads = 6;
  constexpr int kRecords = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes t while the threads run.
    threads.emplace_back([t] {
      for (int i = 0; i < kRecords; ++i) {
        // i % 3 goes through the targets 0, 1 and 2, so each thread sends 100 records to each
        // logger.
        LogInfo(i % 3).Int("thread", t).Msgf("record {}", i);
      }
    });
  }
  // All threads have to finish before the writers are read, or the count could miss records.
  for (std::thread& thread : threads) thread.join();
  std::size_t total = 0;
  for (MemoryWriter* out : {file_.get(), console_.get(), combined_.get()}) {
    for (const std::string& call : out->Calls()) {
      EXPECT_EQ(call.front(), '{');
      // The message is the last field and a text, so a whole record ends in a quote, a brace and a
      // newline. Together with the first-byte check this catches records that were torn or mixed.
      EXPECT_EQ(call.substr(call.size() - 3), "\"}\n");
      ++total;
    }
  }
  // 6 threads times 300 records makes 1800 over the three writers.
  EXPECT_EQ(total, static_cast<std::size_t>(kThreads * kRecords));
}

}  // namespace
}  // namespace wirecore::logging
