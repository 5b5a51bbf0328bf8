// The layout of a message frame on a byte stream, and its byte order.
//
// A frame is a 9-byte header followed by the payload:
//
//   offset 0, 1 byte:  typeId         the MessageTypeId of the record's kind
//   offset 1, 8 bytes: payloadLength  a signed 64-bit integer, two's
//                                     complement, big-endian (most
//                                     significant byte first)
//   offset 9, payloadLength bytes:    the record as one JSON value, with no
//                                     line break after it
//
// Frames follow one another directly: no magic number, version, checksum,
// padding or separator. A writer always puts the exact byte length of its
// JSON text into payloadLength; a reader must handle every value of the
// eight bytes, negative ones included.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wirecore::messaging {

// The one-byte identifier of a message kind: the first byte of every frame.
using MessageTypeId = std::uint8_t;

inline constexpr std::size_t kTypeIdSize = 1;
inline constexpr std::size_t kLengthSize = 8;
inline constexpr std::size_t kFrameHeaderSize = kTypeIdSize + kLengthSize;

// Writes `length` into out[0..7], most significant byte first.
inline void PutFrameLength(char* out, std::int64_t length) {
  const auto bits = static_cast<std::uint64_t>(length);
  for (std::size_t i = 0; i < kLengthSize; ++i) {
    out[i] = static_cast<char>(
        static_cast<unsigned char>(bits >> (8 * (kLengthSize - 1 - i))));
  }
}

// Reads the length from in[0..7], most significant byte first; a value
// whose top bit is set is negative.
inline std::int64_t GetFrameLength(const char* in) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < kLengthSize; ++i)
    bits = (bits << 8) | static_cast<unsigned char>(in[i]);
  return static_cast<std::int64_t>(bits);
}

}  // namespace wirecore::messaging
