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

// A pipe whose two ends are closed on exec.
bool makePipe(int ends[2]) {
  if (::pipe(ends) != 0) return false;
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  return true;
}

// Runs one write with SIGPIPE blocked on this thread, and takes back the
// SIGPIPE that a write to a pipe without a reader raises, unless one was
// already pending. The write then just fails with EPIPE, and the process's
// signal dispositions stay as the program set them.
IoResult writeWithoutSigpipe(int fd, std::string_view bytes) {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  sigset_t pending;
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

  const IoResult result = internal::WriteAllFd(fd, bytes);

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
  int writeFd = -1;
  // Shutdown writes one byte into wake[1] and nobody ever reads it, so from
  // then on every poll of wake[0] reports it readable at once.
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
  if (!makePipe(state->wake))
    return {nullptr, LastOsError()};  // closes the handles
  ::fcntl(state->wake[1], F_SETFL, O_NONBLOCK);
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
  if (state_->shut.load(std::memory_order_relaxed)) return {0, ErrEndOfStream};
  // A blocking read cannot be woken from another thread, so wait for data
  // or for the wake pipe first; the read after a ready poll does not block.
  pollfd ready[2] = {{state_->readFd, POLLIN, 0}, {state_->wake[0], POLLIN, 0}};
  for (;;) {
    const int n = ::poll(ready, 2, -1);
    if (n > 0) break;
    if (n < 0 && errno != EINTR) return {0, LastOsError()};
  }
  if (ready[1].revents != 0) return {0, ErrEndOfStream};
  return internal::ReadFd(state_->readFd, buffer);
}

IoResult HandleStream::Write(std::string_view bytes) {
  if (state_->shut.load(std::memory_order_relaxed)) {
    return {0, std::error_code(EPIPE, OsCategory())};
  }
  return writeWithoutSigpipe(state_->writeFd, bytes);
}

void HandleStream::Shutdown() {
  state_->shut.store(true, std::memory_order_relaxed);
  const char byte = 0;
  // The pipe is non-blocking: a repeated Shutdown that finds it full is fine.
  [[maybe_unused]] const ssize_t n = ::write(state_->wake[1], &byte, 1);
}

}  // namespace wirecore::platform::io
