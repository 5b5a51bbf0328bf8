// The main job of the library, end to end: sets up logging in console mode
// with a log file, builds the shared codec, opens a loopback connection pair,
// registers handlers, sends a record of every kind both ways, shows what
// arrives, computes a digest, ends the stream and shows the log file.
//
//   wirecore_demo [log-file]
//
// The styled console lines appear on standard error as they are written; the
// log file holds the JSON records of the file and combined loggers and the
// plain lines of the default and plain line loggers.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "examples/demo_handlers.h"
#include "wirecore/logging/log.h"
#include "wirecore/logging/setup.h"
#include "wirecore/messaging/codec/message.h"
#include "wirecore/messaging/connection/kinds.h"
#include "wirecore/messaging/connection/message_connection.h"
#include "wirecore/messaging/connection/shared_codec.h"
#include "wirecore/messaging/digest/digest.h"
#include "wirecore/platform/io/file_writer.h"
#include "wirecore/platform/io/socket_stream.h"
#include "wirecore/platform/lines/lines.h"
#include "wirecore/platform/log/settings.h"

namespace {

using namespace wirecore::messaging;
using namespace wirecore::logging;
using wirecore::platform::io::FileWriter;
using wirecore::platform::io::SocketStream;

// One record of every kind.
std::vector<Message> everyKind(const std::string& from) {
  return {
      Message::Make<MessageKind1>(from, "b", "c", "d", "e", "f", "g",
                                  std::int64_t{-1}, "h", "i", "j"),
      Message::Make<MessageKind2>(from, "two"),
      Message::Make<MessageKind3>(),
      Message::Make<MessageKind4>(from, "four", std::int64_t{4}, "x"),
      Message::Make<MessageKind5>(from, "five", "x", std::int64_t{5}),
      Message::Make<MessageKind6>(from, "six"),
      Message::Make<MessageKind7>(
          from, std::vector<TextTriple>{{"t1", "t2", "t3"}},
          std::map<std::string, std::string>{{"colour", "green"}}),
      Message::Make<MessageKind8>(from, "eight"),
      Message::Make<MessageKind9>(from, "nine", std::int64_t{9}, "x", "y",
                                  std::uint16_t{8080}, std::uint16_t{443}, "z"),
      Message::Make<MessageKind10>(from + ": a bare text"),
      Message::Make<MessageKind11>(from, "eleven"),
      Message::Make<MessageKind12>(),
      Message::Make<MessageKind13>(from, "b", "c", "d", "e"),
  };
}

// Prints one line of a handler on standard output.
void printLine(const std::string& line) { std::printf("%s\n", line.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  const std::string path =
      argc > 1 ? argv[1]
               : (std::filesystem::temp_directory_path() / "wirecore-demo.log")
                     .string();
  std::filesystem::remove(path);
  auto opened = FileWriter::Open(path);
  if (opened.error) {
    std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(),
                 opened.error.message().c_str());
    return 1;
  }
  SetupLogging(*opened.writer, /*consoleMode=*/true);
  InitSharedCodec();
  // Other code's loggers: both write into the log file as plain lines.
  wirecore::platform::log::DefaultLogger()
      .Info()
      .Str("from", "default")
      .Msg("demo starting");
  wirecore::platform::lines::Printf("plain line logger: demo starting");

  auto pair = SocketStream::LoopbackPair();
  if (pair.error) {
    std::fprintf(stderr, "no loopback connection: %s\n",
                 pair.error.message().c_str());
    return 1;
  }
  {
    wirecore_demo::Arrivals leftArrivals, rightArrivals;
    MessageConnection left(*pair.first);
    MessageConnection right(*pair.second);
    wirecore_demo::RegisterHandlers(left, "left", leftArrivals, printLine);
    wirecore_demo::RegisterHandlers(right, "right", rightArrivals, printLine);
    left.Start();
    right.Start();

    LogInfo(TargetBoth).Msg("sending a record of every kind both ways");
    const std::vector<Message> fromLeft = everyKind("left");
    const std::vector<Message> fromRight = everyKind("right");
    for (const Message& message : fromLeft) left.Send(message);
    for (const Message& message : fromRight) right.Send(message);
    rightArrivals.WaitFor(static_cast<int>(fromLeft.size()));
    leftArrivals.WaitFor(static_cast<int>(fromRight.size()));

    const std::string digest = ComputeDigest("left", "right", 13);
    std::printf("digest of \"left\", \"right\", 13: %s\n", digest.c_str());
    LogInfo(TargetBoth).Str("digest", digest).Msg("computed a digest");

    // Ending the stream ends both connections: each reader reports the end
    // at error level and closes its connection's signal.
    pair.first->Shutdown();
    left.Closed().Wait();
    right.Closed().Wait();
  }
  LogWarn(TargetBoth).Msg("both connections ended");
  opened.writer.reset();  // closes the file

  std::cout << "--- " << path << " ---\n"
            << std::ifstream(path).rdbuf() << std::flush;
  return 0;
}
