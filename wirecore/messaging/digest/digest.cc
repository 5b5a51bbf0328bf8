#include "wirecore/messaging/digest/digest.h"

#include <charconv>

#include "wirecore/platform/crypto/sha256.h"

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

  // Written into a local buffer first: stores through the string's own
  // pointer would make the compiler reload it after every character.
  static constexpr char kHexDigits[] = "0123456789abcdef";
  char hex[2 * platform::crypto::kSha256Size];
  for (std::size_t i = 0; i < digest.size(); ++i) {
    hex[2 * i] = kHexDigits[digest[i] >> 4];
    hex[2 * i + 1] = kHexDigits[digest[i] & 0x0f];
  }
  return std::string(hex, sizeof hex);
}

}  // namespace wirecore::messaging
