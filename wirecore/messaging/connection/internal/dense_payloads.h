// Payload builders for the tests and benchmarks that read the densest
// MessageKind7 frames within MaxMessageSize: payloads whose every byte asks
// for as much record as a payload can, and the densest of ordinary shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "wirecore/messaging/codec/frame.h"
#include "wirecore/messaging/connection/shared_codec.h"

namespace wirecore::messaging::internal {

// A MessageKind7 frame ('c') around `payload`.
inline std::string Kind7Frame(const std::string& payload) {
  std::string frame(kFrameHeaderSize, '\0');
  frame[0] = 'c';
  PutFrameLength(frame.data() + 1, static_cast<std::int64_t>(payload.size()));
  return frame + payload;
}

// `open`, then `item(i)` for i = 0, 1, ... separated by commas for as long as
// the payload stays within MaxMessageSize, then `close`.
template <class Item>
std::string FillToTheLimit(std::string open, Item item, const char* close) {
  const std::size_t limit = static_cast<std::size_t>(MaxMessageSize);
  std::string payload = std::move(open);
  const std::size_t closeSize = std::char_traits<char>::length(close);
  for (std::size_t i = 0;; ++i) {
    const std::string next = item(i);
    if (payload.size() + (i != 0) + next.size() + closeSize > limit) break;
    if (i != 0) payload += ',';
    payload += next;
  }
  return payload + close;
}

// A distinct 4-letter key for each i below 62^4.
inline std::string ShortKey(std::size_t i) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string key(4, ' ');
  for (char& letter : key) {
    letter = kLetters[i % 62];
    i /= 62;
  }
  return key;
}

// A distinct 8-digit text for each i below 90,000,000.
inline std::string Text8(std::size_t i) { return std::to_string(10000000 + i); }

}  // namespace wirecore::messaging::internal
