// Pipe handles as streams. Every read and write is overlapped and waits for
// its own completion event or for the stream's shutdown event, so that
// Shutdown from another thread ends a call that is already waiting.
#include <windows.h>

#include <atomic>
#include <string>
#include <utility>

#include "wirecore/platform/io/handle_stream.h"
#include "wirecore/platform/io/internal/chunk.h"

namespace wirecore::platform::io {
namespace {

HANDLE toHandle(HandleStream::NativeHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

HandleStream::NativeHandle toNative(HANDLE handle) {
  return reinterpret_cast<HandleStream::NativeHandle>(handle);
}

bool endsTheStream(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ||
         error == ERROR_PIPE_NOT_CONNECTED;
}

// Makes one pipe: an inbound end to read and an outbound end to write, both
// for overlapped I/O. Anonymous pipes cannot do overlapped I/O, so this is a
// named pipe with a name no other pipe has, one instance, no remote clients.
bool makePipe(HANDLE& readEnd, HANDLE& writeEnd) {
  static std::atomic<unsigned> serial{0};
  const std::wstring name = L"\\\\.\\pipe\\wirecore-" +
                            std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(serial.fetch_add(1)) + L"-" +
                            std::to_wstring(::GetTickCount64());
  constexpr DWORD kBufferSize = 64 * 1024;
  readEnd = ::CreateNamedPipeW(name.c_str(),
                               PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED |
                                   FILE_FLAG_FIRST_PIPE_INSTANCE,
                               PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT |
                                   PIPE_REJECT_REMOTE_CLIENTS,
                               1, kBufferSize, kBufferSize, 0, nullptr);
  if (readEnd == INVALID_HANDLE_VALUE) return false;
  writeEnd = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (writeEnd == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(readEnd);
    ::SetLastError(error);
    return false;
  }
  return true;
}

}  // namespace

struct HandleStream::State {
  HANDLE readHandle = INVALID_HANDLE_VALUE;
  HANDLE writeHandle = INVALID_HANDLE_VALUE;
  HANDLE readDone = nullptr;   // manual-reset: the overlapped read completed
  HANDLE writeDone = nullptr;  // manual-reset: the overlapped write completed
  HANDLE shutEvent = nullptr;  // manual-reset: set by Shutdown, never reset
  // Also set by Shutdown, so later calls end without a system call; the
  // event is what ends a call already waiting.
  std::atomic<bool> shut{false};

  ~State() {
    for (HANDLE handle :
         {readHandle,
          writeHandle == readHandle ? INVALID_HANDLE_VALUE : writeHandle}) {
      if (handle != INVALID_HANDLE_VALUE && handle != nullptr)
        ::CloseHandle(handle);
    }
    for (HANDLE event : {readDone, writeDone, shutEvent}) {
      if (event != nullptr) ::CloseHandle(event);
    }
  }

  // Waits for the overlapped operation `op` on `handle`, or for Shutdown;
  // after Shutdown the operation is cancelled and waited for, so `op` may go
  // out of scope. Returns the count and the error (as GetLastError() gives it).
  std::pair<DWORD, DWORD> finish(HANDLE handle, OVERLAPPED& op) {
    HANDLE events[2] = {op.hEvent, shutEvent};
    if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
      ::CancelIoEx(handle, &op);
    }
    DWORD transferred = 0;
    if (!::GetOverlappedResult(handle, &op, &transferred, TRUE))
      return {0, ::GetLastError()};
    return {transferred, ERROR_SUCCESS};
  }

  // One overlapped ReadFile or WriteFile, completed.
  template <class Call>
  std::pair<DWORD, DWORD> run(HANDLE handle, HANDLE done, Call call) {
    OVERLAPPED op{};
    op.hEvent = done;
    ::ResetEvent(done);
    if (call(&op)) {
      DWORD transferred = 0;
      // Done at once; the result is already there, nothing waits.
      if (!::GetOverlappedResult(handle, &op, &transferred, FALSE))
        return {0, ::GetLastError()};
      return {transferred, ERROR_SUCCESS};
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_IO_PENDING) return {0, error};
    return finish(handle, op);
  }
};

HandleStream::HandleStream(std::unique_ptr<State> state)
    : state_(std::move(state)) {}

HandleStream::~HandleStream() = default;

HandleStream::OpenResult HandleStream::Adopt(NativeHandle readHandle,
                                             NativeHandle writeHandle) {
  auto state = std::make_unique<State>();
  state->readHandle = toHandle(readHandle);
  state->writeHandle = toHandle(writeHandle);
  for (HANDLE* event :
       {&state->readDone, &state->writeDone, &state->shutEvent}) {
    *event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (*event == nullptr)
      return {nullptr, LastOsError()};  // closes the handles
  }
  return {std::unique_ptr<HandleStream>(new HandleStream(std::move(state))),
          {}};
}

HandleStream::PairResult HandleStream::PipePair() {
  HANDLE forwardRead, forwardWrite;    // first writes, second reads
  HANDLE backwardRead, backwardWrite;  // second writes, first reads
  if (!makePipe(forwardRead, forwardWrite))
    return {nullptr, nullptr, LastOsError()};
  if (!makePipe(backwardRead, backwardWrite)) {
    const std::error_code error = LastOsError();
    ::CloseHandle(forwardRead);
    ::CloseHandle(forwardWrite);
    return {nullptr, nullptr, error};
  }
  OpenResult first = Adopt(toNative(backwardRead), toNative(forwardWrite));
  OpenResult second = Adopt(toNative(forwardRead), toNative(backwardWrite));
  if (first.error || second.error) {
    return {nullptr, nullptr, first.error ? first.error : second.error};
  }
  return {std::move(first.stream), std::move(second.stream), {}};
}

IoResult HandleStream::Read(std::span<char> buffer) {
  if (buffer.empty()) return {};
  State& state = *state_;
  if (state.shut.load(std::memory_order_relaxed)) return {0, ErrEndOfStream};
  const DWORD size = internal::ChunkSize(buffer.size());
  auto [count, error] =
      state.run(state.readHandle, state.readDone, [&](OVERLAPPED* op) {
        return ::ReadFile(state.readHandle, buffer.data(), size, nullptr, op);
      });
  if (error != ERROR_SUCCESS) {
    // A read that Shutdown cancelled, or one that found the writing end
    // closed, is the end of the stream.
    if (state.shut.load(std::memory_order_relaxed) || endsTheStream(error))
      return {0, ErrEndOfStream};
    return {0, std::error_code(static_cast<int>(error), OsCategory())};
  }
  if (count == 0) return {0, ErrEndOfStream};
  return {count, {}};
}

IoResult HandleStream::Write(std::string_view bytes) {
  State& state = *state_;
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (state.shut.load(std::memory_order_relaxed)) {
      return {done, std::error_code(ERROR_BROKEN_PIPE, OsCategory())};
    }
    const DWORD size = internal::ChunkSize(bytes.size() - done);
    auto [count, error] =
        state.run(state.writeHandle, state.writeDone, [&](OVERLAPPED* op) {
          return ::WriteFile(state.writeHandle, bytes.data() + done, size,
                             nullptr, op);
        });
    done += count;
    if (error != ERROR_SUCCESS)
      return {done, std::error_code(static_cast<int>(error), OsCategory())};
    if (count == 0) return {done, ErrShortWrite};
  }
  return {done, {}};
}

void HandleStream::Shutdown() {
  state_->shut.store(true, std::memory_order_relaxed);
  ::SetEvent(state_->shutEvent);
}

}  // namespace wirecore::platform::io
