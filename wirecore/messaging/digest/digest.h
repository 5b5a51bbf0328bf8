// The digest helper: one text that stands for two texts and an integer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wirecore::messaging {

// Returns the SHA-256 digest, as 64 lower-case hexadecimal characters, of the
// bytes of `first`, then the bytes of `second`, then `integer` in base 10
// (a minus sign when negative, no plus sign, no leading zeros), joined with
// nothing between them. The texts are taken byte for byte, zero bytes
// included. Never fails. Safe to call from any number of threads at once;
// it allocates nothing but the result.
std::string ComputeDigest(std::string_view first, std::string_view second,
                          std::int64_t integer);

}  // namespace wirecore::messaging
