// Counts heap allocations, through a replaced global operator new, so that a
// benchmark can report allocations per operation.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace wirecore::bench {

// Allocations made by the whole process so far.
std::uint64_t Allocations();

// Sets the counter "allocs/op" of `state` from the allocations made since
// `before`, over the benchmark's iterations.
void ReportAllocations(benchmark::State& state, std::uint64_t before);

}  // namespace wirecore::bench
