#include "wirecore/messaging/codec/codec.h"

#include <limits>
#include <new>
#include <utility>

#include "wirecore/platform/io/errors.h"
#include "wirecore/platform/json/decode.h"
#include "wirecore/platform/sync/scratch.h"

namespace wirecore::messaging {
namespace {

using platform::io::ErrEndOfStream;
using platform::io::ErrUnexpectedEndOfStream;
using platform::io::IoResult;

// Once a frame's first byte has been read, the end of the stream loses that
// frame: it is no clean end between frames.
std::error_code insideFrame(std::error_code error) {
  return error == ErrEndOfStream ? std::error_code(ErrUnexpectedEndOfStream)
                                 : error;
}

}  // namespace

bool PayloadBuffer::Resize(std::uint64_t size) noexcept {
  heap_.reset();
  size_ = 0;
  if (size > std::numeric_limits<std::size_t>::max()) return false;
  if (size > kInlineSize) {
    heap_.reset(new (std::nothrow) char[static_cast<std::size_t>(size)]);
    if (!heap_) return false;
  }
  size_ = static_cast<std::size_t>(size);
  return true;
}

std::size_t RecordBudget(std::size_t payloadSize) noexcept {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  return payloadSize > kMax / kRecordBytesPerPayloadByte
             ? kMax
             : payloadSize * kRecordBytesPerPayloadByte;
}

MessageCodec::MessageCodec(TypeTable typesById, IdTable idsByType,
                           std::int64_t maxPayloadSize)
    : typesById_(std::move(typesById)),
      idsByType_(std::move(idsByType)),
      maxPayloadSize_(maxPayloadSize) {}

// The whole call is one try block: a failed allocation anywhere on the way
// to the stream (the thread's buffer included) is the call's error.
std::error_code MessageCodec::WriteMessage(platform::io::Writer& stream,
                                           const Message& message) const try {
  // The thread's frame buffer, so that writing allocates nothing in steady
  // state; a write from inside the stream's Write, or one at thread exit,
  // gets a buffer of its own.
  const platform::sync::ScratchLease<std::string> frame;
  if (std::error_code error = encodeFrame(message, *frame)) return error;
  return stream.Write(*frame).error;
} catch (const std::bad_alloc&) {
  return std::make_error_code(std::errc::not_enough_memory);
}

ReadResult MessageCodec::ReadMessage(platform::io::Reader& stream) const {
  MessageTypeId typeId = 0;
  PayloadBuffer payload;
  if (std::error_code error = readFrame(stream, typeId, payload))
    return {Message(), error};
  return decodePayload(typeId, payload.View(), nullptr);
}

std::error_code MessageCodec::ReadMessageInto(
    platform::io::Reader& stream, const Message& destination) const {
  MessageTypeId typeId = 0;
  PayloadBuffer payload;
  if (std::error_code error = readFrame(stream, typeId, payload)) return error;
  return decodePayload(typeId, payload.View(), &destination).error;
}

std::error_code MessageCodec::encodeFrame(const Message& message,
                                          std::string& frame) const {
  frame.clear();
  const auto id = idsByType_.find(message.Type());
  if (id == idsByType_.end()) return ErrUnknownMessageType;
  std::error_code error;
  try {
    frame.resize(kFrameHeaderSize);
    error = message.Type()->Encode(message.Record().get(), frame);
  } catch (const std::bad_alloc&) {
    error = std::make_error_code(std::errc::not_enough_memory);
  }
  if (error) {
    frame.clear();
    return error;
  }
  frame[0] = static_cast<char>(id->second);
  PutFrameLength(frame.data() + kTypeIdSize,
                 static_cast<std::int64_t>(frame.size() - kFrameHeaderSize));
  return {};
}

std::error_code MessageCodec::readFrame(platform::io::Reader& stream,
                                        MessageTypeId& typeId,
                                        PayloadBuffer& payload) const {
  char id = 0;
  if (IoResult r = readExact(stream, {&id, kTypeIdSize}); r.error)
    return r.error;
  typeId = static_cast<MessageTypeId>(id);
  if (!typesById_.contains(typeId)) return ErrUnknownMessageType;

  char lengthBytes[kLengthSize];
  if (IoResult r = readExact(stream, lengthBytes); r.error)
    return insideFrame(r.error);
  const std::int64_t length = GetFrameLength(lengthBytes);
  if (maxPayloadSize_ < length) return ErrMessageTooLarge;
  if (length < 0) return ErrInvalidLength;

  if (!payload.Resize(static_cast<std::uint64_t>(length))) {
    return std::make_error_code(std::errc::not_enough_memory);
  }
  const IoResult r = readExact(stream, payload.Bytes());
  if (r.error) return insideFrame(r.error);
  if (r.count != payload.Bytes().size()) return ErrIncompleteMessage;
  return {};
}

ReadResult MessageCodec::decodePayload(MessageTypeId typeId,
                                       std::string_view payload,
                                       const Message* destination) const {
  const platform::json::RecordType* type = nullptr;
  if (destination != nullptr) {
    type = destination->Type();
    if (type == nullptr)
      return {Message(), std::make_error_code(std::errc::invalid_argument)};
  } else {
    const auto found = typesById_.find(typeId);
    if (found == typesById_.end()) return {Message(), ErrUnknownMessageType};
    type = found->second;
  }
  // The literal null stands for no record at all: the message is absent and
  // a destination keeps what it holds.
  if (platform::json::IsNullDocument(payload)) return {};
  const std::size_t budget = RecordBudget(payload.size());
  try {
    if (destination != nullptr) {
      // The whole text is checked before the destination is touched.
      return {*destination,
              type->Decode(payload, destination->Record().get(), budget)};
    }
    Message message = Message::FromUntyped(*type, type->CreateEmpty());
    std::error_code error =
        type->DecodeNew(payload, message.Record().get(), budget);
    return {std::move(message), error};
  } catch (const std::bad_alloc&) {
    return {Message(), std::make_error_code(std::errc::not_enough_memory)};
  }
}

IoResult MessageCodec::readExact(platform::io::Reader& stream,
                                 std::span<char> buffer) {
  std::size_t total = 0;
  std::error_code error;
  while (total < buffer.size() && !error) {
    const IoResult r = stream.Read(buffer.subspan(total));
    total += r.count;
    error = r.error;
  }
  if (total >= buffer.size()) return {total, {}};
  if (total > 0 && error == ErrEndOfStream)
    return {total, ErrUnexpectedEndOfStream};
  return {total, error};
}

}  // namespace wirecore::messaging
