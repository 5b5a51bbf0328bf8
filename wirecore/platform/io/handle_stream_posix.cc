#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "wirecore/platform/io/handle_stream.h"
#include "wirecore/platform/io/internal/fd.h"

namespace wirecore::platform::io {
namespace {

// A pipe whose two ends are closed on exec from the start, so that a
// program starting another on some other thread never hands them on.
bool makePipe(int ends[2], int flags = 0) {
  return ::pipe2(ends, O_CLOEXEC | flags) == 0;
}

bool setNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ((flags & O_NONBLOCK) != 0 ||
                        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0);
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Waits until `fd` is ready for `events` or the wake pipe `wake` has been
// written to. Returns 1 when `fd` is ready (or has failed: the next call on
// it says how), 0 when woken, -1 with errno set on error.
int waitReadyOrWoken(int fd, short events, int wake) {
  pollfd ready[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
  for (;;) {
    const int n = ::poll(ready, 2, -1);
    if (n > 0) return ready[1].revents != 0 ? 0 : 1;
    if (n < 0 && errno != EINTR) return -1;
  }
}

// Runs `write` (a whole write to `fd`) with SIGPIPE blocked on this thread,
// and takes back the SIGPIPE that a write to a pipe without a reader
// raises, unless one was already pending. The write then just fails with
// EPIPE, and the process's signal dispositions stay as the program set them.
template <class Write>
IoResult writeWithoutSigpipe(Write write) {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  sigset_t pending;
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

  const IoResult result = write();

  if (result.error == std::errc::broken_pipe && !wasPending) {
    const timespec noWait{};
    while (::sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 &&
           errno == EINTR) {
    }
  }
  if (sigismember(&before, SIGPIPE) != 1)
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return result;
}

}  // namespace

struct HandleStream::State {
  int readFd = -1;
  int writeFd = -1;  // non-blocking: a full pipe is waited for with poll
  // Shutdown writes one byte into wake[1] and nobody ever reads it, so from
  // then on every poll of wake[0] reports it readable at once: a read or a
  // write that waits polls its own descriptor and wake[0] together.
  int wake[2] = {-1, -1};
  std::atomic<bool> shut{false};

  ~State() {
    for (int fd :
         {readFd, writeFd == readFd ? -1 : writeFd, wake[0], wake[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
};

HandleStream::HandleStream(std::unique_ptr<State> state)
    : state_(std::move(state)) {}

HandleStream::~HandleStream() = default;

HandleStream::OpenResult HandleStream::Adopt(NativeHandle readHandle,
                                             NativeHandle writeHandle) {
  auto state = std::make_unique<State>();
  state->readFd = static_cast<int>(readHandle);
  state->writeFd = static_cast<int>(writeHandle);
  // A blocking write cannot be woken from another thread, so the write end
  // does not block: a write that finds the pipe full waits in poll, on the
  // pipe and on the wake pipe at once. The wake pipe does not block either,
  // so a repeated Shutdown that finds it full just goes on.
  if (!makePipe(state->wake, O_NONBLOCK) || !setNonBlocking(state->writeFd))
    return {nullptr, LastOsError()};  // closes the handles
  return {std::unique_ptr<HandleStream>(new HandleStream(std::move(state))),
          {}};
}

HandleStream::PairResult HandleStream::PipePair() {
  int forward[2];   // first writes, second reads
  int backward[2];  // second writes, first reads
  if (!makePipe(forward)) return {nullptr, nullptr, LastOsError()};
  if (!makePipe(backward)) {
    const std::error_code error = LastOsError();
    ::close(forward[0]);
    ::close(forward[1]);
    return {nullptr, nullptr, error};
  }
  OpenResult first = Adopt(backward[0], forward[1]);
  OpenResult second = Adopt(forward[0], backward[1]);
  if (first.error || second.error) {
    return {nullptr, nullptr, first.error ? first.error : second.error};
  }
  return {std::move(first.stream), std::move(second.stream), {}};
}

IoResult HandleStream::Read(std::span<char> buffer) {
  if (buffer.empty()) return {};
  State& state = *state_;
  // A blocking read cannot be woken from another thread, so wait for data
  // or for the wake pipe first; the read after a ready poll does not block.
  // (It may still find nothing when the read handle is the non-blocking
  // write handle too and someone else took the data: then wait again.)
  for (;;) {
    if (state.shut.load(std::memory_order_relaxed)) return {0, ErrEndOfStream};
    const int ready = waitReadyOrWoken(state.readFd, POLLIN, state.wake[0]);
    if (ready < 0) return {0, LastOsError()};
    if (ready == 0) return {0, ErrEndOfStream};
    IoResult result = internal::ReadFd(state.readFd, buffer);
    if (result.error.category() == OsCategory() &&
        wouldBlock(result.error.value())) {
      continue;
    }
    return result;
  }
}

IoResult HandleStream::Write(std::string_view bytes) {
  State& state = *state_;
  if (state.shut.load(std::memory_order_relaxed)) {
    return {0, std::error_code(EPIPE, OsCategory())};
  }
  return writeWithoutSigpipe([&] {
    return internal::WriteAll(bytes, [&](const char* data, std::size_t size) {
      for (;;) {
        // Shutdown ends a write in progress too, between two pieces.
        if (state.shut.load(std::memory_order_relaxed)) {
          errno = EPIPE;
          return ssize_t{-1};
        }
        const ssize_t n = ::write(state.writeFd, data, size);
        if (n >= 0 || !wouldBlock(errno)) return n;
        // The pipe is full: wait for room or for Shutdown. An error or a
        // hang-up of the pipe wakes the poll too; the next write reports it.
        const int ready =
            waitReadyOrWoken(state.writeFd, POLLOUT, state.wake[0]);
        if (ready < 0) return ssize_t{-1};
        if (ready == 0) {
          errno = EPIPE;
          return ssize_t{-1};
        }
      }
    });
  });
}

void HandleStream::Shutdown() {
  state_->shut.store(true, std::memory_order_relaxed);
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = ::write(state_->wake[1], &byte, 1);
}

}  // namespace wirecore::platform::io
