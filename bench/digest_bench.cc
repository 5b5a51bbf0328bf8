// ComputeDigest beside the obvious one-shot OpenSSL call on the same bytes,
// for a short input (40 bytes) and a long one (16 KiB).
//
// Counters: allocs/op counts operator new per call (the result string is
// one); crypto_allocs/op counts OpenSSL's own allocations per call.
#include <benchmark/benchmark.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/alloc_counter.h"
#include "wirecore/messaging/digest/digest.h"

namespace {

std::atomic<std::uint64_t> cryptoAllocations{0};

void* cryptoMalloc(std::size_t size, const char*, int) {
  cryptoAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void* cryptoRealloc(void* p, std::size_t size, const char*, int) {
  cryptoAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::realloc(p, size);
}
void cryptoFree(void* p, const char*, int) { std::free(p); }

// Must come before OpenSSL's first allocation; if it is too late the counter
// is reported as -1.
const bool cryptoCounted =
    CRYPTO_set_mem_functions(cryptoMalloc, cryptoRealloc, cryptoFree) == 1;

constexpr std::int64_t kInteger = 12345678;  // 8 decimal digits

// Two texts whose lengths, with the 8 digits, add up to `total`.
struct Input {
  explicit Input(std::size_t total)
      : first(total / 2, 'f'),
        second(total - total / 2 - 8, 's'),
        joined(first + second) {
    joined += std::to_string(kInteger);
  }
  std::string first;
  std::string second;
  std::string joined;  // what the one-shot call digests
};

class Counters {
 public:
  explicit Counters(benchmark::State& state)
      : state_(state),
        before_(wirecore::bench::Allocations()),
        cryptoBefore_(cryptoAllocations.load()) {}
  ~Counters() {
    wirecore::bench::ReportAllocations(state_, before_);
    const auto made = static_cast<double>(cryptoAllocations - cryptoBefore_);
    state_.counters["crypto_allocs/op"] =
        cryptoCounted ? made / static_cast<double>(state_.iterations()) : -1;
    state_.SetBytesProcessed(state_.iterations() * state_.range(0));
  }

 private:
  benchmark::State& state_;
  std::uint64_t before_;
  std::uint64_t cryptoBefore_;
};

void BM_ComputeDigest(benchmark::State& state) {
  const Input input(static_cast<std::size_t>(state.range(0)));
  // The thread's first call makes its digest context; it is not counted.
  benchmark::DoNotOptimize(
      wirecore::messaging::ComputeDigest(input.first, input.second, kInteger));
  const Counters counters(state);
  for (auto _ : state) {
    std::string digest =
        wirecore::messaging::ComputeDigest(input.first, input.second, kInteger);
    benchmark::DoNotOptimize(digest);
  }
}
BENCHMARK(BM_ComputeDigest)->Arg(40)->Arg(16 << 10);

void BM_EvpDigestOneShot(benchmark::State& state) {
  const Input input(static_cast<std::size_t>(state.range(0)));
  const Counters counters(state);
  for (auto _ : state) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(input.joined.data(), input.joined.size(), digest, &size,
               EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
}
BENCHMARK(BM_EvpDigestOneShot)->Arg(40)->Arg(16 << 10);

}  // namespace

BENCHMARK_MAIN();
