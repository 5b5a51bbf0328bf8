// The API tour: set up logging, write two records, exchange one record over
// a loopback connection pair, compute a digest.
#include <cstdio>
#include <filesystem>
#include <string>

#include "wirecore/logging/log.h"
#include "wirecore/logging/setup.h"
#include "wirecore/messaging/connection/kinds.h"
#include "wirecore/messaging/connection/message_connection.h"
#include "wirecore/messaging/connection/shared_codec.h"
#include "wirecore/messaging/digest/digest.h"
#include "wirecore/platform/io/errors.h"
#include "wirecore/platform/io/file_writer.h"
#include "wirecore/platform/io/socket_stream.h"
#include "wirecore/platform/sync/signal.h"

using namespace wirecore::logging;
using namespace wirecore::messaging;
using wirecore::platform::io::ErrEndOfStream;
using wirecore::platform::io::FileWriter;
using wirecore::platform::io::SocketStream;
using wirecore::platform::sync::Signal;

int main() {
  // The log file is a writer the caller opens and keeps open while anything
  // may log into it.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "wirecore-tour.log";
  std::filesystem::remove(path);  // a fresh log file for each run
  FileWriter::OpenResult opened = FileWriter::Open(path.string());
  if (opened.error) return 1;
  FileWriter& logFile = *opened.writer;

  // Once, at start-up: console mode adds styled lines on standard error.
  SetupLogging(logFile, /*consoleMode=*/true);

  // Records start at a level helper, which picks a logger by the target, and
  // are written when completed. Arguments are formatted only when the level
  // is on.
  const std::string name = "a";
  const int port = 8080;
  const int ms = 4;
  LogInfo(TargetFile)
      .Str("peer", name)
      .Int("port", port)
      .Msgf("connected in {} ms", ms);
  LogError(TargetBoth).Err(ErrEndOfStream).Msg("lost the peer");

  // Messaging, once logging is set up.
  InitSharedCodec();  // once, before the first connection starts

  SocketStream::PairResult pair = SocketStream::LoopbackPair();
  if (pair.error) return 1;
  SocketStream& stream = *pair.first;  // two streams joined over TCP
  SocketStream& peerStream = *pair.second;

  MessageConnection connection(stream);  // any ByteStream the caller opened
  MessageConnection peer(peerStream);
  Signal arrived;
  peer.Handle(Message::Make<MessageKind2>(), [&arrived](Message m) {
    auto record = m.As<MessageKind2>();  // handlers run on the reader worker
    std::printf("the peer got {%s, %s}\n", record->text1.c_str(),
                record->text2.c_str());
    arrived.Close();
  });
  peer.SetDefaultHandler([](Message) { /* every other kind */ });
  connection.Start();
  peer.Start();

  // From any thread. Send waits for room in the queue, not for the write,
  // and returns ErrEndOfStream once the connection has ended.
  connection.Send(Message::Make<MessageKind2>("a", "b"));
  // Records still queued when the stream ends are dropped: wait until the
  // peer has the record, then end the stream, which ends both connections.
  arrived.Wait();
  stream.Shutdown();
  connection.Closed().Wait();
  peer.Closed().Wait();

  std::string hex = ComputeDigest("first", "second", 42);  // 64 hex digits
  std::printf("digest: %s\nlog file: %s\n", hex.c_str(), path.string().c_str());
  return 0;
}
