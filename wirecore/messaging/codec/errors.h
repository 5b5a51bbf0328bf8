// The frame codec's fixed error values. Each compares by identity:
//
//   if (result.error == ErrMessageTooLarge) ...
//   return ErrMessageTooLarge;
#pragma once

#include <system_error>
#include <type_traits>

namespace wirecore::messaging {

enum class CodecError {
  kUnknownMessageType =
      1,               // an identifier or record type that is not registered
  kMessageTooLarge,    // a frame length above the reader's limit
  kInvalidLength,      // a negative frame length
  kIncompleteMessage,  // an exact read that succeeded with the wrong count
};

inline constexpr CodecError ErrUnknownMessageType =
    CodecError::kUnknownMessageType;
inline constexpr CodecError ErrMessageTooLarge = CodecError::kMessageTooLarge;
inline constexpr CodecError ErrInvalidLength = CodecError::kInvalidLength;
inline constexpr CodecError ErrIncompleteMessage =
    CodecError::kIncompleteMessage;

const std::error_category& CodecCategory() noexcept;

inline std::error_code make_error_code(CodecError e) noexcept {
  return {static_cast<int>(e), CodecCategory()};
}

}  // namespace wirecore::messaging

template <>
struct std::is_error_code_enum<wirecore::messaging::CodecError>
    : std::true_type {};
