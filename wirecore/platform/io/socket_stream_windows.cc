// Winsock sockets as streams. Every receive and send is overlapped and waits
// for its own completion event or for the stream's shutdown event, so that
// Shutdown from another thread ends a call that is already waiting (a
// blocking recv cannot be woken reliably on Windows).
#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2.h first: it must come before windows.h.
#include <windows.h>

#include <atomic>
#include <climits>
#include <utility>

#include "wirecore/platform/io/internal/chunk.h"
#include "wirecore/platform/io/socket_stream.h"

namespace wirecore::platform::io {
namespace {

std::error_code wsaError() { return {::WSAGetLastError(), OsCategory()}; }

// Winsock is started once per process, on first use, and never cleaned up.
std::error_code startWinsock() {
  static const int result = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return result == 0 ? std::error_code()
                     : std::error_code(result, OsCategory());
}

SOCKET newSocket() {
  return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

class SocketCloser {
 public:
  explicit SocketCloser(SOCKET socket) : socket_(socket) {}
  SocketCloser(const SocketCloser&) = delete;
  SocketCloser& operator=(const SocketCloser&) = delete;
  ~SocketCloser() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
  }
  SOCKET get() const { return socket_; }
  SOCKET release() { return std::exchange(socket_, INVALID_SOCKET); }

 private:
  SOCKET socket_;
};

bool sameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_family == b.sin_family && a.sin_port == b.sin_port &&
         a.sin_addr.s_addr == b.sin_addr.s_addr;
}

}  // namespace

struct SocketStream::State {
  SOCKET socket = INVALID_SOCKET;
  HANDLE readDone = nullptr;   // manual-reset: the overlapped receive completed
  HANDLE writeDone = nullptr;  // manual-reset: the overlapped send completed
  HANDLE shutEvent = nullptr;  // manual-reset: set by Shutdown, never reset
  // Also set by Shutdown, so later calls end without a system call; the
  // event is what ends a call already waiting.
  std::atomic<bool> shut{false};

  ~State() {
    if (socket != INVALID_SOCKET) ::closesocket(socket);
    for (HANDLE event : {readDone, writeDone, shutEvent}) {
      if (event != nullptr) ::CloseHandle(event);
    }
  }

  struct Made {
    std::unique_ptr<State> state;
    std::error_code error;
  };

  // Takes ownership of `socket` (closed again on error) and makes the events.
  static Made Make(SOCKET socket) {
    auto state = std::make_unique<State>();
    state->socket = socket;
    for (HANDLE* event :
         {&state->readDone, &state->writeDone, &state->shutEvent}) {
      *event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
      if (*event == nullptr) return {nullptr, LastOsError()};
    }
    return {std::move(state), {}};
  }

  // Waits for the overlapped operation `op` or for Shutdown; after Shutdown
  // the operation is cancelled and waited for, so `op` may go out of scope.
  IoResult finish(OVERLAPPED& op) {
    HANDLE events[2] = {op.hEvent, shutEvent};
    if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
      ::CancelIoEx(reinterpret_cast<HANDLE>(socket), &op);
    }
    DWORD transferred = 0;
    DWORD flags = 0;
    if (!::WSAGetOverlappedResult(socket, &op, &transferred, TRUE, &flags)) {
      return {0, wsaError()};
    }
    return {transferred, {}};
  }
};

SocketStream::SocketStream(std::unique_ptr<State> state)
    : state_(std::move(state)) {}

SocketStream::~SocketStream() = default;

SocketStream::OpenResult SocketStream::Adopt(NativeSocket socket) {
  if (std::error_code error = startWinsock()) {
    ::closesocket(static_cast<SOCKET>(socket));
    return {nullptr, error};
  }
  State::Made made = State::Make(static_cast<SOCKET>(socket));
  if (made.error) return {nullptr, made.error};
  return {
      std::unique_ptr<SocketStream>(new SocketStream(std::move(made.state))),
      {}};
}

SocketStream::PairResult SocketStream::LoopbackPair() {
  if (std::error_code error = startWinsock()) return {nullptr, nullptr, error};
  SocketCloser listener(newSocket());
  if (listener.get() == INVALID_SOCKET) return {nullptr, nullptr, wsaError()};
  // No other socket may bind the same port while ours listens.
  BOOL exclusive = TRUE;
  ::setsockopt(listener.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // any free port
  int length = sizeof address;
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address),
             sizeof address) != 0 ||
      ::listen(listener.get(), 8) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address),
                    &length) != 0) {
    return {nullptr, nullptr, wsaError()};
  }

  SocketCloser client(newSocket());
  if (client.get() == INVALID_SOCKET) return {nullptr, nullptr, wsaError()};
  if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&address),
                sizeof address) != 0) {
    return {nullptr, nullptr, wsaError()};
  }
  sockaddr_in clientAddress{};
  length = sizeof clientAddress;
  if (::getsockname(client.get(), reinterpret_cast<sockaddr*>(&clientAddress),
                    &length) != 0) {
    return {nullptr, nullptr, wsaError()};
  }

  // Accept until the peer is our own client: another local program may have
  // connected to the port in the meantime.
  for (;;) {
    sockaddr_in peer{};
    length = sizeof peer;
    SocketCloser server(
        ::accept(listener.get(), reinterpret_cast<sockaddr*>(&peer), &length));
    if (server.get() == INVALID_SOCKET) {
      if (::WSAGetLastError() == WSAECONNRESET) continue;
      return {nullptr, nullptr, wsaError()};
    }
    if (!sameAddress(peer, clientAddress)) continue;  // closes the stranger
    for (SOCKET end : {client.get(), server.get()}) {
      BOOL noDelay = TRUE;
      ::setsockopt(end, IPPROTO_TCP, TCP_NODELAY,
                   reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    }
    State::Made first = State::Make(client.release());
    State::Made second = State::Make(server.release());
    if (first.error || second.error) {
      return {nullptr, nullptr, first.error ? first.error : second.error};
    }
    return {
        std::unique_ptr<SocketStream>(new SocketStream(std::move(first.state))),
        std::unique_ptr<SocketStream>(
            new SocketStream(std::move(second.state))),
        {}};
  }
}

IoResult SocketStream::Read(std::span<char> buffer) {
  if (buffer.empty()) return {};
  State& state = *state_;
  if (state.shut.load(std::memory_order_relaxed)) return {0, ErrEndOfStream};
  WSABUF chunk{
      static_cast<ULONG>(buffer.size() > ULONG_MAX ? ULONG_MAX : buffer.size()),
      buffer.data()};
  OVERLAPPED op{};
  op.hEvent = state.readDone;
  ::ResetEvent(state.readDone);
  DWORD received = 0;
  DWORD flags = 0;
  IoResult result;
  if (::WSARecv(state.socket, &chunk, 1, &received, &flags, &op, nullptr) ==
      0) {
    result.count = received;  // completed at once
  } else if (::WSAGetLastError() == WSA_IO_PENDING) {
    result = state.finish(op);
  } else {
    result.error = wsaError();
  }
  if (result.error) {
    // A read that Shutdown cancelled or refused is the end of the stream.
    if (state.shut.load(std::memory_order_relaxed)) return {0, ErrEndOfStream};
    return result;
  }
  if (result.count == 0) return {0, ErrEndOfStream};  // the peer ended its side
  return result;
}

IoResult SocketStream::Write(std::string_view bytes) {
  State& state = *state_;
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (state.shut.load(std::memory_order_relaxed)) {
      return {done, std::error_code(WSAESHUTDOWN, OsCategory())};
    }
    WSABUF chunk{internal::ChunkSize(bytes.size() - done),
                 const_cast<char*>(bytes.data() + done)};
    OVERLAPPED op{};
    op.hEvent = state.writeDone;
    ::ResetEvent(state.writeDone);
    DWORD sent = 0;
    IoResult step;
    if (::WSASend(state.socket, &chunk, 1, &sent, 0, &op, nullptr) == 0) {
      step.count = sent;
    } else if (::WSAGetLastError() == WSA_IO_PENDING) {
      step = state.finish(op);
    } else {
      step.error = wsaError();
    }
    done += step.count;
    if (step.error) return {done, step.error};
    if (step.count == 0) return {done, ErrShortWrite};
  }
  return {done, {}};
}

void SocketStream::Shutdown() {
  State& state = *state_;
  state.shut.store(true, std::memory_order_relaxed);
  // Only the sending side is shut at the socket: it gives the peer a clean
  // end of stream, where shutting the receiving side with data unread would
  // reset the connection. Our own reads end through the event.
  ::shutdown(state.socket, SD_SEND);
  ::SetEvent(state.shutEvent);
}

}  // namespace wirecore::platform::io
