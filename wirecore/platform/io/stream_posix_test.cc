// What the POSIX streams do with the descriptors they make.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "wirecore/platform/io/handle_stream.h"
#include "wirecore/platform/io/socket_stream.h"

namespace wirecore::platform::io {
namespace {

// The descriptors open in this process now.
std::set<int> openDescriptors() {
  std::set<int> open;
  const long limit = ::sysconf(_SC_OPEN_MAX);
  for (int fd = 0; fd < (limit > 0 && limit < 65536 ? limit : 65536); ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) open.insert(fd);
  }
  return open;
}

TEST(PosixStreams, EveryDescriptorTheyMakeIsClosedOnExec) {
  const std::set<int> before = openDescriptors();
  auto pipes = HandleStream::PipePair();
  ASSERT_FALSE(pipes.error) << pipes.error.message();
  auto sockets = SocketStream::LoopbackPair();
  ASSERT_FALSE(sockets.error) << sockets.error.message();
  int made = 0;
  for (int fd : openDescriptors()) {
    if (before.count(fd) != 0) continue;
    SCOPED_TRACE(fd);
    ++made;
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  // Two pipes and a wake pipe per stream, and one socket per stream.
  EXPECT_EQ(made, 2 * 2 + 2 * 2 + 2);
}

}  // namespace
}  // namespace wirecore::platform::io
