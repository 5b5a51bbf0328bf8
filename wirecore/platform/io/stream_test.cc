// The OS streams: a loopback socket pair and a pipe pair, run through the
// same behaviours.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "wirecore/platform/io/errors.h"
#include "wirecore/platform/io/handle_stream.h"
#include "wirecore/platform/io/socket_stream.h"

namespace wirecore::platform::io {
namespace {

template <class Stream>
struct Pair {
  std::unique_ptr<Stream> a;
  std::unique_ptr<Stream> b;
};

template <class Stream>
Pair<Stream> makePair() {
  auto made = [] {
    if constexpr (std::is_same_v<Stream, SocketStream>) {
      return SocketStream::LoopbackPair();
    } else {
      return HandleStream::PipePair();
    }
  }();
  EXPECT_FALSE(made.error) << made.error.message();
  return {std::move(made.first), std::move(made.second)};
}

// Reads until `want` bytes have arrived or a read fails.
std::string readAtLeast(ByteStream& stream, std::size_t want,
                        std::error_code* last = nullptr) {
  std::string got;
  char buffer[65536];
  while (got.size() < want) {
    IoResult r = stream.Read(buffer);
    got.append(buffer, r.count);
    if (r.error) {
      if (last != nullptr) *last = r.error;
      break;
    }
  }
  return got;
}

// A pattern that shows a lost, doubled or reordered chunk.
std::string pattern(std::size_t size, char salt) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 131 + i / 4096 + salt) & 0xff);
  return bytes;
}

template <class Stream>
class OsStream : public ::testing::Test {};

using StreamKinds = ::testing::Types<SocketStream, HandleStream>;
class StreamNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, SocketStream> ? "Socket" : "Pipe";
  }
};
TYPED_TEST_SUITE(OsStream, StreamKinds, StreamNames);

TYPED_TEST(OsStream, CarriesBytesBothWays) {
  auto ends = makePair<TypeParam>();
  ASSERT_TRUE(ends.a && ends.b);
  IoResult w = ends.a->Write("ping");
  EXPECT_EQ(w.count, 4u);
  EXPECT_FALSE(w.error);
  EXPECT_EQ(readAtLeast(*ends.b, 4), "ping");
  EXPECT_FALSE(ends.b->Write(std::string("p\0ng", 4)).error);
  EXPECT_EQ(readAtLeast(*ends.a, 4), std::string("p\0ng", 4));
  // An empty buffer reads nothing and reports nothing.
  char none[1];
  IoResult r = ends.a->Read(std::span<char>(none, 0));
  EXPECT_EQ(r.count, 0u);
  EXPECT_FALSE(r.error);
}

TYPED_TEST(OsStream, ReadsAndWritesAtOnceInBothDirections) {
  // Each end writes far more than the OS buffers hold while it reads what
  // the other end writes: one Read and one Write in progress on each stream
  // at once, as a connection's two workers use it.
  auto ends = makePair<TypeParam>();
  ASSERT_TRUE(ends.a && ends.b);
  const std::string toB = pattern(3 << 20, 1);
  const std::string toA = pattern(3 << 20, 2);
  std::string atA, atB;
  std::thread writeA([&] { EXPECT_FALSE(ends.a->Write(toB).error); });
  std::thread writeB([&] { EXPECT_FALSE(ends.b->Write(toA).error); });
  std::thread readA([&] { atA = readAtLeast(*ends.a, toA.size()); });
  std::thread readB([&] { atB = readAtLeast(*ends.b, toB.size()); });
  writeA.join();
  writeB.join();
  readA.join();
  readB.join();
  EXPECT_TRUE(atA == toA);
  EXPECT_TRUE(atB == toB);
}

TYPED_TEST(OsStream, ShutdownEndsABlockedReadFromAnotherThread) {
  // The shutdown lands before, during or after the read begins to wait;
  // every time the read must end, and later reads too.
  for (int round = 0; round < 50; ++round) {
    auto ends = makePair<TypeParam>();
    ASSERT_TRUE(ends.a && ends.b);
    IoResult got;
    std::thread reader([&] {
      char buffer[16];
      got = ends.a->Read(buffer);
    });
    ends.a->Shutdown();
    reader.join();
    EXPECT_EQ(got.error, ErrEndOfStream);
    EXPECT_EQ(got.count, 0u);
    char buffer[16];
    EXPECT_EQ(ends.a->Read(buffer).error, ErrEndOfStream);
    EXPECT_TRUE(ends.a->Write("late").error);
    ends.a->Shutdown();  // again: harmless
  }
}

TYPED_TEST(OsStream, ShutdownEndsAWriteBlockedOnAPeerThatDoesNotRead) {
  // The peer takes the first bytes, so the write is under way, and then
  // nothing more: the write fills what the OS buffers hold (far less than
  // it has) and waits for room that never comes. Shutdown must end it with
  // an error, whatever the peer does; the handles stay open meanwhile, so
  // the peer's end does not end it.
  auto ends = makePair<TypeParam>();
  ASSERT_TRUE(ends.a && ends.b);
  const std::string bytes(64 << 20, 'x');
  IoResult wrote;
  std::thread writer([&] { wrote = ends.a->Write(bytes); });
  EXPECT_EQ(readAtLeast(*ends.b, 1).substr(0, 1), "x");
  ends.a->Shutdown();
  writer.join();
  EXPECT_TRUE(wrote.error);
  EXPECT_LT(wrote.count, bytes.size());
  EXPECT_TRUE(ends.a->Write("late").error);
}

TYPED_TEST(OsStream, APeerThatGoesAwayEndsTheStream) {
  auto ends = makePair<TypeParam>();
  ASSERT_TRUE(ends.a && ends.b);
  ASSERT_FALSE(ends.b->Write("last words").error);
  ends.b.reset();
  std::error_code last;
  // What was sent before the end still arrives, then the end.
  EXPECT_EQ(readAtLeast(*ends.a, 1000, &last), "last words");
  EXPECT_EQ(last, ErrEndOfStream);
  // Writing to the gone peer fails (sooner or later: the first writes may
  // still be buffered) and never kills the process with SIGPIPE.
  std::error_code failed;
  for (int i = 0; i < 100 && !failed; ++i)
    failed = ends.a->Write(std::string(4096, 'x')).error;
  EXPECT_TRUE(failed);
}

TEST(SocketStream, ShutdownEndsThePeersReadsAfterTheSentData) {
  auto ends = makePair<SocketStream>();
  ASSERT_TRUE(ends.a && ends.b);
  ASSERT_FALSE(ends.a->Write("bye").error);
  ends.a->Shutdown();
  std::error_code last;
  EXPECT_EQ(readAtLeast(*ends.b, 1000, &last), "bye");
  EXPECT_EQ(last, ErrEndOfStream);
}

}  // namespace
}  // namespace wirecore::platform::io
