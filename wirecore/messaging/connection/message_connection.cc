#include "wirecore/messaging/connection/message_connection.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>

#include "wirecore/logging/log.h"
#include "wirecore/messaging/connection/shared_codec.h"
#include "wirecore/platform/io/errors.h"
#include "wirecore/platform/json/text.h"

namespace wirecore::messaging {
namespace {

using platform::json::RecordType;

// The one argument of an unhandled-record report. The record is turned into
// text only inside the formatter, so a disabled level costs nothing.
struct ShownMessage {
  const Message& message;
};

// "MessageKind9" for "wirecore::messaging::MessageKind9": the kind without
// the namespaces, which say nothing in a report.
std::string_view kindName(const RecordType& type) {
  const std::string_view name = type.Name();
  const std::string_view head = name.substr(0, name.find('<'));
  const std::size_t colons = head.rfind("::");
  return colons == std::string_view::npos ? name : name.substr(colons + 2);
}

}  // namespace
}  // namespace wirecore::messaging

// Shows a record as its kind and its JSON form: `MessageKind2 {"text1":"a"}`,
// or `null` for an absent message. The JSON text is the shown form, with
// every control character and every character a terminal or a line reader
// acts on escaped, so nothing a peer sent can break a line or drive a
// terminal, and the report stays valid JSON.
template <>
struct fmt::formatter<wirecore::messaging::ShownMessage> {
  constexpr auto parse(format_parse_context& ctx) -> decltype(ctx.begin()) {
    return ctx.begin();
  }

  template <class FormatContext>
  auto format(const wirecore::messaging::ShownMessage& shown,
              FormatContext& ctx) const -> decltype(ctx.out()) {
    const wirecore::messaging::Message& message = shown.message;
    const auto* type = message.Type();
    if (type == nullptr) return fmt::format_to(ctx.out(), "null");
    std::string json;
    if (std::error_code error = type->Encode(message.Record().get(), json)) {
      return fmt::format_to(ctx.out(), "{} (no JSON form: {})",
                            wirecore::messaging::kindName(*type), error);
    }
    std::string shownJson;
    shownJson.reserve(json.size());
    wirecore::platform::json::AppendShown(shownJson, json);
    return fmt::format_to(ctx.out(), "{} {}",
                          wirecore::messaging::kindName(*type), shownJson);
  }
};

namespace wirecore::messaging {

using logging::LogError;
using logging::LogInfo;
using logging::TargetBoth;

MessageConnection::MessageConnection(platform::io::ByteStream& stream,
                                     std::size_t queueCapacity)
    : stream_(stream), outgoing_(queueCapacity) {}

MessageConnection::~MessageConnection() {
  if (reader_.joinable()) reader_.join();
  if (writer_.joinable()) writer_.join();
}

void MessageConnection::Start() {
  reader_ = std::thread([this] { runReader(); });
  writer_ = std::thread([this] { runWriter(); });
}

std::error_code MessageConnection::Send(Message message) {
  if (!outgoing_.PutOrClosed(std::move(message), closed_))
    return platform::io::ErrEndOfStream;
  return {};
}

void MessageConnection::Handle(const Message& prototype,
                               MessageHandler handler) {
  const RecordType* key = prototype.Type();
  auto entry = std::find_if(handlers_.begin(), handlers_.end(),
                            [key](const auto& e) { return e.first == key; });
  if (entry != handlers_.end()) {
    entry->second = std::move(handler);
  } else {
    handlers_.emplace_back(key, std::move(handler));
  }
}

void MessageConnection::SetDefaultHandler(MessageHandler handler) {
  defaultHandler_ = std::move(handler);
}

void MessageConnection::runReader() {
  for (;;) {
    // The codec is looked up anew for every frame.
    ReadResult result = SharedCodec().ReadMessage(stream_);
    if (result.error) {
      // A record returned beside the error failed to decode: nobody sees it.
      LogError(TargetBoth).Msgf(readErrorFormat, result.error);
      closed_.Close();  // the last act: the connection has ended
      return;
    }
    dispatch(std::move(result.message));
  }
}

void MessageConnection::dispatch(Message message) {
  const RecordType* key = message.Type();
  for (auto& [type, handler] : handlers_) {
    if (type == key) {
      handler(std::move(message));
      return;
    }
  }
  if (defaultHandler_) {
    defaultHandler_(std::move(message));
    return;
  }
  LogInfo(TargetBoth).Msgf(unhandledMessageFormat, ShownMessage{message});
}

void MessageConnection::runWriter() {
  // Takes queued records before the closed signal, so it ends at the first
  // wait that finds the signal closed and the queue empty.
  while (std::optional<Message> next = outgoing_.TakeOrClosed(closed_)) {
    if (std::error_code error = SharedCodec().WriteMessage(stream_, *next)) {
      LogError(TargetBoth).Msgf(writeErrorFormat, error);
    }
  }
}

}  // namespace wirecore::messaging
