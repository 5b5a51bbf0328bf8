// Digits for text that is put together by hand: decimal numbers zero-padded
// to a width, and the hexadecimal digit characters.
//
//   AppendDigits(out, 7, 2);    // "07"
//   AppendDigits(out, -5, 3);   // "-005": the sign, then at least 3 digits
//   kHexDigits[0xA]             // 'a'
#pragma once

#include <cstdint>
#include <string>

namespace wirecore::platform {

// The sixteen hexadecimal digits, lower case, each at the index of its value.
inline constexpr char kHexDigits[] = "0123456789abcdef";

// Appends `value` in decimal: a minus sign when it is negative, then its
// digits, with zeros in front up to `width` digits. Every value of
// std::int64_t, its minimum included; allocates only when `out` grows.
inline void AppendDigits(std::string& out, std::int64_t value, int width) {
  char digits[20];  // the most: 9223372036854775808
  int count = 0;
  std::uint64_t v = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                              : static_cast<std::uint64_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) out.push_back('-');
  for (int pad = count; pad < width; ++pad) out.push_back('0');
  while (count > 0) out.push_back(digits[--count]);
}

}  // namespace wirecore::platform
