// One message round trip through an in-memory stream: WriteMessage then
// ReadMessage of a MessageKind9 with short texts, beside the same record and
// the same framing done with nlohmann::json. Prints the ratio at the end.
//
//   build/release/bench/codec_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "bench/alloc_counter.h"
#include "bench/ratio_reporter.h"
#include "wirecore/messaging/connection/kinds.h"
#include "wirecore/messaging/connection/shared_codec.h"
#include "wirecore/platform/io/errors.h"
#include "wirecore/platform/io/io.h"

namespace wirecore::messaging {

// nlohmann's mapping of the record, by field name like ours.
void to_json(nlohmann::json& j, const MessageKind9& m) {
  j = nlohmann::json{{"text1", m.text1},   {"text2", m.text2},
                     {"number", m.number}, {"text3", m.text3},
                     {"text4", m.text4},   {"short1", m.short1},
                     {"short2", m.short2}, {"text5", m.text5}};
}

void from_json(const nlohmann::json& j, MessageKind9& m) {
  j.at("text1").get_to(m.text1);
  j.at("text2").get_to(m.text2);
  j.at("number").get_to(m.number);
  j.at("text3").get_to(m.text3);
  j.at("text4").get_to(m.text4);
  j.at("short1").get_to(m.short1);
  j.at("short2").get_to(m.short2);
  j.at("text5").get_to(m.text5);
}

}  // namespace wirecore::messaging

namespace {

using wirecore::messaging::kFrameHeaderSize;
using wirecore::messaging::Message;
using wirecore::messaging::MessageKind9;
using wirecore::platform::io::IoResult;

// What is written is read back. The buffer is reused once drained, so it
// allocates nothing in steady state.
class LoopbackStream final : public wirecore::platform::io::ByteStream {
 public:
  IoResult Write(std::string_view bytes) override {
    if (read_ == buffer_.size()) {
      buffer_.clear();
      read_ = 0;
    }
    buffer_.append(bytes);
    return {bytes.size(), {}};
  }

  IoResult Read(std::span<char> into) override {
    const std::size_t n = std::min(into.size(), buffer_.size() - read_);
    if (n == 0) return {0, wirecore::platform::io::ErrEndOfStream};
    std::memcpy(into.data(), buffer_.data() + read_, n);
    read_ += n;
    return {n, {}};
  }

 private:
  std::string buffer_;
  std::size_t read_ = 0;
};

MessageKind9 sample() {
  return {"alpha", "bravo", 1234567890123, "charlie",
          "delta", 8080,    443,           "echo"};
}

void BM_CodecRoundTrip(benchmark::State& state) {
  wirecore::messaging::InitSharedCodec();
  const auto& codec = wirecore::messaging::SharedCodec();
  LoopbackStream stream;
  const Message message = Message::Make<MessageKind9>(sample());
  const std::uint64_t before = wirecore::bench::Allocations();
  for (auto _ : state) {
    if (codec.WriteMessage(stream, message)) state.SkipWithError("write");
    wirecore::messaging::ReadResult r = codec.ReadMessage(stream);
    if (r.error) state.SkipWithError("read");
    benchmark::DoNotOptimize(r.message.Record().get());
  }
  wirecore::bench::ReportAllocations(state, before);
}
BENCHMARK(BM_CodecRoundTrip);

bool readExact(LoopbackStream& stream, char* to, std::size_t n) {
  std::size_t total = 0;
  while (total < n) {
    const IoResult r = stream.Read({to + total, n - total});
    total += r.count;
    if (r.error) return total >= n;
  }
  return true;
}

void BM_NlohmannRoundTrip(benchmark::State& state) {
  LoopbackStream stream;
  const auto record = std::make_shared<MessageKind9>(sample());
  std::string frame;  // reused, as the codec reuses its frame buffer
  const std::uint64_t before = wirecore::bench::Allocations();
  for (auto _ : state) {
    // Write: identifier, big-endian length, JSON text, in one write.
    const std::string payload = nlohmann::json(*record).dump();
    frame.assign(kFrameHeaderSize, '\0');
    frame[0] = 's';
    wirecore::messaging::PutFrameLength(
        frame.data() + 1, static_cast<std::int64_t>(payload.size()));
    frame += payload;
    stream.Write(frame);

    // Read: identifier, length, payload, then a new record from the JSON.
    char header[kFrameHeaderSize];
    if (!readExact(stream, header, sizeof header)) state.SkipWithError("read");
    const std::int64_t length = wirecore::messaging::GetFrameLength(header + 1);
    std::string in(static_cast<std::size_t>(length), '\0');
    if (!readExact(stream, in.data(), in.size())) state.SkipWithError("read");
    auto decoded = std::make_shared<MessageKind9>();
    nlohmann::json::parse(in).get_to(*decoded);
    benchmark::DoNotOptimize(decoded.get());
  }
  wirecore::bench::ReportAllocations(state, before);
}
BENCHMARK(BM_NlohmannRoundTrip);

}  // namespace

int main(int argc, char** argv) {
  return wirecore::bench::RunWithRatio(argc, argv, "BM_NlohmannRoundTrip",
                                       "BM_CodecRoundTrip",
                                       " (goal: at least 5)");
}
