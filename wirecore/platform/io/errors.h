// The byte streams' fixed error values, and the one place where an OS error
// number becomes a std::error_code.
//
//   if (result.error == ErrEndOfStream) ...   // compares by identity
#pragma once

#include <system_error>
#include <type_traits>

namespace wirecore::platform::io {

enum class StreamError {
  kEndOfStream = 1,        // a read: no more data will come
  kUnexpectedEndOfStream,  // the stream ended inside a unit of known size
  kShortWrite,             // a write took fewer bytes than it was given
};

inline constexpr StreamError ErrEndOfStream = StreamError::kEndOfStream;
inline constexpr StreamError ErrUnexpectedEndOfStream =
    StreamError::kUnexpectedEndOfStream;
inline constexpr StreamError ErrShortWrite = StreamError::kShortWrite;

const std::error_category& StreamCategory() noexcept;

inline std::error_code make_error_code(StreamError e) noexcept {
  return {static_cast<int>(e), StreamCategory()};
}

// The error of the calling thread's last failed OS call (errno on POSIX,
// GetLastError() on Windows), as a std::error_code in OsCategory().
std::error_code LastOsError() noexcept;

// The category of the OS's own error numbers: std::system_category() on
// POSIX; on Windows one that reads GetLastError() and WSAGetLastError()
// values with their system messages.
const std::error_category& OsCategory() noexcept;

}  // namespace wirecore::platform::io

template <>
struct std::is_error_code_enum<wirecore::platform::io::StreamError>
    : std::true_type {};
