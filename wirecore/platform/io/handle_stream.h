// A HandleStream is a ByteStream over two handles of the OS, one read from
// and one written to: the two ends of two pipes, a FIFO, a character device,
// or one handle that does both. It owns the handles and closes them when
// destroyed (a handle given for both directions is closed once). It is not
// meant for regular files, which have positions.
//
//   auto pair = HandleStream::PipePair();    // two streams joined by pipes
//   pair.first->Write("ping");               // arrives at pair.second
//   pair.second->Shutdown();                 // its blocked Read now ends
//
// Read makes one read call: it delivers 1..n bytes, or reports
// ErrEndOfStream once the writing end has been closed (or this stream was
// shut down), or the OS error. Write hands over all the bytes or reports the
// first error with the count written before it; on POSIX it never raises
// SIGPIPE, and the process's signal dispositions are left alone. Nothing is
// buffered in the stream.
//
// Every read and write that waits (for data, or for room in a full pipe)
// waits for Shutdown too, whichever comes first, so Shutdown ends a stream
// at once whatever its peer does.
//
// POSIX: Adopt puts the write handle into non-blocking mode (O_NONBLOCK,
// which every duplicate of the handle shares); a write that finds the pipe
// full waits in poll(), on the pipe and on Shutdown at once. Every
// descriptor the stream makes is closed on exec from the start.
//
// Windows: the handles must allow overlapped I/O (FILE_FLAG_OVERLAPPED);
// PipePair's do. Reads and writes there wait for their overlapped result or
// for Shutdown, whichever comes first; handles without overlapped I/O still
// work, but Shutdown cannot end a call that is already waiting on them.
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

class HandleStream final : public ByteStream {
 public:
  // A handle of the OS: a file descriptor on POSIX, a HANDLE on Windows.
  using NativeHandle = std::intptr_t;
  struct OpenResult;
  struct PairResult;

  // Takes ownership of `readHandle` and `writeHandle` (which may be equal).
  static OpenResult Adopt(NativeHandle readHandle, NativeHandle writeHandle);

  // Two streams joined by two pipes, one per direction: what one writes the
  // other reads. For tests and examples. (On Windows these are named pipes
  // with unique names, since anonymous pipes cannot do overlapped I/O.)
  static PairResult PipePair();

  HandleStream(const HandleStream&) = delete;
  HandleStream& operator=(const HandleStream&) = delete;
  ~HandleStream() override;

  IoResult Read(std::span<char> buffer) override;
  IoResult Write(std::string_view bytes) override;

  // Ends this stream: a Read in progress or begun later reports
  // ErrEndOfStream; a Write in progress (one blocked on a full pipe too) or
  // begun later fails, with the count of the bytes it handed over before.
  // The handles stay open (so the peer sees the end only when this stream
  // is destroyed).
  void Shutdown();

 private:
  struct State;
  explicit HandleStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

struct HandleStream::OpenResult {
  std::unique_ptr<HandleStream> stream;  // null on error
  std::error_code error;
};

struct HandleStream::PairResult {
  std::unique_ptr<HandleStream> first;  // both null on error
  std::unique_ptr<HandleStream> second;
  std::error_code error;
};

}  // namespace wirecore::platform::io
