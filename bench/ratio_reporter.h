// A console reporter that also keeps each benchmark's time per iteration
// (the median when repeated), so that a benchmark program can print how it
// compares with its anchor once every benchmark has run.
#pragma once

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace wirecore::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median =
          run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || run.run_type == Run::RT_Iteration) {
        nanoseconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints "<ours> / <anchor>: <time ratio>x<note>" when both have run.
  void PrintRatio(const std::string& ours, const std::string& anchor,
                  std::string_view note = {}) const {
    const auto a = nanoseconds_.find(ours);
    const auto b = nanoseconds_.find(anchor);
    if (a == nanoseconds_.end() || b == nanoseconds_.end()) return;
    std::cout << ours << " / " << anchor << ": " << a->second / b->second << "x"
              << note << "\n";
  }

 private:
  std::map<std::string, double> nanoseconds_;
};

// The whole main() of a benchmark program: runs the benchmarks selected on
// the command line, then prints the time of `numerator` over that of
// `denominator` (see RatioReporter::PrintRatio).
inline int RunWithRatio(int argc, char** argv, const std::string& numerator,
                        const std::string& denominator, std::string_view note) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio(numerator, denominator, note);
  benchmark::Shutdown();
  return 0;
}

}  // namespace wirecore::bench
