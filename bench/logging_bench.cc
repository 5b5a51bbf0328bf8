// One JSON log record through the file logger, beside spdlog writing the
// same line. Run: build/release/bin/logging_bench
#include <benchmark/benchmark.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>

#include "bench/alloc_counter.h"
#include "bench/ratio_reporter.h"
#include "wirecore/logging/log.h"
#include "wirecore/platform/log/settings.h"

namespace {

namespace plog = wirecore::platform::log;
using wirecore::logging::LogInfo;
using wirecore::logging::TargetFile;

// Takes every record and keeps nothing, like a file that costs no I/O.
class DiscardWriter final : public plog::LevelWriter {
 public:
  wirecore::platform::io::IoResult Write(std::string_view record) override {
    benchmark::DoNotOptimize(record.data());
    return {record.size(), {}};
  }
};

// The static initialiser runs once per process, however often the library calls the benchmark
// function while it settles the iteration count. The time source, time format and published
// loggers it sets are process-wide.
void setUpLoggers() {
  static const bool done = [] {
    // The offset is in seconds: 8 * 3600 = 28800, matching the "+08" name.
    const plog::FixedZone zone{"+08", 28800};
    plog::SetTimestampSource(
        [zone] { return plog::In(zone, std::chrono::system_clock::now()); });
    plog::SetTimeFieldFormat("%Y-%m-%d %H:%M:%S");
    wirecore::logging::Logger file =
        wirecore::logging::Logger(std::make_shared<DiscardWriter>())
            .WithHook(plog::TimestampHook);
    wirecore::logging::PublishLoggers({file, file, file});
    return true;
  }();
  (void)done;
}

void BM_FileLoggerRecord(benchmark::State& state) {
  setUpLoggers();
  std::int64_t n = 0;
  LogInfo(TargetFile).Msgf("request {} done", n);  // warms the event pool
  // Read after the warm-up record, so that what the first record allocates stays out of allocs/op.
  const std::uint64_t before = wirecore::bench::Allocations();
  for (auto _ : state) LogInfo(TargetFile).Msgf("request {} done", ++n);
  wirecore::bench::ReportAllocations(state, before);
}
BENCHMARK(BM_FileLoggerRecord);

// A sink that formats each record, as a file sink would, and drops the bytes.
class FormattingNullSink final
    : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // The formatter appends, so without this each line would follow all earlier ones. Clearing
    // keeps the capacity, and the buffer needs no lock because the base class is given a null
    // mutex.
    buffer_.clear();
    formatter_->format(msg, buffer_);
    benchmark::DoNotOptimize(buffer_.data());
  }
  void flush_() override {}

 private:
  spdlog::memory_buf_t buffer_;
};

void BM_SpdlogRecord(benchmark::State& state) {
  auto logger = std::make_shared<spdlog::logger>(
      "bench", std::make_shared<FormattingNullSink>());
  // Braces, quotes and keys are literal text here; spdlog fills in only the % fields, and %v
  // inserts the message without JSON escaping.
  logger->set_pattern(
      R"({"level":"%l","time":"%Y-%m-%d %H:%M:%S","message":"%v"})");
  logger->set_level(spdlog::level::trace);
  std::int64_t n = 0;
  logger->info("request {} done", n);
  const std::uint64_t before = wirecore::bench::Allocations();
  for (auto _ : state) logger->info("request {} done", ++n);
  wirecore::bench::ReportAllocations(state, before);
}
BENCHMARK(BM_SpdlogRecord);

}  // namespace

int main(int argc, char** argv) {
  // The anchor's time is the numerator, so a larger ratio means a faster file logger: 400 ns
  // against 200 ns prints 2x.
  return wirecore::bench::RunWithRatio(argc, argv, "BM_SpdlogRecord",
                                       "BM_FileLoggerRecord",
                                       " (goal: at least 2)");
}
