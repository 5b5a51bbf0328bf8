// The JSON coder's own error values.
#pragma once

#include <system_error>
#include <type_traits>

namespace wirecore::platform::json {

enum class JsonError {
  kNonFiniteNumber = 1,  // NaN or an infinity: JSON has no text for it
  kWrongType,            // a member's value is not of its field's kind
  kOutOfRange,           // a number that does not fit its field
  kRecordTooLarge,       // the decoded value would outgrow its memory budget
  kTooDeep,              // nested deeper than the encoder writes
};

inline constexpr JsonError ErrNonFiniteNumber = JsonError::kNonFiniteNumber;
inline constexpr JsonError ErrWrongType = JsonError::kWrongType;
inline constexpr JsonError ErrOutOfRange = JsonError::kOutOfRange;
inline constexpr JsonError ErrRecordTooLarge = JsonError::kRecordTooLarge;
inline constexpr JsonError ErrTooDeep = JsonError::kTooDeep;

const std::error_category& JsonCategory() noexcept;

inline std::error_code make_error_code(JsonError e) noexcept {
  return {static_cast<int>(e), JsonCategory()};
}

}  // namespace wirecore::platform::json

template <>
struct std::is_error_code_enum<wirecore::platform::json::JsonError>
    : std::true_type {};
