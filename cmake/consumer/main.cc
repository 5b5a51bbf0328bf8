// Logs one record and frames one message through the installed headers,
// which need C++20, fmt and Boost.
#include <string_view>

#include "wirecore/logging/log.h"
#include "wirecore/messaging/codec/message.h"
#include "wirecore/messaging/connection/kinds.h"
#include "wirecore/messaging/connection/shared_codec.h"
#include "wirecore/platform/io/memory_stream.h"
#include "wirecore/platform/io/memory_writer.h"
#include "wirecore/platform/log/settings.h"

int main() {
  namespace log = wirecore::platform::log;
  namespace messaging = wirecore::messaging;
  wirecore::platform::io::MemoryWriter out;
  wirecore::logging::PublishLoggers(
      {wirecore::logging::Logger(log::WrapWriter(out)), {}, {}});
  wirecore::logging::LogInfo(wirecore::logging::TargetFile).Msgf("{}", 1);
  if (out.Contents() != "{\"level\":\"info\",\"message\":\"1\"}\n") return 1;

  messaging::InitSharedCodec();
  wirecore::platform::io::MemoryWriter frame;
  const messaging::Message sent =
      messaging::Message::Make<messaging::MessageKind2>("a", "b");
  if (messaging::SharedCodec().WriteMessage(frame, sent)) return 2;
  wirecore::platform::io::MemoryStream in(frame.Contents());
  const auto got = messaging::SharedCodec().ReadMessage(in);
  const auto two = got.message.As<messaging::MessageKind2>();
  if (got.error || !two) return 3;
  return *two == messaging::MessageKind2{"a", "b"} ? 0 : 4;
}
