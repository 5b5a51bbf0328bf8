// POSIX file descriptor helpers shared by the fd-based writers and streams.
#pragma once

#include <cerrno>
#include <cstddef>
#include <span>
#include <string_view>

#include "wirecore/platform/io/io.h"

namespace wirecore::platform::io::internal {

// Writes all of `bytes` through `writeSome(data, size)`, a call that writes
// some of them the way write(2) does (a count, or -1 with errno set),
// retrying after interruptions and partial writes; reports the first OS
// error, with the count written before it.
template <class WriteSome>
IoResult WriteAll(std::string_view bytes, WriteSome writeSome) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = writeSome(bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {done, LastOsError()};
    }
    if (n == 0) return {done, ErrShortWrite};
    done += static_cast<std::size_t>(n);
  }
  return {done, {}};
}

// Writes all of `bytes` to `fd`, retrying after interruptions and partial
// writes; reports the first OS error, with the count written before it.
IoResult WriteAllFd(int fd, std::string_view bytes);

// One read(2) on `fd`, retried after interruptions; 0 bytes at the end of
// the data is reported as ErrEndOfStream.
IoResult ReadFd(int fd, std::span<char> buffer);

}  // namespace wirecore::platform::io::internal
