/*
 * Looks a level's text up in a constant table, filled first with decimal numbers and then
 * overwritten with names for -1 to 7.
 */
#include "wirecore/platform/log/level.h"

#include <array>
#include <charconv>

namespace wirecore::platform::log {
namespace {

struct Text {
  char bytes[9];
  std::uint8_t size;
};

// One text for each of the 256 level numbers, built at compile time.
constexpr std::array<Text, 256> kTexts = [] {
  std::array<Text, 256> texts{};
  for (int n = -128; n < 128; ++n) {
    // The cast wraps negatives into the upper half, -1 to index 255; LevelText must index the same
    // way.
    Text& t = texts[static_cast<std::uint8_t>(n)];
    int value = n < 0 ? -n : n;
    char digits[4];
    int count = 0;
    // Digits come out lowest first, so -128 yields 8, 2, 1 and is copied back reversed.
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    if (n < 0) t.bytes[t.size++] = '-';
    while (count > 0) t.bytes[t.size++] = digits[--count];
  }
  auto set = [&](int n, std::string_view name) {
    Text& t = texts[static_cast<std::uint8_t>(n)];
    // Only the size ends a text: 0 for level 6 hides the digit still in bytes.
    t.size = static_cast<std::uint8_t>(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) t.bytes[i] = name[i];
  };
  set(-1, "trace");
  set(0, "debug");
  set(1, "info");
  set(2, "warn");
  set(3, "error");
  set(4, "fatal");
  set(5, "panic");
  set(6, "");
  set(7, "disabled");
  return texts;
}();

}  // namespace

std::string_view LevelText(Level level) {
  const Text& t = kTexts[static_cast<std::uint8_t>(level)];
  return {t.bytes, t.size};
}

}  // namespace wirecore::platform::log
