// The styled console line of one record against spdlog's coloured line.
//
// Both sides format a line with a timestamp, a coloured level and the same
// message, synchronously, and throw it away: ours through TargetConsole into
// a discarding log file (console mode off, colour forced on), spdlog through
// a sink that formats and colours the line as its colour console sink does
// and discards it. spdlog's own null sink would skip the formatting
// altogether, which is no anchor for making a line.
#include <benchmark/benchmark.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <string_view>

#include "bench/alloc_counter.h"
#include "bench/ratio_reporter.h"
#include "wirecore/logging/log.h"
#include "wirecore/logging/setup.h"
#include "wirecore/platform/io/io.h"
#include "wirecore/platform/term/internal/detect.h"

namespace {

using namespace wirecore;

// Takes every line and keeps nothing.
class DiscardWriter final : public platform::io::Writer {
 public:
  platform::io::IoResult Write(std::string_view bytes) override {
    benchmark::DoNotOptimize(bytes.data());
    return {bytes.size(), {}};
  }
};

void BM_ConsoleLoggerRecord(benchmark::State& state) {
  static DiscardWriter* const discard = new DiscardWriter;
  platform::term::internal::SetProfileForTesting(
      platform::term::ColorProfile::kTrueColor);
  logging::SetupLogging(*discard, false);
  for (int i = 0; i < 100; ++i)
    logging::LogInfo(logging::TargetConsole).Msgf("warm {}", i);
  const std::uint64_t before = bench::Allocations();
  for (auto _ : state) {
    logging::LogInfo(logging::TargetConsole)
        .Msgf("peer {} sent {} bytes", "alpha", 1024);
  }
  bench::ReportAllocations(state, before);
  platform::term::internal::SetProfileForTesting(std::nullopt);
}
BENCHMARK(BM_ConsoleLoggerRecord);

// Formats each message with the logger's pattern, puts the level's colour
// around the pattern's colour range as a colour console sink does, and
// discards the line.
class DiscardingColourSink final
    : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    line_.clear();
    if (msg.color_range_end > msg.color_range_start) {
      line_.append(formatted.data(), formatted.data() + msg.color_range_start);
      line_.append(kInfoColour.data(), kInfoColour.data() + kInfoColour.size());
      line_.append(formatted.data() + msg.color_range_start,
                   formatted.data() + msg.color_range_end);
      line_.append(kReset.data(), kReset.data() + kReset.size());
      line_.append(formatted.data() + msg.color_range_end,
                   formatted.data() + formatted.size());
    } else {
      line_.append(formatted.data(), formatted.data() + formatted.size());
    }
    benchmark::DoNotOptimize(line_.data());
  }
  void flush_() override {}

 private:
  static constexpr std::string_view kInfoColour = "\x1b[32m";
  static constexpr std::string_view kReset = "\x1b[m";
  spdlog::memory_buf_t line_;
};

void BM_SpdlogConsoleRecord(benchmark::State& state) {
  auto logger = std::make_shared<spdlog::logger>(
      "bench", std::make_shared<DiscardingColourSink>());
  logger->set_pattern("%Y-%m-%d %H:%M:%S %^%l%$ %v");
  for (int i = 0; i < 100; ++i) logger->info("warm {}", i);
  const std::uint64_t before = bench::Allocations();
  for (auto _ : state) logger->info("peer {} sent {} bytes", "alpha", 1024);
  bench::ReportAllocations(state, before);
}
BENCHMARK(BM_SpdlogConsoleRecord);

}  // namespace

int main(int argc, char** argv) {
  return wirecore::bench::RunWithRatio(argc, argv, "BM_ConsoleLoggerRecord",
                                       "BM_SpdlogConsoleRecord",
                                       " (goal: at most 2x)");
}
