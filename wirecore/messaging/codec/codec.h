// MessageCodec turns one message into one frame on a byte stream (frame.h),
// and one frame on a byte stream back into a message.
//
// A codec holds two inverse tables, from MessageTypeId to the record type of
// each registered kind and back, and the largest payload length its reader
// accepts. All three are fixed when it is built; the codec holds nothing
// else, no stream state and no record. Each call reads or writes at most one
// frame on the stream it is given and reports one error value. The process
// normally uses the one shared codec (connection/shared_codec.h).
//
// Errors. The codec's own are ErrUnknownMessageType, ErrMessageTooLarge,
// ErrInvalidLength and ErrIncompleteMessage (errors.h). The stream's errors,
// ErrEndOfStream and ErrUnexpectedEndOfStream among them, and the JSON
// coder's errors pass through unchanged; among the latter,
// platform::json::ErrRecordTooLarge refuses a payload whose record would
// hold more than its budget (RecordBudget). A memory allocation that fails
// while a frame is read, decoded or encoded is that call's error,
// std::errc::not_enough_memory, never an exception: nothing is then
// written, and a read has taken the whole frame, or only its 9-byte header
// when the payload buffer itself cannot be made. ErrEndOfStream from a read
// means that the stream ended cleanly before a frame began; a stream that ends
// anywhere after a frame's first byte reports ErrUnexpectedEndOfStream,
// since a frame was lost.
//
// Where a stream stands after a failed read: after ErrUnknownMessageType,
// 1 byte into the frame; after ErrMessageTooLarge or ErrInvalidLength,
// 9 bytes in, the payload unread; after a failed read of the stream,
// wherever the stream stopped. The codec never skips bytes or searches for
// the next frame, so reading on after a failure reads from inside a frame.
//
// Thread safety: after construction the codec is only read, so any number of
// threads may call any of its operations at once. The codec does not order
// the use of one stream: the reads of one frame must not interleave with
// another reader's, and a frame goes out in one write call, so frames from
// several writers stay whole only as far as the stream keeps write calls
// apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "wirecore/messaging/codec/errors.h"
#include "wirecore/messaging/codec/frame.h"
#include "wirecore/messaging/codec/message.h"
#include "wirecore/platform/io/io.h"
#include "wirecore/platform/json/record_type.h"

namespace wirecore::messaging {

// How many bytes the record decoded from a payload may hold for each byte of
// the payload (texts, list elements, map nodes; see decode.h for what each
// costs). A payload whose record would hold more is refused with
// platform::json::ErrRecordTooLarge. Six is above what a record of ordinary
// shape needs (a map of 8-byte texts, the densest, needs about 5.1 per byte),
// and with the payload at most maxPayloadSize it bounds what one frame makes
// its reader hold: 1 + 6 bytes for each byte of the limit. docs/protocol.md
// gives the figures.
inline constexpr std::size_t kRecordBytesPerPayloadByte = 6;

// The budget of the record decoded from a payload of `payloadSize` bytes.
std::size_t RecordBudget(std::size_t payloadSize) noexcept;

// What ReadMessage returns: a message and an error. Beside an error of the
// JSON coder the message is a new record: empty when the payload is not
// well-formed JSON (the whole payload is parsed before the record counts),
// and otherwise as far as it was filled. Beside any other error it is
// absent. A payload that is the JSON literal null gives an
// absent message and no error.
struct ReadResult {
  Message message;
  std::error_code error;
};

// The buffer of one received payload. Payloads up to kInlineSize bytes live
// in the buffer itself; longer ones on the heap, created at their full
// length before any byte is read into them.
class PayloadBuffer {
 public:
  static constexpr std::size_t kInlineSize = 512;

  PayloadBuffer() = default;
  PayloadBuffer(const PayloadBuffer&) = delete;
  PayloadBuffer& operator=(const PayloadBuffer&) = delete;

  // Makes the buffer exactly `size` bytes long, contents unspecified.
  // Returns false, leaving the buffer empty, when the memory cannot be had.
  bool Resize(std::uint64_t size) noexcept;

  std::span<char> Bytes() noexcept { return {data(), size_}; }
  std::string_view View() const noexcept { return {data(), size_}; }

 private:
  char* data() noexcept { return heap_ ? heap_.get() : inline_; }
  const char* data() const noexcept { return heap_ ? heap_.get() : inline_; }

  char inline_[kInlineSize];
  std::unique_ptr<char[]> heap_;
  std::size_t size_ = 0;
};

class MessageCodec {
 public:
  using TypeTable =
      std::unordered_map<MessageTypeId, const platform::json::RecordType*>;
  using IdTable =
      std::unordered_map<const platform::json::RecordType*, MessageTypeId>;

  // REQUIRES: the two tables are inverse to each other.
  MessageCodec(TypeTable typesById, IdTable idsByType,
               std::int64_t maxPayloadSize);
  MessageCodec(const MessageCodec&) = delete;
  MessageCodec& operator=(const MessageCodec&) = delete;

  // Encodes `message` and writes it as one frame, in a single write call.
  // Returns ErrUnknownMessageType for a record of an unregistered kind (an
  // absent message included) and the coder's error for a record that cannot
  // be encoded; in both cases nothing reaches the stream. Otherwise returns
  // the write's error. There is no size check: a frame longer than a peer's
  // limit is written, and the peer refuses it.
  std::error_code WriteMessage(platform::io::Writer& stream,
                               const Message& message) const;

  // Reads one frame and returns a new record of the frame's kind decoded
  // from it (see ReadResult).
  ReadResult ReadMessage(platform::io::Reader& stream) const;

  // Reads one frame and decodes its payload into the record of
  // `destination`, member by member, whatever the destination's kind: the
  // frame's identifier must only be registered. A payload that is the JSON
  // literal null, or one that is not well-formed JSON, leaves the
  // destination untouched; on any other error of the JSON coder the members
  // before the failing one are filled. Returns the read's error, or else the
  // JSON coder's. An absent destination is a caller's error:
  // the frame is read, dropped, and std::errc::invalid_argument returned.
  std::error_code ReadMessageInto(platform::io::Reader& stream,
                                  const Message& destination) const;

  // The codec's fields, for the code that builds it and for tests.
  const TypeTable& typesById() const noexcept { return typesById_; }
  const IdTable& idsByType() const noexcept { return idsByType_; }
  std::int64_t maxPayloadSize() const noexcept { return maxPayloadSize_; }

  // --- The steps of the operations above, exposed for tests. ---

  // Builds the whole frame of `message` in `frame` (replacing its content):
  // identifier, length, JSON text. On failure returns the error and leaves
  // `frame` empty.
  std::error_code encodeFrame(const Message& message, std::string& frame) const;

  // Reads one frame: its identifier into `typeId` and its payload into
  // `payload`. Checks, in this order: the identifier is registered
  // (ErrUnknownMessageType), the length is at most maxPayloadSize
  // (ErrMessageTooLarge), the length is not negative (ErrInvalidLength).
  // A payload buffer that cannot be created gives
  // std::errc::not_enough_memory, with the stream 9 bytes into the frame.
  std::error_code readFrame(platform::io::Reader& stream, MessageTypeId& typeId,
                            PayloadBuffer& payload) const;

  // Decodes `payload` into the record of `*destination`, or, when
  // `destination` is null, into a new record of the kind registered under
  // `typeId` (ErrUnknownMessageType when there is none), within the budget
  // RecordBudget(payload.size()). An absent destination gives
  // std::errc::invalid_argument; a failed allocation an absent message and
  // std::errc::not_enough_memory.
  ReadResult decodePayload(MessageTypeId typeId, std::string_view payload,
                           const Message* destination) const;

  // Fills `buffer` from `stream`: reads until buffer.size() bytes have
  // arrived or a read reports an error. Succeeds with the total once enough
  // bytes have arrived (an error beside the completing bytes is dropped).
  // Otherwise reports ErrUnexpectedEndOfStream when the stream ended after
  // some bytes arrived, and the stream's error unchanged in every other case
  // (ErrEndOfStream when it ended before the first). Makes no read for an
  // empty buffer.
  static platform::io::IoResult readExact(platform::io::Reader& stream,
                                          std::span<char> buffer);

 private:
  TypeTable typesById_;
  IdTable idsByType_;
  std::int64_t maxPayloadSize_;
};

}  // namespace wirecore::messaging
