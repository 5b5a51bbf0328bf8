// Peak resident memory while the shared codec reads one frame of the densest
// payloads within MaxMessageSize (16 MiB), and of the densest payloads of
// ordinary shape (every text 8 bytes or more), which must still decode. The
// figure is the growth of the process's peak resident set (VmHWM of
// /proc/self/status) over its resident set just before the read, with the
// frame's bytes already in memory; the goal is at most 8 × MaxMessageSize.
// The anchor parses the same payloads into a whole boost::json::value
// document, as a decoder that builds a document first must.
//
//   build/release/bin/decode_memory_bench
//
// Linux only (it reads /proc/self/status and resets the peak through
// /proc/self/clear_refs). Each benchmark reads its frame once.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <boost/json/parse.hpp>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "wirecore/messaging/connection/internal/dense_payloads.h"
#include "wirecore/messaging/connection/kinds.h"
#include "wirecore/messaging/connection/shared_codec.h"
#include "wirecore/platform/io/memory_stream.h"

namespace {

using wirecore::messaging::MaxMessageSize;
using wirecore::messaging::internal::FillToTheLimit;
using wirecore::messaging::internal::Kind7Frame;
using wirecore::messaging::internal::ShortKey;
using wirecore::messaging::internal::Text8;
using wirecore::platform::io::MemoryStream;

constexpr double kMiB = 1024.0 * 1024.0;

// A field of /proc/self/status, in bytes; -1 when it cannot be read.
std::int64_t statusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      return std::stoll(line.substr(field.size() + 1)) * 1024;  // kB
    }
  }
  return -1;
}

// Gives freed memory back to the system and restarts the peak at the
// current resident set; returns that resident set.
std::int64_t restartPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return statusBytes("VmRSS");
}

// The MessageKind7 payloads that are read.
std::string payloadOf(int shape) {
  // Inside the object, the list and its element: kMaxDepth deep in all.
  const std::string deep(wirecore::platform::json::kMaxDepth - 3, '[');
  const std::string deepEnd(wirecore::platform::json::kMaxDepth - 3, ']');
  switch (shape) {
    case 0:  // millions of empty triples
      return FillToTheLimit(R"({"triples":[)", [](std::size_t) { return "{}"; },
                            "]}");
    case 1:  // millions of tags of one-byte texts
      return FillToTheLimit(
          R"({"tags":{)",
          [](std::size_t i) { return "\"" + ShortKey(i) + "\":\"x\""; }, "}}");
    case 2:  // junk nested as deep as allowed in every triple
      return FillToTheLimit(
          R"({"triples":[)",
          [&](std::size_t) { return R"({"junk":)" + deep + deepEnd + "}"; },
          "]}");
    case 3:  // ordinary: tags of 8-byte texts
      return FillToTheLimit(R"({"tags":{)",
                            [](std::size_t i) {
                              return "\"" + Text8(i) + "\":\"" + Text8(i) +
                                     "\"";
                            },
                            "}}");
    default:  // ordinary: triples of 8-byte texts
      return FillToTheLimit(R"({"triples":[)",
                            [](std::size_t i) {
                              const std::string t = Text8(i);
                              return R"({"text1":")" + t + R"(","text2":")" +
                                     t + R"(","text3":")" + t + R"("})";
                            },
                            "]}");
  }
}

void reportPeak(benchmark::State& state, std::int64_t before) {
  const std::int64_t peak = statusBytes("VmHWM");
  if (before < 0 || peak < 0) {
    state.SkipWithError("no /proc/self/status");
    return;
  }
  const double above = static_cast<double>(peak - before);
  state.counters["peak_MiB"] = above / kMiB;
  state.counters["x_limit"] = above / static_cast<double>(MaxMessageSize);
}

void BM_ReadFrame(benchmark::State& state) {
  wirecore::messaging::InitSharedCodec();
  const std::string frame =
      Kind7Frame(payloadOf(static_cast<int>(state.range(0))));
  std::int64_t before = -1;
  for (auto _ : state) {
    state.PauseTiming();
    MemoryStream stream(frame);
    before = restartPeak();
    state.ResumeTiming();
    wirecore::messaging::ReadResult r =
        wirecore::messaging::SharedCodec().ReadMessage(stream);
    benchmark::DoNotOptimize(r.message.Record().get());
    state.counters["refused"] = r.error ? 1 : 0;
  }
  reportPeak(state, before);
}
BENCHMARK(BM_ReadFrame)
    ->ArgName("shape")
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_ParseDocument(benchmark::State& state) {
  const std::string payload = payloadOf(static_cast<int>(state.range(0)));
  std::int64_t before = -1;
  for (auto _ : state) {
    state.PauseTiming();
    before = restartPeak();
    state.ResumeTiming();
    boost::json::error_code error;
    boost::json::value document = boost::json::parse(payload, error);
    benchmark::DoNotOptimize(&document);
  }
  reportPeak(state, before);
}
BENCHMARK(BM_ParseDocument)
    ->ArgName("shape")
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  std::cout << "shapes: 0 empty triples, 1 tags of one-byte texts, 2 deep "
               "junk, 3 tags of 8-byte texts, 4 triples of 8-byte texts\n"
               "peak_MiB: peak resident memory above the level before the "
               "read; goal for BM_ReadFrame: x_limit at most 8\n";
  benchmark::Shutdown();
  return 0;
}
