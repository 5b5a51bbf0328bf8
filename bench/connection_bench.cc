// Records per second through a loopback TCP socket pair:
//
//  - BM_ConnectionThroughput: from one connection's Send to the peer
//    connection's handler: the sender's queue, the writer worker's encoding
//    and one write per frame, the peer's reader worker with its three reads,
//    JSON decoding and dispatch.
//  - BM_RawFramePump, the anchor: the same frame bytes, written one write per
//    frame by a thread at one end and read with the same three reads at the
//    other; no JSON, no queue, no other thread.
//
// Each iteration moves kBatch records; items_per_second is records per
// second, in steady state: the raw pump's writer runs ahead of its reader by
// what the socket buffers hold, and the connection benchmark keeps one batch
// in flight (each iteration sends a batch, then waits for the one before it
// to arrive), so neither drains its pipeline between iterations. Prints the
// ratio of the two rates at the end.
//
//   build/release/bench/connection_bench
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/ratio_reporter.h"
#include "wirecore/logging/log.h"
#include "wirecore/messaging/connection/kinds.h"
#include "wirecore/messaging/connection/message_connection.h"
#include "wirecore/messaging/connection/shared_codec.h"
#include "wirecore/platform/io/socket_stream.h"

namespace {

using wirecore::messaging::Message;
using wirecore::messaging::MessageCodec;
using wirecore::messaging::MessageConnection;
using wirecore::messaging::MessageKind9;
using wirecore::platform::io::SocketStream;

constexpr std::int64_t kBatch = 1000;

Message sample() {
  return Message(std::make_shared<MessageKind9>(MessageKind9{
      "alpha", "bravo", 1234567890123, "charlie", "delta", 8080, 443, "echo"}));
}

void setUp() {
  wirecore::messaging::InitSharedCodec();
  // Loggers with no writer: the end-of-connection reports cost nothing.
  wirecore::logging::PublishLoggers({});
}

void BM_RawFramePump(benchmark::State& state) {
  setUp();
  std::string frame;
  if (wirecore::messaging::SharedCodec().encodeFrame(sample(), frame)) {
    state.SkipWithError("encode");
    return;
  }
  auto pair = SocketStream::LoopbackPair();
  if (pair.error) {
    state.SkipWithError("socket pair");
    return;
  }
  const std::int64_t total =
      static_cast<std::int64_t>(state.max_iterations) * kBatch;
  std::thread writer([&] {
    for (std::int64_t i = 0; i < total; ++i) {
      if (pair.first->Write(frame).error) return;
    }
  });
  char typeId[1];
  char length[8];
  std::string payload(frame.size() - wirecore::messaging::kFrameHeaderSize,
                      '\0');
  const std::uint64_t before = wirecore::bench::Allocations();
  for (auto _ : state) {
    for (std::int64_t i = 0; i < kBatch; ++i) {
      if (MessageCodec::readExact(*pair.second, typeId).error ||
          MessageCodec::readExact(*pair.second, length).error ||
          MessageCodec::readExact(*pair.second, payload).error) {
        state.SkipWithError("read");
        break;
      }
    }
  }
  wirecore::bench::ReportAllocations(state, before);
  state.counters["allocs/op"] /= kBatch;
  state.SetItemsProcessed(state.iterations() * kBatch);
  writer.join();
}
BENCHMARK(BM_RawFramePump)->UseRealTime();

void BM_ConnectionThroughput(benchmark::State& state) {
  setUp();
  auto pair = SocketStream::LoopbackPair();
  if (pair.error) {
    state.SkipWithError("socket pair");
    return;
  }
  std::mutex mutex;
  std::condition_variable arrived;
  std::int64_t count = 0;  // guarded by mutex
  std::int64_t want = 0;   // guarded by mutex
  const Message message = sample();
  {
    MessageConnection sender(*pair.first);
    MessageConnection receiver(*pair.second);
    receiver.Handle(message, [&](Message m) {
      benchmark::DoNotOptimize(m.Record().get());
      std::lock_guard lock(mutex);
      if (++count % kBatch == 0) arrived.notify_one();
    });
    sender.Start();
    receiver.Start();
    const std::uint64_t before = wirecore::bench::Allocations();
    for (auto _ : state) {
      {
        std::lock_guard lock(mutex);
        want += kBatch;
      }
      for (std::int64_t i = 0; i < kBatch; ++i) {
        if (sender.Send(message)) state.SkipWithError("send");
      }
      // One batch stays in flight, as frames stay in flight in the raw pump:
      // wait for the batch before this one to have arrived.
      std::unique_lock lock(mutex);
      arrived.wait(lock, [&] { return count >= want - kBatch; });
    }
    wirecore::bench::ReportAllocations(state, before);
    state.counters["allocs/op"] /= kBatch;
    state.SetItemsProcessed(state.iterations() * kBatch);
    pair.first->Shutdown();
  }
}
BENCHMARK(BM_ConnectionThroughput)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return wirecore::bench::RunWithRatio(
      argc, argv, "BM_RawFramePump", "BM_ConnectionThroughput",
      ", the connection's rate over the raw pump's (goal: at least 0.5)");
}
