// The size of one read or write call on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wirecore::platform::io::internal {

// The most bytes handed to one Windows read or write call (ReadFile,
// WriteFile, WSASend): their counts are 32 bits wide, and 1 GiB stays well
// inside that while a larger transfer still takes few calls.
inline constexpr std::size_t kMaxChunkBytes = std::size_t{1} << 30;

// The count for one call that moves `left` bytes: all of them, or
// kMaxChunkBytes when they are more.
constexpr std::uint32_t ChunkSize(std::size_t left) {
  return static_cast<std::uint32_t>(left < kMaxChunkBytes ? left
                                                          : kMaxChunkBytes);
}

}  // namespace wirecore::platform::io::internal
