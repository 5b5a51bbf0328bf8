/*
 * Checks the shared codec by rebuilding it with InitSharedCodec() and comparing its limit and its
 * two lookup tables with MaxMessageSize and the registry. The codec and MaxMessageSize are
 * process-wide, so a value one test leaves behind would reach the next. Size limits are probed
 * with hand-built frames: one identifier byte, an eight-byte big-endian length, then the payload.
 */
#include "wirecore/messaging/connection/shared_codec.h"

#include <gtest/gtest.h>

#include <memory>

#include "wirecore/messaging/connection/kinds.h"
#include "wirecore/messaging/connection/registry.h"
#include "wirecore/platform/io/errors.h"
#include "wirecore/platform/io/memory_stream.h"

namespace wirecore::messaging {
namespace {

using platform::io::MemoryStream;
using platform::json::RecordType;

// Restores MaxMessageSize and rebuilds the shared codec after a test that
// changed them.
class SharedCodecTest : public testing::Test {
 protected:
  void TearDown() override {
    // Must precede the rebuild, which copies the value.
    MaxMessageSize = kDefaultMaxMessageSize;
    InitSharedCodec();
  }
};

// The shared codec before the first InitSharedCodec() is tested in
// shared_codec_first_init_test.cc, a program of its own.

TEST(SharedCodec, HasTheDocumentedDefaultLimit) {
  EXPECT_EQ(kDefaultMaxMessageSize, 16777216);
  InitSharedCodec();
  EXPECT_EQ(SharedCodec().maxPayloadSize(), 16 * 1024 * 1024);
  // A frame announcing 16 MiB passes the checks (here the stream then ends);
  // one byte more is refused before anything is created.
  MemoryStream atLimit(std::string("r\x00\x00\x00\x00\x01\x00\x00\x00{}", 11));
  // The length bytes 01 00 00 00 give 16,777,216, but only two payload bytes follow.
  EXPECT_EQ(SharedCodec().ReadMessage(atLimit).error,
            platform::io::ErrUnexpectedEndOfStream);
  MemoryStream over(std::string("r\x00\x00\x00\x00\x01\x00\x00\x01{}", 11));
  EXPECT_EQ(SharedCodec().ReadMessage(over).error, ErrMessageTooLarge);
}

TEST_F(SharedCodecTest, MapsEveryRegisteredKindBothWays) {
  InitSharedCodec();
  const MessageCodec& codec = SharedCodec();
  // With the loop below, equal sizes rule out extra entries and two identifiers sharing one type.
  ASSERT_EQ(codec.typesById().size(), 13u);
  ASSERT_EQ(codec.idsByType().size(), 13u);
  for (const auto& [id, emptyValue] : *messageRegistry()) {
    SCOPED_TRACE(emptyValue.Type()->Name());
    EXPECT_EQ(codec.typesById().at(id), emptyValue.Type());
    EXPECT_EQ(codec.idsByType().at(emptyValue.Type()), id);
  }
  EXPECT_FALSE(codec.idsByType().contains(
      &RecordType::Of<std::shared_ptr<MessageKind9>>()))
      << "the type of a reference to a record is not the record's";
  // The loop takes its expectations from the registry itself, so only literals can expose a
  // changed identifier.
  EXPECT_EQ(codec.idsByType().at(&RecordType::Of<MessageKind3>()), 0x72);
  EXPECT_EQ(codec.idsByType().at(&RecordType::Of<MessageKind12>()), 0x78);
}

TEST_F(SharedCodecTest, TakesMaxMessageSizeWhenBuilt) {
  MaxMessageSize = 5;
  InitSharedCodec();
  EXPECT_EQ(SharedCodec().maxPayloadSize(), 5);
  MaxMessageSize = 7;
  EXPECT_EQ(SharedCodec().maxPayloadSize(), 5)
      << "a later change does not reach it";
  MemoryStream in(std::string("r\0\0\0\0\0\0\0\x06{}    ", 15));
  // The frame is complete and its length, 6, lies between 5 and 7, so only the old limit refuses
  // it.
  EXPECT_EQ(SharedCodec().ReadMessage(in).error, ErrMessageTooLarge);

  const MessageCodec* first = &SharedCodec();
  InitSharedCodec();
  const MessageCodec* second = &SharedCodec();
  // Reliable because the first codec is never freed, so its address cannot be reused.
  EXPECT_NE(first, second) << "a further call builds a new codec";
  EXPECT_EQ(second->maxPayloadSize(), 7);
  EXPECT_EQ(second->typesById(), first->typesById());
  EXPECT_EQ(second->idsByType(), first->idsByType());
  EXPECT_EQ(first->maxPayloadSize(), 5) << "the replaced codec stays valid";
}

}  // namespace
}  // namespace wirecore::messaging
