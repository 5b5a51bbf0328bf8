/*
 * Implements the error, standard stream and file writing calls on POSIX descriptors. Both writer
 * classes pass their bytes to WriteAllFd, which repeats write(2) until everything is taken or an
 * error stops it. FileWriter holds a lock around that loop, while the standard streams run it
 * without one.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "wirecore/platform/io/file_writer.h"
#include "wirecore/platform/io/internal/fd.h"
#include "wirecore/platform/io/io.h"

namespace wirecore::platform::io {

const std::error_category& OsCategory() noexcept {
  return std::system_category();
}

// Call this straight after the failing call, since a later library call may overwrite errno.
std::error_code LastOsError() noexcept { return {errno, OsCategory()}; }

namespace internal {

IoResult WriteAllFd(int fd, std::string_view bytes) {
  return WriteAll(bytes, [fd](const char* data, std::size_t size) {
    return ::write(fd, data, size);
  });
}

IoResult ReadFd(int fd, std::span<char> buffer) {
  // A read(2) into an empty buffer returns 0, which the loop below would report as the end of the
  // data.
  if (buffer.empty()) return {};
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) return {static_cast<std::size_t>(n), {}};
    if (n == 0) return {0, ErrEndOfStream};
    if (errno != EINTR) return {0, LastOsError()};
  }
}

}  // namespace internal

namespace {

class FdWriter final : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  IoResult Write(std::string_view bytes) override {
    return internal::WriteAllFd(fd_, bytes);
  }

 private:
  const int fd_;
};

}  // namespace

Writer& StandardError() {
  // The object is never deleted, so destructors of static objects can still write through it at
  // exit.
  static Writer* const writer = new FdWriter(STDERR_FILENO);
  return *writer;
}

Writer& StandardOutput() {
  static Writer* const writer = new FdWriter(STDOUT_FILENO);
  return *writer;
}

struct FileWriter::Handle {
  int fd;
  // A write to a regular file can still come back partial (a full disk, a
  // signal); the lock keeps the retry of one call ahead of every other call.
  std::mutex mutex;
};

FileWriter::OpenResult FileWriter::Open(const std::string& path) {
  // O_APPEND moves each write to the current end of the file, even when another process has added
  // to it.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return {nullptr, LastOsError()};
  auto handle = std::make_unique<Handle>();
  handle->fd = fd;
  return {std::unique_ptr<FileWriter>(new FileWriter(std::move(handle))), {}};
}

FileWriter::FileWriter(std::unique_ptr<Handle> handle)
    : handle_(std::move(handle)) {}

// Handle does not close its descriptor itself, so it has to happen here, before handle_ is freed.
FileWriter::~FileWriter() { ::close(handle_->fd); }

IoResult FileWriter::Write(std::string_view bytes) {
  std::lock_guard lock(handle_->mutex);
  return internal::WriteAllFd(handle_->fd, bytes);
}

}  // namespace wirecore::platform::io
