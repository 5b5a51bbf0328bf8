#include "wirecore/messaging/digest/digest.h"

#include <array>
#include <charconv>
#include <cstring>

#include "wirecore/platform/crypto/sha256.h"
#include "wirecore/platform/digits.h"

namespace wirecore::messaging {

std::string ComputeDigest(std::string_view first, std::string_view second,
                          std::int64_t integer) {
  char decimal[20];  // the longest text: "-9223372036854775808"
  const auto [end, ec] =
      std::to_chars(decimal, decimal + sizeof decimal, integer);
  static_cast<void>(ec);  // the buffer always suffices
  const std::string_view parts[] = {first, second,
                                    std::string_view(decimal, end - decimal)};
  const platform::crypto::Sha256Digest digest = platform::crypto::Sha256(parts);

  // Two hexadecimal characters per byte value, looked up whole. Written into
  // a local buffer first: stores through the string's own pointer would make
  // the compiler reload it after every character.
  static constexpr auto kHexPairs = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t b = 0; b < 256; ++b)
      pairs[b] = {platform::kHexDigits[b >> 4], platform::kHexDigits[b & 0x0f]};
    return pairs;
  }();
  char hex[2 * platform::crypto::kSha256Size];
  for (std::size_t i = 0; i < digest.size(); ++i) {
    std::memcpy(hex + 2 * i, kHexPairs[digest[i]].data(), 2);
  }
  return std::string(hex, sizeof hex);
}

}  // namespace wirecore::messaging
