// SHA-256 (FIPS 180-4) of a message given in parts.
//
// The parts are fed one after another into one running digest, so a caller
// that joins a few texts never builds their concatenation. The algorithm is
// looked up once per process and each thread reuses one digest context of its
// own, so a call does no lookup, makes no context and takes no lock. (A call
// made once the thread's own context is gone, from a static destructor or
// other code that runs at thread or process exit, makes one for itself.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace wirecore::platform::crypto {

inline constexpr std::size_t kSha256Size = 32;

using Sha256Digest = std::array<std::uint8_t, kSha256Size>;

// Returns the SHA-256 digest of the bytes of `parts`, joined in order with
// nothing between them. Any part may be empty. Safe to call from any number
// of threads at once. It does not fail: if the platform's SHA-256 cannot be
// used at all, the process is aborted.
Sha256Digest Sha256(std::span<const std::string_view> parts);

// Returns the SHA-256 digest of `bytes`.
inline Sha256Digest Sha256(std::string_view bytes) {
  return Sha256(std::span<const std::string_view>(&bytes, 1));
}

}  // namespace wirecore::platform::crypto
