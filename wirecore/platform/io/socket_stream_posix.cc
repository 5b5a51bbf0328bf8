#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "wirecore/platform/io/internal/fd.h"
#include "wirecore/platform/io/socket_stream.h"

namespace wirecore::platform::io {
namespace {

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // SO_NOSIGPIPE is set on the socket instead
#endif

// Closes a descriptor unless it has been released.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Sockets are closed on exec from the start, so that a program starting
// another on some other thread never hands them on.
int newSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// A send to a peer that has gone must fail, not raise SIGPIPE.
void suppressSigpipe([[maybe_unused]] int fd) {
#if !defined(MSG_NOSIGNAL) && defined(SO_NOSIGPIPE)
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
}

// The options of both ends of a loopback pair: no SIGPIPE, no Nagle delay
// (a message is sent when it is written).
void configure(int fd) {
  suppressSigpipe(fd);
  int noDelay = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
}

bool sameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_family == b.sin_family && a.sin_port == b.sin_port &&
         a.sin_addr.s_addr == b.sin_addr.s_addr;
}

}  // namespace

struct SocketStream::State {
  int fd;
  // Set by Shutdown; later reads end at once instead of delivering what
  // the OS still holds. Relaxed is enough: the shutdown call itself is what
  // ends a read in progress, the flag only makes later reads consistent.
  std::atomic<bool> shut{false};
};

SocketStream::SocketStream(std::unique_ptr<State> state)
    : state_(std::move(state)) {}

SocketStream::~SocketStream() { ::close(state_->fd); }

SocketStream::OpenResult SocketStream::Adopt(NativeSocket socket) {
  auto state = std::make_unique<State>();
  state->fd = static_cast<int>(socket);
  suppressSigpipe(state->fd);
  return {std::unique_ptr<SocketStream>(new SocketStream(std::move(state))),
          {}};
}

SocketStream::PairResult SocketStream::LoopbackPair() {
  FdCloser listener(newSocket());
  if (listener.get() < 0) return {nullptr, nullptr, LastOsError()};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // any free port
  socklen_t length = sizeof address;
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address),
             sizeof address) != 0 ||
      ::listen(listener.get(), 8) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address),
                    &length) != 0) {
    return {nullptr, nullptr, LastOsError()};
  }

  FdCloser client(newSocket());
  if (client.get() < 0) return {nullptr, nullptr, LastOsError()};
  int rc;
  do {
    rc = ::connect(client.get(), reinterpret_cast<const sockaddr*>(&address),
                   sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return {nullptr, nullptr, LastOsError()};
  sockaddr_in clientAddress{};
  length = sizeof clientAddress;
  if (::getsockname(client.get(), reinterpret_cast<sockaddr*>(&clientAddress),
                    &length) != 0) {
    return {nullptr, nullptr, LastOsError()};
  }

  // Accept until the peer is our own client: another local program may have
  // connected to the port in the meantime.
  for (;;) {
    sockaddr_in peer{};
    length = sizeof peer;
    const int accepted =
        ::accept4(listener.get(), reinterpret_cast<sockaddr*>(&peer), &length,
                  SOCK_CLOEXEC);
    if (accepted < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return {nullptr, nullptr, LastOsError()};
    }
    FdCloser server(accepted);
    if (!sameAddress(peer, clientAddress)) continue;  // closes the stranger
    configure(client.get());
    configure(server.get());
    auto first = std::make_unique<State>();
    first->fd = client.release();
    auto second = std::make_unique<State>();
    second->fd = server.release();
    return {std::unique_ptr<SocketStream>(new SocketStream(std::move(first))),
            std::unique_ptr<SocketStream>(new SocketStream(std::move(second))),
            {}};
  }
}

IoResult SocketStream::Read(std::span<char> buffer) {
  if (buffer.empty()) return {};
  if (state_->shut.load(std::memory_order_relaxed)) return {0, ErrEndOfStream};
  for (;;) {
    const ssize_t n = ::recv(state_->fd, buffer.data(), buffer.size(), 0);
    if (n > 0) return {static_cast<std::size_t>(n), {}};
    if (n == 0) return {0, ErrEndOfStream};
    if (errno != EINTR) return {0, LastOsError()};
  }
}

IoResult SocketStream::Write(std::string_view bytes) {
  const int fd = state_->fd;
  return internal::WriteAll(bytes, [fd](const char* data, std::size_t size) {
    return ::send(fd, data, size, kSendFlags);
  });
}

void SocketStream::Shutdown() {
  state_->shut.store(true, std::memory_order_relaxed);
  // Wakes a blocked recv (it returns 0) and a blocked send (EPIPE), and
  // sends the peer the end of the stream. A repeated call fails harmlessly.
  ::shutdown(state_->fd, SHUT_RDWR);
}

}  // namespace wirecore::platform::io
