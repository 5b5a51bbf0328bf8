// The shared codec before the first InitSharedCodec(). Only a process in
// which nothing has built it yet can show that, so this is a test program of
// its own with this one test; it never runs after another test.
#include <gtest/gtest.h>

#include <string>

#include "wirecore/messaging/codec/errors.h"
#include "wirecore/messaging/connection/kinds.h"
#include "wirecore/messaging/connection/shared_codec.h"
#include "wirecore/platform/io/memory_stream.h"
#include "wirecore/platform/io/memory_writer.h"

namespace wirecore::messaging {
namespace {

using platform::io::MemoryStream;
using platform::io::MemoryWriter;

TEST(SharedCodec, IsEmptyUntilTheFirstInit) {
  ASSERT_FALSE(HasSharedCodec()) << "nothing builds it before main()";
  // Before the first call the codec knows no kinds: it refuses, never crashes.
  MemoryStream in(std::string("r\0\0\0\0\0\0\0\x02{}", 11));
  EXPECT_EQ(SharedCodec().ReadMessage(in).error, ErrUnknownMessageType);
  MemoryWriter out;
  EXPECT_EQ(SharedCodec().WriteMessage(out, Message::Make<MessageKind2>()),
            ErrUnknownMessageType);
  EXPECT_EQ(out.Contents(), "") << "nothing written";

  InitSharedCodec();
  EXPECT_TRUE(HasSharedCodec());
  MemoryStream again(std::string("r\0\0\0\0\0\0\0\x02{}", 11));
  EXPECT_FALSE(SharedCodec().ReadMessage(again).error);
}

}  // namespace
}  // namespace wirecore::messaging
