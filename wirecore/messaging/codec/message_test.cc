/*
 * Checks how Message pairs a shared record with its type identity, using two local structs: first
 * the absent state, then construction from a pointer, by Make and by FromUntyped.
 */
#include "wirecore/messaging/codec/message.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace wirecore::messaging {
namespace {

using platform::json::RecordType;

struct Note {
  std::string text;
  int count = 0;
};
BOOST_DESCRIBE_STRUCT(Note, (), (text, count))

struct OtherNote {
  std::string text;
  int count = 0;
};
BOOST_DESCRIBE_STRUCT(OtherNote, (), (text, count))

TEST(Message, IsAbsentWhenEmpty) {
  const Message none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Type(), nullptr);
  EXPECT_EQ(none.Record(), nullptr);
  EXPECT_EQ(none.As<Note>(), nullptr);
  // An empty typed pointer still has a static type, but the constructor stores nullptr for it.
  EXPECT_FALSE(Message(std::shared_ptr<Note>()));
}

TEST(Message, RefersToARecordOfItsExactType) {
  auto note = std::make_shared<Note>(Note{"a", 1});
  const Message m = note;
  ASSERT_TRUE(m);
  EXPECT_EQ(m.Type(), &RecordType::Of<Note>());
  EXPECT_EQ(m.As<Note>(), note);
  // OtherNote has the same fields as Note, yet identity decides, not shape.
  EXPECT_EQ(m.As<OtherNote>(), nullptr);
  EXPECT_EQ(m.Record().get(), note.get());

  const Message copy = m;  // copies share the record
  // The const applies to the Message, not to the record it shares.
  copy.As<Note>()->count = 5;
  EXPECT_EQ(note->count, 5);

  const Message made = Message::Make<OtherNote>("b", 2);
  EXPECT_EQ(made.Type(), &RecordType::Of<OtherNote>());
  EXPECT_EQ(made.As<OtherNote>()->text, "b");
  EXPECT_EQ(made.As<OtherNote>()->count, 2);

  const Message untyped = Message::FromUntyped(RecordType::Of<Note>(), note);
  EXPECT_EQ(untyped.As<Note>(), note);
  EXPECT_FALSE(Message::FromUntyped(RecordType::Of<Note>(), nullptr));
}

}  // namespace
}  // namespace wirecore::messaging
