/*
 * Feeds four prepared frames through a real connection over a memory stream and compares the
 * printed lines, in order, with the expected ones. An absent message sits between ordinary
 * records, which shows that reading goes on after it.
 */
#include "examples/demo_handlers.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "wirecore/logging/log.h"
#include "wirecore/messaging/codec/frame.h"
#include "wirecore/messaging/connection/kinds.h"
#include "wirecore/messaging/connection/message_connection.h"
#include "wirecore/messaging/connection/shared_codec.h"
#include "wirecore/platform/io/memory_stream.h"

namespace wirecore_demo {
namespace {

using wirecore::messaging::Message;
using wirecore::messaging::MessageConnection;
using wirecore::messaging::MessageKind2;
using wirecore::messaging::MessageKind6;
using wirecore::messaging::SharedCodec;

std::string frameOf(const Message& message) {
  std::string frame;
  EXPECT_FALSE(SharedCodec().encodeFrame(message, frame));
  return frame;
}

// A frame of kind 6 whose payload is the JSON literal null: it arrives as
// an absent message.
std::string nullFrame() {
  std::string frame = frameOf(Message::Make<MessageKind6>());
  // Keeps only the header, and with it the kind, then overwrites the length at offset 1 with 4,
  // the size of "null".
  frame.resize(wirecore::messaging::kFrameHeaderSize);
  wirecore::messaging::PutFrameLength(frame.data() + 1, 4);
  return frame + "null";
}

TEST(DemoHandlers, ShowAnAbsentMessageAndTheRecordsAroundIt) {
  wirecore::messaging::InitSharedCodec();
  // Even an empty set is needed: the default handler logs, and LogInfo dereferences the current
  // set, which is null until one is published.
  wirecore::logging::PublishLoggers({});  // the log file is not under test
  wirecore::platform::io::MemoryStream stream(
      frameOf(Message::Make<MessageKind6>("before", "")) + nullFrame() +
      frameOf(Message::Make<MessageKind2>("a", "b")) +
      frameOf(Message::Make<MessageKind6>("after", "\xc2\x9b")));
  // These outlive the connection, whose handlers refer to them.
  std::mutex mutex;
  std::vector<std::string> lines;  // guarded by mutex
  Arrivals arrivals;
  {
    MessageConnection connection(stream);
    // Handlers are registered before Start because the frames are already waiting in the stream.
    RegisterHandlers(connection, "test", arrivals,
                     [&](const std::string& line) {
                       std::lock_guard lock(mutex);
                       lines.push_back(line);
                     });
    connection.Start();
    // Three arrivals come through the default handler and one through the MessageKind2 handler.
    arrivals.WaitFor(4);
    connection.Closed().Wait();
  }
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                R"(test: got MessageKind6 {"text1":"before","text2":""})",
                "test: got null",
                "test: MessageKind2 handler got {a, b}",
                R"(test: got MessageKind6 {"text1":"after","text2":"\u009b"})",
            }));
}

}  // namespace
}  // namespace wirecore_demo
