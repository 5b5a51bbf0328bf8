// Log levels, numbered as the facility numbers them, and their texts.
#pragma once

#include <cstdint>
#include <string_view>

namespace wirecore::platform::log {

enum class Level : std::int8_t {
  kTrace = -1,
  kDebug = 0,
  kInfo = 1,
  kWarn = 2,
  kError = 3,
  kFatal = 4,
  kPanic = 5,
  kNoLevel = 6,   // a record without a level member
  kDisabled = 7,  // an event at this level writes nothing
};

// A level passes a minimum when its number is at least the minimum's.
constexpr bool Passes(Level level, Level minimum) {
  return static_cast<std::int8_t>(level) >= static_cast<std::int8_t>(minimum);
}

// The text a record carries for `level`: "trace", "debug", "info", "warn",
// "error", "fatal", "panic", "" for kNoLevel, "disabled" for kDisabled, and
// the decimal number for any other value. The view stays valid for ever.
std::string_view LevelText(Level level);

}  // namespace wirecore::platform::log
