// A SocketStream is a ByteStream over a connected stream socket (TCP). It
// owns the socket and closes it when destroyed.
//
//   auto pair = SocketStream::LoopbackPair();
//   if (pair.error) ...
//   pair.first->Write("ping");              // arrives at pair.second
//   pair.second->Shutdown();                // its blocked Read now ends
//
// Read makes one receive call: it delivers 1..n bytes, or reports
// ErrEndOfStream once the peer has ended its side (or this stream was shut
// down), or the OS error. Write hands all the bytes to the socket, in as many
// send calls as it takes, or reports the first error with the count sent
// before it; a write never raises SIGPIPE. Nothing is buffered in the
// stream: every Read and Write is a call into the OS. A Read or Write that
// waits (for data, or for room while the peer does not read) waits for
// Shutdown too. On POSIX the sockets that LoopbackPair makes are closed on
// exec from the start.
//
// Concurrency: one Read and one Write may be in progress at once, on
// different threads; Shutdown may be called from any thread at any time,
// any number of times. Destroy the stream only after every call has returned.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>

#include "wirecore/platform/io/io.h"

namespace wirecore::platform::io {

class SocketStream final : public ByteStream {
 public:
  // A socket of the OS: a file descriptor on POSIX, a SOCKET on Windows.
  using NativeSocket = std::uintptr_t;
  struct OpenResult;
  struct PairResult;

  // Takes ownership of `socket`, a connected stream socket. On Windows it
  // must allow overlapped I/O (sockets made by socket() do).
  static OpenResult Adopt(NativeSocket socket);

  // Two streams connected to each other over TCP on 127.0.0.1, for tests,
  // examples and benchmarks. The connection is made and accepted inside the
  // call, and the accepted peer is checked to be the connecting socket, so
  // no other program can slip in. TCP_NODELAY is set on both ends.
  static PairResult LoopbackPair();

  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;
  ~SocketStream() override;

  IoResult Read(std::span<char> buffer) override;
  IoResult Write(std::string_view bytes) override;

  // Ends the stream in both directions: a Read in progress or begun later
  // reports ErrEndOfStream, a Write in progress (one blocked because the
  // peer does not read too) or begun later fails, and
  // the peer's reads report ErrEndOfStream once they have taken the data
  // already sent. The socket stays open until the stream is destroyed.
  // This is how a program ends a connection that reads from this stream.
  void Shutdown();

 private:
  struct State;
  explicit SocketStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

struct SocketStream::OpenResult {
  std::unique_ptr<SocketStream> stream;  // null on error
  std::error_code error;
};

struct SocketStream::PairResult {
  std::unique_ptr<SocketStream> first;  // both null on error
  std::unique_ptr<SocketStream> second;
  std::error_code error;
};

}  // namespace wirecore::platform::io
