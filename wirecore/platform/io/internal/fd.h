// POSIX file descriptor helpers shared by the fd-based writers and streams.
#pragma once

#include <span>
#include <string_view>

#include "wirecore/platform/io/io.h"

namespace wirecore::platform::io::internal {

// Writes all of `bytes` to `fd`, retrying after interruptions and partial
// writes; reports the first OS error, with the count written before it.
IoResult WriteAllFd(int fd, std::string_view bytes);

// One read(2) on `fd`, retried after interruptions; 0 bytes at the end of
// the data is reported as ErrEndOfStream.
IoResult ReadFd(int fd, std::span<char> buffer);

}  // namespace wirecore::platform::io::internal
