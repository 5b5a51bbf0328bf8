/*
 * Checks Message as a typed, shared reference to a record. The static assertions settle at compile
 * time which arguments Make accepts, and the tests cover absence, exact type matching and shared
 * ownership at run time.
 */
#include "wirecore/messaging/codec/message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace wirecore::messaging {
namespace {

using platform::json::RecordType;

// Note and OtherNote have identical fields, so only the type identity can tell them apart.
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

struct Port {
  std::string host;
  std::uint16_t port = 0;
  std::int64_t count = 0;
};

// Whether Message::Make<T> takes arguments of these types.
template <class T, class... A>
concept Makes = requires(A&&... args) {
  // The call is never executed; if Make's constraint rejects the arguments, the concept is simply
  // false.
  Message::Make<T>(std::forward<A>(args)...);
};

// Make builds an aggregate with braces, and an argument that would narrow
// makes the call ill-formed with g++ as with clang (g++ alone would only
// warn about narrowing inside Make's body).
static_assert(Makes<Port>);
// Fewer arguments than fields are allowed; port and count keep their defaults.
static_assert(Makes<Port, const char (&)[2]>);
static_assert(Makes<Port, std::string, std::uint16_t, std::int64_t>);
static_assert(Makes<Port, std::string, std::uint8_t, int>, "widening is fine");
static_assert(Makes<Port, Port>, "a copy");
// Narrowing is judged by type, so even an int argument holding 80 is refused.
static_assert(!Makes<Port, std::string, int>, "int to std::uint16_t narrows");
static_assert(!Makes<Port, std::string, std::uint16_t, double>,
              "double to an integer narrows");
static_assert(!Makes<Port, std::string, std::uint16_t, std::uint64_t>,
              "std::uint64_t to std::int64_t narrows");
static_assert(!Makes<Port, int>, "no conversion at all");
static_assert(!Makes<Port, std::string, std::uint16_t, std::int64_t, int>,
              "too many arguments");

TEST(Message, IsAbsentWhenEmpty) {
  const Message none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Type(), nullptr);
  EXPECT_EQ(none.Record(), nullptr);
  EXPECT_EQ(none.As<Note>(), nullptr);
  // An empty pointer has a static type, but the message must still be absent.
  EXPECT_FALSE(Message(std::shared_ptr<Note>()));
}

TEST(Message, RefersToARecordOfItsExactType) {
  auto note = std::make_shared<Note>(Note{"a", 1});
  // Uses the implicit conversion from a record pointer.
  const Message m = note;
  ASSERT_TRUE(m);
  EXPECT_EQ(m.Type(), &RecordType::Of<Note>());
  EXPECT_EQ(m.As<Note>(), note);
  EXPECT_EQ(m.As<OtherNote>(), nullptr);
  EXPECT_EQ(m.Record().get(), note.get());

  const Message copy = m;  // copies share the record
  // Constness covers the reference and not the record, so the change is visible through note.
  copy.As<Note>()->count = 5;
  EXPECT_EQ(note->count, 5);

  const Message made = Message::Make<OtherNote>("b", 2);
  EXPECT_EQ(made.Type(), &RecordType::Of<OtherNote>());
  EXPECT_EQ(made.As<OtherNote>()->text, "b");
  EXPECT_EQ(made.As<OtherNote>()->count, 2);

  const Message untyped = Message::FromUntyped(RecordType::Of<Note>(), note);
  EXPECT_EQ(untyped.As<Note>(), note);
  // A null record wins over the given type, keeping Type and Record empty together.
  EXPECT_FALSE(Message::FromUntyped(RecordType::Of<Note>(), nullptr));
}

}  // namespace
}  // namespace wirecore::messaging
