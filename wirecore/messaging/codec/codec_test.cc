/*
 * Exercises MessageCodec's framing against in-memory streams, covering both what it writes and how
 * it reads good, truncated, oversized and malformed frames. makeCodec registers a handful of small
 * record kinds under one-letter identifiers. Frames come from WriteMessage, from frameOf and
 * header, or from bytes spelled out by hand, and are then fed to ReadMessage or ReadMessageInto
 * through a MemoryStream or a ScriptedStream. Besides the returned error, many tests check the
 * stream's position, because frames have no separator and a reader that takes one byte too many or
 * too few loses every later frame.
 */
#include "wirecore/messaging/codec/codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "wirecore/platform/io/errors.h"
#include "wirecore/platform/io/memory_stream.h"
#include "wirecore/platform/json/errors.h"

namespace wirecore::messaging {
namespace {

using platform::io::ErrEndOfStream;
using platform::io::ErrShortWrite;
using platform::io::ErrUnexpectedEndOfStream;
using platform::io::IoResult;
using platform::io::MemoryStream;
using platform::json::RecordType;

struct Point {
  std::string name;
  // The zero defaults matter to the partial-decoding tests: a field the decoder never reached is
  // expected to still be 0.
  std::int64_t x = 0;
  std::uint16_t port = 0;
  // Lets a test compare a whole record at once, so a field changed by mistake is noticed too.
  bool operator==(const Point&) const = default;
};
BOOST_DESCRIBE_STRUCT(Point, (), (name, x, port))

struct Label {
  std::string name;
  std::string other;
  bool operator==(const Label&) const = default;
};
BOOST_DESCRIBE_STRUCT(Label, (), (name, other))

struct Empty {};
BOOST_DESCRIBE_STRUCT(Empty, (), ())

struct Word : std::string {};

struct Measure {
  // A double can hold NaN, which JSON has no way to write, so this kind gives a registered record
  // whose encoding fails.
  double value = 0;
};
BOOST_DESCRIBE_STRUCT(Measure, (), (value))

struct Bag {
  // Both containers can be made to grow by a few payload bytes per element, which the record
  // budget test relies on.
  std::vector<Point> points;
  std::map<std::string, std::string> tags;
};
BOOST_DESCRIBE_STRUCT(Bag, (), (points, tags))

struct Stranger {  // registered nowhere
  // Described like the other records, so the JSON coder can fill it, yet missing from makeCodec's
  // tables. It therefore works as a destination but cannot be written.
  std::string name;
};
BOOST_DESCRIBE_STRUCT(Stranger, (), (name))

constexpr std::int64_t kLimit = 1000;

// A codec of the test kinds: 'p' Point, 'l' Label, 'e' Empty, 'w' Word,
// 'm' Measure, 'b' Bag.
MessageCodec makeCodec(std::int64_t maxPayloadSize = kLimit) {
  // The addresses of the RecordType objects serve as keys, so RecordType::Of must give the same
  // object for a type at every call.
  const std::pair<MessageTypeId, const RecordType*> kinds[] = {
      {'p', &RecordType::Of<Point>()},   {'l', &RecordType::Of<Label>()},
      {'e', &RecordType::Of<Empty>()},   {'w', &RecordType::Of<Word>()},
      {'m', &RecordType::Of<Measure>()}, {'b', &RecordType::Of<Bag>()},
  };
  MessageCodec::TypeTable typesById;
  MessageCodec::IdTable idsByType;
  // Filling both tables from one list keeps them inverse to each other: an identifier found when
  // writing leads back to the same type when reading.
  for (const auto& [id, type] : kinds) {
    typesById[id] = type;
    idsByType[type] = id;
  }
  return MessageCodec(std::move(typesById), std::move(idsByType),
                      maxPayloadSize);
}

// A frame built from its parts; the byte order itself is pinned by
// WritesLengthsBigEndian with bytes written out by hand.
std::string frameOf(char id, std::string_view payload) {
  // Starts with nine zero bytes: index 0 takes the identifier, indexes 1 to 8 the length, and the
  // payload is appended from index 9. The length is always the payload's true size; use header for
  // a length that does not match.
  std::string frame(kFrameHeaderSize, '\0');
  frame[0] = id;
  PutFrameLength(frame.data() + 1, static_cast<std::int64_t>(payload.size()));
  frame.append(payload);
  return frame;
}

// Builds the nine header bytes alone. The length is taken as given, so a test can announce
// negative or huge payloads without supplying them.
std::string header(char id, std::int64_t length) {
  std::string frame(kFrameHeaderSize, '\0');
  frame[0] = id;
  PutFrameLength(frame.data() + 1, length);
  return frame;
}

// A stream whose reads deliver the given chunks, each with the given error,
// and then report ErrEndOfStream. A chunk may claim more bytes than it
// copies, as a broken stream might.
class ScriptedStream final : public platform::io::Reader {
 public:
  // One step answers exactly one Read call. A default error means the read succeeds.
  struct Step {
    std::string bytes;
    std::error_code error;
    // Added to the returned count only, never to the copied bytes.
    std::size_t claimExtra = 0;
  };
  explicit ScriptedStream(std::vector<Step> steps) : steps_(std::move(steps)) {}

  // Steps are not split across calls, so a script has to be cut the way the codec reads: 1 byte of
  // identifier, 8 of length, then the payload.
  IoResult Read(std::span<char> buffer) override {
    // Once the script is used up, every further call lands here, so the end of the stream can be
    // reported repeatedly.
    if (next_ == steps_.size()) return {0, ErrEndOfStream};
    const Step& step = steps_[next_++];
    EXPECT_LE(step.bytes.size(), buffer.size())
        << "the script overruns the reader's buffer";
    std::copy(step.bytes.begin(), step.bytes.end(), buffer.begin());
    // Bytes and error are returned together. With bytes "{}" and claimExtra 1 the count is 3
    // although 2 bytes were copied.
    return {step.bytes.size() + step.claimExtra, step.error};
  }

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};

// An error that is neither the codec's nor an end of stream, so a test that gets it back knows the
// stream's own error came through unchanged.
const std::error_code kBroken =
    std::make_error_code(std::errc::connection_reset);

// Round trip of three kinds through one stream. The text holds quotation marks, a newline and a
// two-byte UTF-8 character, so escaping has to be undone exactly. The port is given as
// std::uint16_t because Make cannot be called with a plain int there, which would narrow.
TEST(MessageCodec, ReadsBackWhatItWrote) {
  const MessageCodec codec = makeCodec();
  MemoryStream out;
  ASSERT_FALSE(
      codec.WriteMessage(out, Message::Make<Point>("here \"quoted\"\n\xc3\xa9",
                                                   -42, std::uint16_t{443})));
  ASSERT_FALSE(codec.WriteMessage(out, Message::Make<Word>(Word{"bare"})));
  ASSERT_FALSE(codec.WriteMessage(out, Message::Make<Empty>()));
  EXPECT_EQ(out.Writes().size(), 3u) << "one write call per frame";

  MemoryStream in(out.Written());
  ReadResult first = codec.ReadMessage(in);
  ASSERT_FALSE(first.error);
  ASSERT_NE(first.message.As<Point>(), nullptr);
  EXPECT_EQ(*first.message.As<Point>(),
            (Point{"here \"quoted\"\n\xc3\xa9", -42, 443}));
  // Reading the first frame must leave exactly the bytes of the second and third writes; a codec
  // that read ahead would fail here.
  EXPECT_EQ(in.Remaining(), out.Writes()[1] + out.Writes()[2])
      << "the stream stands at the next frame";

  ReadResult second = codec.ReadMessage(in);
  ASSERT_FALSE(second.error);
  ASSERT_NE(second.message.As<Word>(), nullptr);
  EXPECT_EQ(*second.message.As<Word>(), "bare");

  ReadResult third = codec.ReadMessage(in);
  ASSERT_FALSE(third.error);
  EXPECT_NE(third.message.As<Empty>(), nullptr);

  // A fourth read finds no bytes at all, which is the ordinary end and not a broken frame.
  EXPECT_EQ(codec.ReadMessage(in).error, ErrEndOfStream);
  EXPECT_EQ(in.Position(), out.Written().size())
      << "no byte skipped or left over";
}

TEST(MessageCodec, WritesLengthsBigEndian) {
  const MessageCodec codec = makeCodec();
  {
    SCOPED_TRACE("a kind without fields: 11 bytes");
    MemoryStream out;
    ASSERT_FALSE(codec.WriteMessage(out, Message::Make<Empty>()));
    // The explicit size of 11 is needed because the literal contains zero bytes; without it the
    // string would stop after the "e". The count is 1 identifier byte, 8 length bytes and the 2
    // bytes of "{}".
    EXPECT_EQ(out.Written(),
              std::string("e\x00\x00\x00\x00\x00\x00\x00\x02{}", 11));
  }
  {
    SCOPED_TRACE(
        "a 300-byte payload: length 0x012c, most significant byte first");
    // 298 letters plus 2 quotation marks make 300 = 1 * 256 + 44, that is 0x01 followed by 0x2c. A
    // length needing two bytes shows the byte order, which a length below 256 shows only by its
    // position.
    const std::string text(
        298, 't');  // a bare string: the text and two quotation marks
    MemoryStream out;
    ASSERT_FALSE(codec.WriteMessage(out, Message::Make<Word>(Word{text})));
    EXPECT_EQ(
        out.Written(),
        std::string("w\x00\x00\x00\x00\x00\x00\x01\x2c", 9) + '"' + text + '"');
  }
  {
    SCOPED_TRACE("reading a hand-written frame");
    // 0x1e is 30, the size of the JSON text that follows. Because neither PutFrameLength nor
    // WriteMessage took part, an error made the same way in writing and reading cannot hide.
    MemoryStream in(std::string("p\x00\x00\x00\x00\x00\x00\x00\x1e", 9) +
                    R"({"name":"a","x":-1,"port":443})");
    ReadResult r = codec.ReadMessage(in);
    ASSERT_FALSE(r.error) << r.error.message();
    EXPECT_EQ(*r.message.As<Point>(), (Point{"a", -1, 443}));
  }
}

TEST(MessageCodec, AcceptsLengthsUpToTheLimitInclusive) {
  const MessageCodec codec = makeCodec(20);
  const std::string atLimit =
      R"({"name":"0123456"})";  // 18 bytes, padded to 20 below
  // Two trailing spaces bring the text to 20 bytes. They are JSON whitespace, so the payload still
  // decodes to the same record.
  const std::string payload = atLimit + "  ";
  ASSERT_EQ(payload.size(), 20u);
  // The second frame has one more space and so 21 bytes, the smallest length above the limit.
  MemoryStream in(frameOf('l', payload) + frameOf('l', payload + " "));
  ReadResult r = codec.ReadMessage(in);
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.message.As<Label>()->name, "0123456");

  const std::size_t before = in.Position();
  EXPECT_EQ(codec.ReadMessage(in).error, ErrMessageTooLarge);
  // The length is refused before any payload byte is read, so the stream is left inside the frame
  // and not at the start of the next one.
  EXPECT_EQ(in.Position() - before, 9u) << "only the header is taken";
}

// A length above the limit is too large, and only then is a negative one invalid. The order shows
// only with a negative limit: for limit -5, length -4 is negative but also above the limit, so it
// is reported as too large, while -5 and -6 are not above it and are invalid.
TEST(MessageCodec, ChecksTheLimitBeforeTheSign) {
  struct Case {
    const char* why;
    std::int64_t limit;
    std::int64_t length;
    std::error_code want;
  };
  const Case cases[] = {
      {"top bit set, limit 0", 0, -1, ErrInvalidLength},
      {"top bit set, limit positive", kLimit,
       std::numeric_limits<std::int64_t>::min(), ErrInvalidLength},
      {"largest length", kLimit, std::numeric_limits<std::int64_t>::max(),
       ErrMessageTooLarge},
      {"negative limit, length above it", -5, -4, ErrMessageTooLarge},
      {"negative limit, length 0 above it", -5, 0, ErrMessageTooLarge},
      {"negative limit, length equal to it", -5, -5, ErrInvalidLength},
      {"negative limit, length below it", -5, -6, ErrInvalidLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const MessageCodec codec = makeCodec(c.limit);
    MemoryStream in(header('p', c.length) + "{}");
    EXPECT_EQ(codec.ReadMessage(in).error, c.want);
    // In every case the full header has been read, and nothing beyond it.
    EXPECT_EQ(in.Position(), 9u);
    EXPECT_EQ(in.Remaining(), "{}") << "the payload stays in the stream";
  }
}

// The identifier is looked up as soon as it is read, before the length. Both reading methods stop
// after that single byte, even when the caller supplies a destination of a registered kind.
TEST(MessageCodec, RefusesAnUnregisteredIdentifierAfterOneByte) {
  const MessageCodec codec = makeCodec();
  const std::string frame = frameOf('?', "{}");
  MemoryStream in(frame);
  EXPECT_EQ(codec.ReadMessage(in).error, ErrUnknownMessageType);
  EXPECT_EQ(in.Remaining(), frame.substr(1));

  MemoryStream into(frame);
  auto label = std::make_shared<Label>();
  EXPECT_EQ(codec.ReadMessageInto(into, label), ErrUnknownMessageType);
  EXPECT_EQ(into.Position(), 1u);
}

TEST(MessageCodec, ReportsWhereTheStreamEnded) {
  const MessageCodec codec = makeCodec();
  const std::string frame = frameOf('l', R"({"name":"n"})");
  // The frame has 9 + 12 = 21 bytes, so the cuts run from 0 to 20 and cover each place where it
  // can be incomplete. Cuts 1 and 9 are the delicate ones: there the next field gets no byte at
  // all, which for that field alone looks like a plain end of stream.
  for (std::size_t cut = 0; cut < frame.size(); ++cut) {
    SCOPED_TRACE("the stream ends after " + std::to_string(cut) + " bytes");
    {
      MemoryStream in(frame.substr(0, cut));
      ReadResult r = codec.ReadMessage(in);
      // Only an end before the frame's first byte is a clean end; after it,
      // a frame is lost (right after the identifier and right after the
      // length included).
      EXPECT_EQ(r.error, cut == 0 ? std::error_code(ErrEndOfStream)
                                  : ErrUnexpectedEndOfStream);
      EXPECT_FALSE(r.message);
    }
    {
      SCOPED_TRACE("a stream that fails there instead");
      MemoryStream in(frame.substr(0, cut));
      // An error other than the end of the stream is passed on as it is, whatever the position,
      // cut 0 included.
      in.SetEndError(kBroken);
      EXPECT_EQ(codec.ReadMessage(in).error, kBroken);
    }
    {
      SCOPED_TRACE("into a destination");
      MemoryStream in(frame.substr(0, cut));
      auto label = std::make_shared<Label>(Label{"kept", ""});
      EXPECT_EQ(codec.ReadMessageInto(in, label),
                cut == 0 ? std::error_code(ErrEndOfStream)
                         : ErrUnexpectedEndOfStream);
      // The destination may be changed only after the whole payload has arrived.
      EXPECT_EQ(label->name, "kept");
    }
  }
}

TEST(MessageCodec, ReadsWholeFramesFromAwkwardStreams) {
  const MessageCodec codec = makeCodec();
  const std::string bytes = frameOf('p', R"({"name":"first","x":1})") +
                            frameOf('e', "{}") +
                            frameOf('p', R"({"name":"third","x":3})");
  // Limits below 8 split the length field over several reads. The empty reads return neither bytes
  // nor an error, and the codec has to try again instead of taking them for the end.
  for (std::size_t limit : {1, 2, 3, 7, 9, 10}) {
    for (std::size_t emptyEvery : {0, 2, 3}) {
      SCOPED_TRACE("reads of at most " + std::to_string(limit) +
                   " bytes, every " + std::to_string(emptyEvery) + "th empty");
      MemoryStream in(bytes);
      in.SetReadLimit(limit);
      in.SetEmptyReadEvery(emptyEvery);
      ReadResult a = codec.ReadMessage(in);
      ReadResult b = codec.ReadMessage(in);
      ReadResult c = codec.ReadMessage(in);
      // Checked before the records are used, because As gives null for an absent message.
      ASSERT_FALSE(a.error || b.error || c.error);
      EXPECT_EQ(a.message.As<Point>()->name, "first");
      EXPECT_NE(b.message.As<Empty>(), nullptr);
      EXPECT_EQ(c.message.As<Point>()->x, 3);
      EXPECT_EQ(codec.ReadMessage(in).error, ErrEndOfStream);
    }
  }
}

// What counts is whether the field is complete. If the read that completes it also carries an
// error, the bytes are used and the error is dropped; a lasting fault will show at the next read.
TEST(MessageCodec, DropsAnErrorThatCameWithAFieldsLastByte) {
  const MessageCodec codec = makeCodec();
  const std::string frame = frameOf('p', R"({"name":"n"})");
  {
    SCOPED_TRACE("each field completed by a read that also reports an error");
    ScriptedStream in({{frame.substr(0, 1), kBroken},
                       {frame.substr(1, 8), kBroken},
                       {frame.substr(9), ErrEndOfStream}});
    ReadResult r = codec.ReadMessage(in);
    ASSERT_FALSE(r.error) << r.error.message();
    EXPECT_EQ(r.message.As<Point>()->name, "n");
    // The script has no steps left, so this is ScriptedStream's own end of stream and not the
    // error dropped before.
    EXPECT_EQ(codec.ReadMessage(in).error, ErrEndOfStream);
  }
  {
    SCOPED_TRACE("the stream's last byte together with the end of the stream");
    MemoryStream in(frame);
    in.SetReadLimit(4);
    in.SetErrorWithLastByte();
    ReadResult r = codec.ReadMessage(in);
    ASSERT_FALSE(r.error) << r.error.message();
    EXPECT_EQ(r.message.As<Point>()->name, "n");
  }
  {
    SCOPED_TRACE(
        "an error beside some, not all, of a field's bytes is the stream's");
    // The second step delivers 3 of the 8 length bytes, so the field is incomplete and the error
    // must surface.
    ScriptedStream in(
        {{frame.substr(0, 1), {}}, {frame.substr(1, 3), kBroken}});
    EXPECT_EQ(codec.ReadMessage(in).error, kBroken);
  }
}

TEST(MessageCodec, ReportsAnExactReadWithTheWrongCount) {
  const MessageCodec codec = makeCodec();
  const std::string frame = frameOf('p', "{}");
  // The last step copies the 2 payload bytes but claims 3, without an error. The announced length
  // was 2, so the count does not match and the frame is rejected even though its text is valid
  // JSON.
  ScriptedStream in(
      {{frame.substr(0, 1), {}}, {frame.substr(1, 8), {}}, {"{}", {}, 1}});
  EXPECT_EQ(codec.ReadMessage(in).error, ErrIncompleteMessage);
}

TEST(MessageCodec, ExactReadOfNothingMakesNoRead) {
  MemoryStream in("x");
  // A read of zero bytes succeeds at once. Asking the stream anyway could block or report an end
  // that does not concern this field.
  IoResult r = MessageCodec::readExact(in, {});
  EXPECT_EQ(r.count, 0u);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(in.Reads(), 0u);

  MemoryStream empty("");
  char byte;
  // With no byte delivered, readExact reports the plain end. ReadMessage has to turn this into
  // ErrUnexpectedEndOfStream when it happens after the identifier.
  EXPECT_EQ(MessageCodec::readExact(empty, {&byte, 1}).error, ErrEndOfStream);
}

// Neither error nor message is set here, so a caller of ReadMessage must test the message even
// after success. A destination keeps its old values, since null is not treated as a record of
// defaults.
TEST(MessageCodec, NullPayloadIsAnAbsentMessage) {
  const MessageCodec codec = makeCodec();
  for (const char* payload : {"null", " null\n"}) {
    SCOPED_TRACE(payload);
    // Two equal frames, one for each of the reading methods below.
    MemoryStream in(frameOf('p', payload) + frameOf('p', payload));
    ReadResult r = codec.ReadMessage(in);
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(r.message);

    auto point = std::make_shared<Point>(Point{"kept", 7, 8});
    EXPECT_FALSE(codec.ReadMessageInto(in, point));
    EXPECT_EQ(*point, (Point{"kept", 7, 8}));
  }
}

TEST(MessageCodec, ReturnsTheRecordBesideTheCodersError) {
  const MessageCodec codec = makeCodec();
  struct Case {
    const char* why;
    std::string payload;
    Point want;
    std::error_code error;  // empty: any error of the JSON coder's parser
  };
  // The last two payloads are well-formed, so fields are stored in the order of the text until one
  // fails. In the third, name is set, x is refused and port keeps 0 although its value was fine.
  // In the fourth, 65536 is one more than a std::uint16_t holds.
  const Case cases[] = {
      {"empty payload: not JSON", "", {}, {}},
      {"not well-formed: nothing filled", R"({"name":"a","x":)", {}, {}},
      {"a member of the wrong type: the members before it filled",
       R"({"name":"a","x":"1","port":2})",
       {"a", 0, 0},
       platform::json::ErrWrongType},
      {"a number out of range",
       R"({"x":5,"port":65536})",
       {"", 5, 0},
       platform::json::ErrOutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryStream in(frameOf('p', c.payload));
    ReadResult r = codec.ReadMessage(in);
    EXPECT_TRUE(r.error);
    // The first two cases leave the error empty, so for them only the presence of some error is
    // required.
    if (c.error) {
      EXPECT_EQ(r.error, c.error);
    }
    ASSERT_NE(r.message.As<Point>(), nullptr)
        << "a new record is returned all the same";
    EXPECT_EQ(*r.message.As<Point>(), c.want);
  }
}

TEST(MessageCodec, RefusesAPayloadWhoseRecordOutgrowsItsBudget) {
  EXPECT_EQ(RecordBudget(0), 0u);
  EXPECT_EQ(RecordBudget(1000), 1000 * kRecordBytesPerPayloadByte);
  // The result must stop at the largest std::size_t; a product that wrapped around could yield a
  // tiny budget for a huge payload.
  EXPECT_EQ(RecordBudget(std::numeric_limits<std::size_t>::max() / 2),
            std::numeric_limits<std::size_t>::max());

  const MessageCodec codec = makeCodec();
  std::string points = R"({"tags":{"k":"v"},"points":[)";
  std::string tags = R"({"points":[{}],"tags":{)";
  // Each "{}," costs 3 payload bytes but creates a whole Point. With the closing element this
  // makes 301 points in 932 bytes, which stays under the limit of 1000, so the budget and not the
  // frame length is what refuses it.
  for (int i = 0; i < 300; ++i) points += "{},";
  // Distinct keys are needed, since a repeated key would not add a map entry. The empty key
  // appended below is the 101st and ends the list without a comma.
  for (int i = 0; i < 100; ++i) tags += "\"" + std::to_string(i) + "\":\"\",";
  points += "{}]}";
  tags += R"("":""}})";
  for (const std::string& payload : {points, tags}) {
    SCOPED_TRACE(payload.substr(0, 24));
    ASSERT_LE(payload.size(), static_cast<std::size_t>(kLimit));
    const std::string next = frameOf('l', R"({"name":"next"})");
    MemoryStream in(frameOf('b', payload) + next);
    ReadResult r = codec.ReadMessage(in);
    EXPECT_EQ(r.error, platform::json::ErrRecordTooLarge);
    // Unlike a refused length, this error leaves the stream at the next frame, so reading could go
    // on.
    EXPECT_EQ(in.Remaining(), next) << "the frame is consumed whole";
    ASSERT_NE(r.message.As<Bag>(), nullptr);
    const Bag& bag = *r.message.As<Bag>();
    // Uses capacity and not size, because a growing vector may reserve more memory than its
    // elements fill.
    EXPECT_LE(bag.points.capacity() * sizeof(Point),
              RecordBudget(payload.size()));
    EXPECT_LE(
        bag.tags.size() * (sizeof(std::pair<const std::string, std::string>)),
        RecordBudget(payload.size()));

    auto into = std::make_shared<Bag>();
    MemoryStream again(frameOf('b', payload));
    EXPECT_EQ(codec.ReadMessageInto(again, into),
              platform::json::ErrRecordTooLarge);
  }
  SCOPED_TRACE("the same shape with texts of ordinary length decodes");
  std::string ordinary = R"({"points":[)";
  // Ten named points and the closing "{}" give the 11 expected below.
  for (int i = 0; i < 10; ++i) ordinary += R"({"name":"12345678","x":1},)";
  ordinary += R"({}],"tags":{"12345678":"12345678","abcdefgh":"abcdefgh"}})";
  MemoryStream in(frameOf('b', ordinary));
  ReadResult r = codec.ReadMessage(in);
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.message.As<Bag>()->points.size(), 11u);
}

TEST(MessageCodec, LeavesADestinationUntouchedByAPayloadThatIsNotJson) {
  const MessageCodec codec = makeCodec();
  // Each text begins with a valid name member, yet the name must not be stored: the whole text has
  // to be well-formed first. The faults are a missing value, a second value after the first, and a
  // text cut off after a member of the wrong type.
  for (const char* payload : {R"({"name":"a","x":)", R"({"name":"a"} {})",
                              R"({"name":"a","x":"1",)"}) {
    SCOPED_TRACE(payload);
    MemoryStream in(frameOf('p', payload));
    auto point = std::make_shared<Point>(Point{"kept", 7, 8});
    EXPECT_TRUE(codec.ReadMessageInto(in, point));
    EXPECT_EQ(*point, (Point{"kept", 7, 8}));
  }
}

// The frame's identifier only has to be registered; the fields are matched against the
// destination's own type. The two kinds are not compared, so a mismatch shows up as a JSON error
// or as fields that stay unfilled.
TEST(MessageCodec, ReadsIntoADestinationOfAnyKind) {
  const MessageCodec codec = makeCodec();
  {
    SCOPED_TRACE(
        "a Point frame into a Label: matching names fill, others are skipped");
    MemoryStream in(frameOf('p', R"({"name":"from point","x":3,"port":4})"));
    auto label = std::make_shared<Label>(Label{"old", "untouched"});
    EXPECT_FALSE(codec.ReadMessageInto(in, label));
    EXPECT_EQ(*label, (Label{"from point", "untouched"}));
  }
  {
    SCOPED_TRACE(
        "a Word frame into a Point: the coder's error, no codec error");
    MemoryStream in(frameOf('w', R"("text")"));
    auto point = std::make_shared<Point>();
    EXPECT_EQ(codec.ReadMessageInto(in, point), platform::json::ErrWrongType);
  }
  {
    SCOPED_TRACE("an unregistered kind as the destination");
    MemoryStream in(frameOf('l', R"({"name":"s"})"));
    auto stranger = std::make_shared<Stranger>();
    EXPECT_FALSE(codec.ReadMessageInto(in, stranger));
    EXPECT_EQ(stranger->name, "s");
  }
  {
    SCOPED_TRACE("an absent destination: the frame is taken and dropped");
    const std::string frame = frameOf('l', R"({"name":"s"})");
    MemoryStream in(frame);
    EXPECT_EQ(codec.ReadMessageInto(in, Message()),
              std::errc::invalid_argument);
    // The payload is consumed although there is nowhere to put it, which keeps the stream aligned
    // on the next frame.
    EXPECT_EQ(in.Position(), frame.size());
  }
}

TEST(MessageCodec, WritesNothingForWhatItCannotFrame) {
  const MessageCodec codec = makeCodec();
  struct Case {
    const char* why;
    Message message;
    std::error_code want;
  };
  // The second case refers to a std::shared_ptr<Point> as the record itself, and its type identity
  // differs from Point's. The absent message has a null type, which is not in the table either.
  // Only the last case gets past the lookup and fails in encoding.
  const Case cases[] = {
      {"an unregistered kind", Message::Make<Stranger>("s"),
       ErrUnknownMessageType},
      {"a pointer to a registered kind is not that kind",
       Message::Make<std::shared_ptr<Point>>(std::make_shared<Point>()),
       ErrUnknownMessageType},
      {"an absent message", Message(), ErrUnknownMessageType},
      {"a record the coder cannot encode", Message::Make<Measure>(std::nan("")),
       platform::json::ErrNonFiniteNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryStream out;
    EXPECT_EQ(codec.WriteMessage(out, c.message), c.want);
    // The record must be encoded completely before the stream is touched; otherwise a failure
    // could leave half a frame behind.
    EXPECT_TRUE(out.Writes().empty());
    std::string frame = "stale";
    EXPECT_EQ(codec.encodeFrame(c.message, frame), c.want);
    // On failure the caller's buffer is emptied, so the old contents cannot be sent as if they
    // were the new frame.
    EXPECT_TRUE(frame.empty());
  }
}

TEST(MessageCodec, PassesTheWritesErrorOn) {
  const MessageCodec codec = makeCodec();
  MemoryStream out;
  out.FailWritesWith(ErrShortWrite, 3);
  EXPECT_EQ(codec.WriteMessage(out, Message::Make<Empty>()), ErrShortWrite);
  // One attempt only: a failed write is not repeated, as part of the frame may already be on the
  // stream.
  EXPECT_EQ(out.Writes().size(), 1u);
  out.FailWritesWith(kBroken);
  EXPECT_EQ(codec.WriteMessage(out, Message::Make<Empty>()), kBroken);
}

TEST(MessageCodec, WritesFramesItsPeerRefuses) {
  const MessageCodec writer =
      makeCodec(std::numeric_limits<std::int64_t>::max());
  const MessageCodec reader = makeCodec(10);
  MemoryStream stream;
  // The JSON text has 43 bytes, within the writer's limit but above the reader's 10. The frame
  // carries no hint of either limit, so the two ends have to be configured to match.
  ASSERT_FALSE(writer.WriteMessage(
      stream, Message::Make<Label>("longer than ten bytes", "")));
  MemoryStream in(stream.Written());
  EXPECT_EQ(reader.ReadMessage(in).error, ErrMessageTooLarge);
}

TEST(MessageCodec, WritesInvalidUtf8AsReplacementCharacters) {
  const MessageCodec codec = makeCodec();
  MemoryStream out;
  ASSERT_FALSE(codec.WriteMessage(out, Message::Make<Label>("a\xff", "")));
  // The byte 0xff cannot occur in UTF-8. It is written as the six ASCII characters of the escape,
  // after the 9 header bytes skipped here.
  EXPECT_EQ(out.Written().substr(9), R"({"name":"a\ufffd","other":""})");
  MemoryStream in(out.Written());
  ReadResult r = codec.ReadMessage(in);
  ASSERT_FALSE(r.error);
  // Reading gives the three UTF-8 bytes of U+FFFD, so the round trip succeeds but the original
  // byte is lost.
  EXPECT_EQ(r.message.As<Label>()->name, "a\xef\xbf\xbd");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC defines these macros when the matching sanitizer is on.
#define WIRECORE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang answers through __has_feature. The query sits in its own #if because a preprocessor
// without that macro could not parse it.
#define WIRECORE_SANITIZED 1
#endif
#endif

TEST(MessageCodec, ReportsAPayloadBufferItCannotCreate) {
#ifdef WIRECORE_SANITIZED
  GTEST_SKIP()
      << "the sanitizers' allocators abort on an impossible allocation";
#else
  // The limit equals the announced length, so the length check passes and the allocation itself is
  // what fails.
  const MessageCodec codec =
      makeCodec(std::numeric_limits<std::int64_t>::max());
  MemoryStream in(header('p', std::numeric_limits<std::int64_t>::max()) + "{}");
  // The failed allocation has to come back as an error code instead of an exception, with the two
  // payload bytes still unread.
  EXPECT_EQ(codec.ReadMessage(in).error, std::errc::not_enough_memory);
  EXPECT_EQ(in.Position(), 9u);
#endif
}

}  // namespace
}  // namespace wirecore::messaging
