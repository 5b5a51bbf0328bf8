// The thirteen kinds on the wire, through the shared codec. Every choice
// that docs/protocol.md states is pinned here by bytes written out by hand.
#include "wirecore/messaging/connection/kinds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "wirecore/messaging/connection/internal/dense_payloads.h"
#include "wirecore/messaging/connection/shared_codec.h"
#include "wirecore/platform/io/memory_stream.h"
#include "wirecore/platform/json/errors.h"

namespace wirecore::messaging {
namespace {

using internal::FillToTheLimit;
using internal::Kind7Frame;
using internal::ShortKey;
using internal::Text8;
using platform::io::MemoryStream;

// The function-local static runs InitSharedCodec() once, on the first call; the comma operator
// gives it a value to store. The tests reach the codec through here, so each can run alone or in
// any order.
const MessageCodec& codec() {
  static const bool initialised = (InitSharedCodec(), true);
  (void)initialised;
  return SharedCodec();
}

// Returns the whole frame, header and payload. EXPECT is used because ASSERT needs a void
// function, so a failed write is recorded and the caller carries on.
std::string written(const Message& message) {
  MemoryStream out;
  EXPECT_FALSE(codec().WriteMessage(out, message));
  return out.Written();
}

// Writes `value`, reads it back, and checks that the same kind with equal
// fields arrives.
template <class Kind>
void expectRoundTrip(const Kind& value) {
  SCOPED_TRACE(platform::json::RecordType::Of<Kind>().Name());
  MemoryStream stream(written(Message::Make<Kind>(value)));
  ReadResult r = codec().ReadMessage(stream);
  ASSERT_FALSE(r.error) << r.error.message();
  // As() gives null unless the type matches exactly, so stopping here keeps the next line from
  // dereferencing null.
  ASSERT_NE(r.message.As<Kind>(), nullptr);
  EXPECT_EQ(*r.message.As<Kind>(), value);
  // Leftover bytes would mean that the reader took less than the frame, and a following frame
  // would start at the wrong offset.
  EXPECT_TRUE(stream.Remaining().empty());
}

// The values sit at the edges of the encoding: both 64-bit extremes, 65535 for 16 bits, empty
// texts, an empty map key, characters that JSON must escape, and multi-byte UTF-8.
TEST(MessageKinds, RoundTripEveryKind) {
  const std::int64_t big = std::numeric_limits<std::int64_t>::min();
  expectRoundTrip(
      MessageKind1{"a", "b", "c", "d", "e", "f", "g", big, "h", "i", "j"});
  expectRoundTrip(MessageKind2{"one", "two"});
  expectRoundTrip(MessageKind3{});
  expectRoundTrip(
      MessageKind4{"a", "b", std::numeric_limits<std::int64_t>::max(), "c"});
  expectRoundTrip(MessageKind5{"a", "b", "c", -1});
  expectRoundTrip(MessageKind6{"\t", "\"\\"});
  expectRoundTrip(MessageKind7{"t",
                               {{"a", "b", "c"}, {"", "", "\xe2\x82\xac"}},
                               {{"k", "v"}, {"", "empty key"}}});
  expectRoundTrip(MessageKind8{"", "only the second"});
  expectRoundTrip(MessageKind9{"ab", "c", 0, "", "d", 65535, 0, "\xc3\xa9"});
  expectRoundTrip(MessageKind10("bare text"));
  // The explicit length 8 keeps the NUL and the four bytes after it; converting the plain literal
  // would stop after three.
  expectRoundTrip(MessageKind11{"x", std::string("nul\0byte", 8)});
  expectRoundTrip(MessageKind12{});
  expectRoundTrip(MessageKind13{"1", "2", "3", "4", "5"});
}

TEST(MessageKinds, WriteTheFrameOfTheProtocolExample) {
  // docs/protocol.md, "An example frame", byte for byte.
  const std::string frame =
      std::string("\x73\x00\x00\x00\x00\x00\x00\x00\x67", 9) +
      "{\"text1\":\"ab\",\"text2\":\"c\",\"number\":-2,\"text3\":\"\","
      "\"text4\":\"d\","
      "\"short1\":8080,\"short2\":65535,\"text5\":\"\xc3\xa9\"}";
  // 9 header bytes plus 0x67 = 103 payload bytes make 112, the last text counting as two UTF-8
  // bytes. This checks the hand-written literal before anything is compared with it.
  ASSERT_EQ(frame.size(), 112u);
  const MessageKind9 example{"ab", "c", -2, "", "d", 8080, 65535, "\xc3\xa9"};
  EXPECT_EQ(written(Message::Make<MessageKind9>(example)), frame);

  MemoryStream in(frame);
  ReadResult r = codec().ReadMessage(in);
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(*r.message.As<MessageKind9>(), example);
}

// Covers twelve kinds; MessageKind9 is pinned by the example frame above. MessageKind2, 6, 8 and
// 11 have identical payloads here, so only the identifier byte tells them apart.
TEST(MessageKinds, UseTheDocumentedIdentifiersAndMemberNames) {
  struct Case {
    Message message;
    std::string
        frame;  // written out by hand: identifier, big-endian length, payload
  };
  // The header literals contain NUL bytes, so the count 9 must be given. For MessageKind2 the
  // payload is 1 + 11 + 1 + 11 + 1 = 25 bytes, hence 0x19 in the last length byte.
  const Case cases[] = {
      {Message::Make<MessageKind1>("1", "2", "3", "4", "5", "6", "7", -1, "8",
                                   "9", "10"),
       std::string("a\0\0\0\0\0\0\0\x87", 9) +
           R"({"text1":"1","text2":"2","text3":"3","text4":"4","text5":"5","text6":"6",)"
           R"("text7":"7","number":-1,"text8":"8","text9":"9","text10":"10"})"},
      {Message::Make<MessageKind2>("p", "q"),
       std::string("1\0\0\0\0\0\0\0\x19", 9) + R"({"text1":"p","text2":"q"})"},
      {Message::Make<MessageKind3>(),
       std::string("r\0\0\0\0\0\0\0\x02", 9) + "{}"},
      {Message::Make<MessageKind4>("p", "q", 7, "r"),
       std::string("b\0\0\0\0\0\0\0\x30", 9) +
           R"({"text1":"p","text2":"q","number":7,"text3":"r"})"},
      {Message::Make<MessageKind5>("p", "q", "r", 7),
       std::string("h\0\0\0\0\0\0\0\x30", 9) +
           R"({"text1":"p","text2":"q","text3":"r","number":7})"},
      {Message::Make<MessageKind6>("p", "q"),
       std::string("4\0\0\0\0\0\0\0\x19", 9) + R"({"text1":"p","text2":"q"})"},
      {Message::Make<MessageKind7>(
           "p", std::vector<TextTriple>{{"a", "b", "c"}},
           std::map<std::string, std::string>{{"k", "v"}}),
       std::string("c\0\0\0\0\0\0\0\x50", 9) +
           R"({"text1":"p","triples":[{"text1":"a","text2":"b","text3":"c"}],"tags":{"k":"v"}})"},
      {Message::Make<MessageKind8>("p", "q"),
       std::string("2\0\0\0\0\0\0\0\x19", 9) + R"({"text1":"p","text2":"q"})"},
      {Message::Make<MessageKind10>(MessageKind10("p")),
       std::string("d\0\0\0\0\0\0\0\x03", 9) + R"("p")"},
      {Message::Make<MessageKind11>("p", "q"),
       std::string("3\0\0\0\0\0\0\0\x19", 9) + R"({"text1":"p","text2":"q"})"},
      {Message::Make<MessageKind12>(),
       std::string("x\0\0\0\0\0\0\0\x02", 9) + "{}"},
      {Message::Make<MessageKind13>("1", "2", "3", "4", "5"),
       std::string("e\0\0\0\0\0\0\0\x3d", 9) +
           R"({"text1":"1","text2":"2","text3":"3","text4":"4","text5":"5"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.Type()->Name());
    EXPECT_EQ(written(c.message), c.frame);
    MemoryStream in(c.frame);
    ReadResult r = codec().ReadMessage(in);
    ASSERT_FALSE(r.error) << r.error.message();
    // Only the type is compared here; the round trips above compare the field values.
    EXPECT_EQ(r.message.Type(), c.message.Type());
  }
}

TEST(MessageKinds, WriteEveryFieldEvenWhenEmpty) {
  struct Case {
    Message message;
    std::string payload;
  };
  const Case cases[] = {
      {Message::Make<MessageKind2>(), R"({"text1":"","text2":""})"},
      {Message::Make<MessageKind5>(),
       R"({"text1":"","text2":"","text3":"","number":0})"},
      {Message::Make<MessageKind7>(), R"({"text1":"","triples":[],"tags":{}})"},
      {Message::Make<MessageKind9>(),
       R"({"text1":"","text2":"","number":0,"text3":"","text4":"","short1":0,"short2":0,"text5":""})"},
      {Message::Make<MessageKind10>(), R"("")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.Type()->Name());
    EXPECT_EQ(written(c.message).substr(9), c.payload);
  }
}

TEST(MessageKinds, ReadMissingMembersAsEmptyFields) {
  // The length 0x0e is 14: 12 bytes of JSON and two trailing spaces, which belong to the payload
  // and must be accepted.
  MemoryStream in(std::string("s\0\0\0\0\0\0\0\x0e", 9) + R"({"short2":7}  )");
  ReadResult r = codec().ReadMessage(in);
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(*r.message.As<MessageKind9>(),
            (MessageKind9{"", "", 0, "", "", 0, 7, ""}));
}

// MessageKind9 has both integer widths, so one identifier serves every case. Accepted cases check
// only that no error comes back, not the decoded value.
TEST(MessageKinds, CarrySigned64AndUnsigned16BitIntegers) {
  struct Case {
    const char* why;
    std::string payload;
    std::error_code want;
  };
  const Case cases[] = {
      {"smallest 64-bit", R"({"number":-9223372036854775808})", {}},
      {"largest 64-bit", R"({"number":9223372036854775807})", {}},
      {"unsigned 64-bit range is refused", R"({"number":9223372036854775808})",
       platform::json::ErrOutOfRange},
      {"largest 16-bit", R"({"short1":65535})", {}},
      {"16 bits are unsigned", R"({"short1":-1})",
       platform::json::ErrOutOfRange},
      {"one past 16 bits", R"({"short2":65536})",
       platform::json::ErrOutOfRange},
      {"integers have no fraction", R"({"number":1.0})",
       platform::json::ErrWrongType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string frame(9, '\0');
    frame[0] = 's';
    // The length is big-endian, so its lowest byte is at offset 1 + 7 = 8. Setting it alone works
    // for payloads up to 255 bytes; the other seven bytes stay 0.
    frame[8] = static_cast<char>(c.payload.size());
    MemoryStream in(frame + c.payload);
    EXPECT_EQ(codec().ReadMessage(in).error, c.want);
  }
}

// The 16-bit fields take std::uint16_t: an int argument narrows, and
// Message::Make refuses it at compile time with every compiler.
template <class... A>
concept MakesKind9 = requires(A&&... args) {
  Message::Make<MessageKind9>(std::forward<A>(args)...);
};
static_assert(
    !MakesKind9<const char (&)[2], const char (&)[2], int, const char (&)[2],
                const char (&)[2], int, int, const char (&)[2]>);
static_assert(MakesKind9<const char (&)[2], const char (&)[2], std::int64_t,
                         const char (&)[2], const char (&)[2], std::uint16_t,
                         std::uint16_t, const char (&)[2]>);

TEST(MessageKinds, KeepTheBareTextApartFromItsJsonObjectForm) {
  MemoryStream in(std::string("d\0\0\0\0\0\0\0\x0c", 9) + R"({"text1":""})");
  ReadResult r = codec().ReadMessage(in);
  EXPECT_EQ(r.error, platform::json::ErrWrongType);
  // A record of the announced kind comes back beside the error, so a caller must test the error
  // first, as MessageConnection::runReader() does.
  ASSERT_NE(r.message.As<MessageKind10>(), nullptr);
  // MessageKind10 derives from std::string, but As() compares the exact type and ignores base
  // classes.
  EXPECT_EQ(r.message.As<std::string>(), nullptr);
}

// The densest payloads within MaxMessageSize: each byte of them asks for as
// much record as a payload can. Each is refused, its frame taken whole, and
// what the record came to hold stays within its budget.
TEST(MessageKinds, RefuseTheDensestPayloadsWithinTheLimit) {
  ASSERT_EQ(MaxMessageSize, kDefaultMaxMessageSize);
  struct Case {
    const char* why;
    std::string payload;
  };
  const Case cases[] = {
      {"millions of empty triples",
       FillToTheLimit(R"({"triples":[)", [](std::size_t) { return "{}"; },
                      "]}")},
      {"millions of tags of one-byte texts",
       FillToTheLimit(
           R"({"tags":{)",
           [](std::size_t i) { return "\"" + ShortKey(i) + "\":\"x\""; },
           "}}")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_GT(c.payload.size(), static_cast<std::size_t>(MaxMessageSize) - 16);
    const std::string after = written(Message::Make<MessageKind3>());
    MemoryStream in(Kind7Frame(c.payload) + after);
    ReadResult r = codec().ReadMessage(in);
    EXPECT_EQ(r.error, platform::json::ErrRecordTooLarge);
    EXPECT_EQ(in.Remaining(), after) << "the frame is consumed whole";
    ASSERT_NE(r.message.As<MessageKind7>(), nullptr);
    const MessageKind7& record = *r.message.As<MessageKind7>();
    const std::size_t held =
        record.triples.capacity() * sizeof(TextTriple) +
        record.tags.size() * sizeof(std::pair<const std::string, std::string>);
    EXPECT_LE(held, RecordBudget(c.payload.size()));
    EXPECT_GT(held, RecordBudget(c.payload.size()) / 4)
        << "refused near the budget, not before";
  }
}

// Nesting costs nothing: junk nested as deep as the parser allows, in every
// element of a list that fills the limit, leaves a record of one element per
// item; one level deeper is no JSON.
TEST(MessageKinds, ReadDeepNestingWithinTheLimitIntoABoundedRecord) {
  const std::string deep = std::string(platform::json::kMaxDepth - 3, '[') +
                           std::string(platform::json::kMaxDepth - 3, ']');
  const std::string payload = FillToTheLimit(
      R"({"triples":[)",
      [&](std::size_t) { return R"({"junk":)" + deep + "}"; }, "]}");
  MemoryStream in(Kind7Frame(payload));
  ReadResult r = codec().ReadMessage(in);
  ASSERT_FALSE(r.error) << r.error.message();
  const MessageKind7& record = *r.message.As<MessageKind7>();
  EXPECT_EQ(record.triples.size(), payload.size() / (deep.size() + 10));
  EXPECT_LE(record.triples.capacity() * sizeof(TextTriple),
            RecordBudget(payload.size()));

  const std::string tooDeep = R"({"triples":[{"junk":[)" + deep + "]}]}";
  MemoryStream in2(Kind7Frame(tooDeep));
  ReadResult refused = codec().ReadMessage(in2);
  EXPECT_TRUE(refused.error);
  EXPECT_NE(refused.error, platform::json::ErrRecordTooLarge);
  EXPECT_EQ(*refused.message.As<MessageKind7>(), MessageKind7())
      << "nothing of a payload that is not JSON";
}

// Records of ordinary shape (every text 8 bytes or more) decode whole up to
// the limit: the densest of them, a map of 8-byte texts, and a list of
// triples of 8-byte texts.
TEST(MessageKinds, ReadRecordsOfOrdinaryShapeUpToTheLimit) {
  const std::string tags =
      FillToTheLimit(R"({"text1":"12345678","triples":[],"tags":{)",
                     [&](std::size_t i) {
                       return "\"" + Text8(i) + "\":\"" + Text8(i) + "\"";
                     },
                     "}}");
  const std::string triples =
      FillToTheLimit(R"({"text1":"12345678","tags":{},"triples":[)",
                     [&](std::size_t i) {
                       const std::string t = Text8(i);
                       return R"({"text1":")" + t + R"(","text2":")" + t +
                              R"(","text3":")" + t + R"("})";
                     },
                     "]}");
  for (const std::string* payload : {&tags, &triples}) {
    SCOPED_TRACE(payload->substr(0, 40));
    MemoryStream in(Kind7Frame(*payload));
    ReadResult r = codec().ReadMessage(in);
    ASSERT_FALSE(r.error) << r.error.message();
    const MessageKind7& record = *r.message.As<MessageKind7>();
    EXPECT_GT(record.tags.size() + record.triples.size(), 250000u);
  }
}

}  // namespace
}  // namespace wirecore::messaging
