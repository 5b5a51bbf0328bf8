/*
 * Feeds JSON text to Decode and compares both the returned error and the state left in the target.
 * Record gathers one field for each of several DecodeValue branches, and Pair nests a described
 * struct inside a sequence, so one document can reach many of them. Refusals are split by stage:
 * malformed text fails in the parser before anything is assigned, while well-formed text that does
 * not fit fails during filling. The last test sends a Record through Encode and back.
 */
#include "wirecore/platform/json/decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wirecore::platform::json {
namespace {

struct Pair {
  std::string left;
  std::string right;
  bool operator==(const Pair&) const = default;
};
// Only names listed here can be matched by decodeDescribed; a field left out would be skipped as
// unknown, without an error.
BOOST_DESCRIBE_STRUCT(Pair, (), (left, right))

struct Record {
  // The expected values in the tests are brace lists without names, so they depend on this
  // declaration order.
  std::string name;
  std::int64_t big = 0;
  // Narrower than big on purpose: 70000 fits an int64 but not this field.
  std::uint16_t port = 0;
  bool flag = false;
  std::vector<Pair> pairs;
  std::map<std::string, std::string> tags;
  std::optional<std::int16_t> maybe;
  double ratio = 0;
  bool operator==(const Record&) const = default;
};
BOOST_DESCRIBE_STRUCT(Record, (),
                      (name, big, port, flag, pairs, tags, maybe, ratio))

struct Label : std::string {};

TEST(JsonDecode, FillsMembersByName) {
  Record r;
  ASSERT_FALSE(Decode(
      R"({"port":8080,"name":"n","pairs":[{"right":"r"},{"left":"l","right":"s"}],)"
      R"("tags":{"b":"2","a":"1"},"maybe":-3,"ratio":0.5,"big":-7,"flag":true})",
      r));
  // The first pair has no left in the document, so it keeps the empty string it got from
  // emplace_back. The order of tags in the text does not matter, because std::map sorts its keys.
  Record want{
      "n", -7, 8080, true, {{"", "r"}, {"l", "s"}}, {{"a", "1"}, {"b", "2"}},
      -3,  0.5};
  EXPECT_EQ(r, want);
}

TEST(JsonDecode, SkipsUnknownMembersAndKeepsFieldsOnNull) {
  Record r;
  r.name = "kept";
  r.big = 5;
  // DecodeValue returns on null before it reaches the clear() of the sequence branch, so this
  // content survives.
  r.pairs = {{"a", "b"}};
  r.maybe = 4;
  ASSERT_FALSE(
      Decode(R"({"unknown":{"deep":[1,2,{"x":null}]},"name":null,"big":null,)"
             R"("pairs":null,"maybe":null,"port":1})",
             r));
  EXPECT_EQ(r.name, "kept");
  EXPECT_EQ(r.big, 5);
  EXPECT_EQ(r.pairs, (std::vector<Pair>{{"a", "b"}}));
  EXPECT_EQ(r.maybe, 4);
  EXPECT_EQ(r.port, 1);
}

TEST(JsonDecode, LastOfDuplicateMembersWins) {
  Record r;
  ASSERT_FALSE(Decode(R"({"name":"first","big":1,"name":"last"})", r));
  EXPECT_EQ(r.name, "last");
  EXPECT_EQ(r.big, 1);
}

TEST(JsonDecode, ReplacesContainerContents) {
  Record r;
  // Without the clear() before filling, the result would hold three pairs.
  r.pairs = {{"old", "old"}, {"old", "old"}};
  r.tags = {{"old", "x"}};
  ASSERT_FALSE(Decode(R"({"pairs":[{"left":"new"}],"tags":{}})", r));
  EXPECT_EQ(r.pairs, (std::vector<Pair>{{"new", ""}}));
  EXPECT_TRUE(r.tags.empty());
}

TEST(JsonDecode, RefusesMalformedTextAndChangesNothing) {
  // With kMaxDepth at 32 this gives 33 opening and 33 closing brackets: balanced text, one level
  // too deep.
  const std::string deep =
      std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']');
  const char* cases[] = {
      "",                      // no value at all
      " ",                     // whitespace only
      R"({"name":"a")",        // object not closed
      R"({"name":"a"} x)",     // something after the value
      R"({"name":"a"}{})",     // two values
      R"({"name":"a",})",      // trailing comma
      R"({"name":/*c*/"a"})",  // comment
      "{\"name\":\"\xff\"}",   // invalid UTF-8 in a string
      R"({"name":"\ud800"})",  // lone surrogate escape
      R"({name:"a"})",         // unquoted name
      R"({"name":'a'})",       // single quotes
      R"({"big":01})",         // leading zero
      R"({"big":NaN})",        // no such literal
      "{\"name\":\"a\nb\"}",   // raw control byte in a string
  };
  for (const char* text : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    Record r;
    // Several cases hold a complete name member before the defect, so filling while parsing would
    // overwrite this marker.
    r.name = "untouched";
    EXPECT_TRUE(Decode(text, r));
    EXPECT_EQ(r.name, "untouched");
  }
  SCOPED_TRACE("nested too deep");
  std::vector<std::string> v;
  EXPECT_TRUE(Decode(deep, v));
}

TEST(JsonDecode, ChecksIntegersAgainstTheirField) {
  struct Case {
    const char* why;
    const char* json;
    std::error_code want;
  };
  // 9223372036854775808 is 2^63: it parses as uint64 and fails std::in_range. -9223372036854775809
  // parses as a double that rounds to -2^63, equal to the lower bound, and is refused by
  // atRoundedBound alone. 1e2 parses as the double 100, which is within the range but not an
  // integer literal.
  const Case wide[] = {
      {"smallest int64", "-9223372036854775808", {}},
      {"largest int64", "9223372036854775807", {}},
      {"one past the largest", "9223372036854775808", ErrOutOfRange},
      {"one below the smallest", "-9223372036854775809", ErrOutOfRange},
      {"far below the smallest", "-99999999999999999999", ErrOutOfRange},
      {"beyond 64 bits", "18446744073709551616", ErrOutOfRange},
      {"a huge exponent", "1e30", ErrOutOfRange},
      {"a fraction", "1.5", ErrWrongType},
      {"a whole number with a point", "1.0", ErrWrongType},
      {"an exponent within range", "1e2", ErrWrongType},
      {"a string of digits", R"("1")", ErrWrongType},
      {"a truth value", "true", ErrWrongType},
      {"an array", "[1]", ErrWrongType},
  };
  for (const Case& c : wide) {
    SCOPED_TRACE(c.why);
    std::int64_t value = 42;
    EXPECT_EQ(Decode(c.json, value), c.want);
    if (c.want) {
      // decodeInteger assigns only after its range check, so a refused number leaves the old
      // value.
      EXPECT_EQ(value, 42);
    }
  }
  // For uint16 the double bounds are [0, 65536): -0.5 lies below them and is out of range, while
  // 0.5 lies inside and is the wrong type.
  const Case narrow[] = {
      {"zero", "0", {}},
      {"largest uint16", "65535", {}},
      {"one past it", "65536", ErrOutOfRange},
      {"negative", "-1", ErrOutOfRange},
      {"a fraction below the range", "-0.5", ErrOutOfRange},
      {"a fraction within it", "0.5", ErrWrongType},
      {"int64 range is no help", "9223372036854775807", ErrOutOfRange},
  };
  for (const Case& c : narrow) {
    SCOPED_TRACE(c.why);
    std::uint16_t value = 42;
    EXPECT_EQ(Decode(c.json, value), c.want);
  }
  // The tables compare only errors on success, so the decoded limits are checked here.
  std::int64_t smallest = 0;
  ASSERT_FALSE(Decode("-9223372036854775808", smallest));
  EXPECT_EQ(smallest, std::numeric_limits<std::int64_t>::min());
  std::uint16_t largest = 0;
  ASSERT_FALSE(Decode("65535", largest));
  EXPECT_EQ(largest, 65535);
}

TEST(JsonDecode, StopsAtTheFirstMemberThatDoesNotFit) {
  Record r;
  EXPECT_EQ(Decode(R"({"name":"filled","port":70000,"big":9,"flag":true})", r),
            ErrOutOfRange);
  EXPECT_EQ(r.name, "filled");
  EXPECT_EQ(r.port, 0);
  // Record declares big before port, so a walk in field order would have stored 9 here; the
  // document's order decides.
  EXPECT_EQ(r.big, 0);  // after the failing member: untouched
  EXPECT_FALSE(r.flag);

  Record s;
  EXPECT_EQ(
      Decode(R"({"big":3,"pairs":[{"left":"a"},{"left":1}],"name":"late"})", s),
      ErrWrongType);
  EXPECT_EQ(s.big, 3);
  // The second pair is appended before it is decoded, so it stays in the list although its left
  // failed.
  ASSERT_EQ(s.pairs.size(), 2u);
  EXPECT_EQ(s.pairs[0].left, "a");
  EXPECT_EQ(s.name, "");
}

TEST(JsonDecode, RefusesValuesOfTheWrongKind) {
  struct Case {
    const char* why;
    const char* json;
  };
  // These texts are all valid JSON, so the error comes from filling, not from the parser.
  const Case cases[] = {
      {"a record from an array", "[]"},
      {"a record from a string", R"("x")"},
      {"a text from a number", R"({"name":1})"},
      {"a truth value from a number", R"({"flag":1})"},
      {"a list from an object", R"({"pairs":{}})"},
      {"a list element from a string", R"({"pairs":["x"]})"},
      {"a map from an array", R"({"tags":[]})"},
      {"a map value from a number", R"({"tags":{"a":1}})"},
      {"a double from a string", R"({"ratio":"0.5"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Record r;
    EXPECT_EQ(Decode(c.json, r), ErrWrongType);
  }
}

TEST(JsonDecode, NullDocumentLeavesTheValueAndEmptiesAPointer) {
  Record r;
  r.name = "kept";
  EXPECT_FALSE(Decode(" null\n", r));
  EXPECT_EQ(r.name, "kept");

  auto pointer = std::make_shared<Record>();
  EXPECT_FALSE(Decode("null", pointer));
  EXPECT_EQ(pointer, nullptr);
  // The pointer is empty after the null above, so DecodeValue must create a Record before it can
  // fill one.
  EXPECT_FALSE(Decode(R"({"name":"made"})", pointer));
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(pointer->name, "made");

  EXPECT_TRUE(IsNullDocument("null"));
  EXPECT_TRUE(IsNullDocument(" \t\r\nnull \n"));
  EXPECT_FALSE(IsNullDocument("nul"));
  EXPECT_FALSE(IsNullDocument("\"null\""));
  // Whitespace is trimmed only at the ends, so the inner space remains and the comparison fails.
  EXPECT_FALSE(IsNullDocument("null null"));
  EXPECT_FALSE(IsNullDocument(""));
}

TEST(JsonDecode, ReadsEscapesIntoUtf8AndTakesDerivedTexts) {
  Label label;
  ASSERT_FALSE(Decode(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000")", label));
  EXPECT_EQ(static_cast<const std::string&>(label),
            std::string("a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80", 15) +
                std::string(1, '\0'));
  EXPECT_EQ(Decode("{}", label), ErrWrongType);
}

TEST(JsonDecode, ReadsBackWhatEncodeWrote) {
  Record r{"t\xff\n",
           std::numeric_limits<std::int64_t>::min(),
           65535,
           true,
           {{"a", "b"}},
           {{"k", "v"}},
           7,
           2.25};
  // Encode appends, so the string must start empty for Decode to see a single document.
  std::string text;
  ASSERT_FALSE(Encode(text, r));
  Record back;
  ASSERT_FALSE(Decode(text, back));
  r.name = "t\xef\xbf\xbd\n";  // the invalid byte was written as \ufffd
  EXPECT_EQ(back, r);
}

}  // namespace
}  // namespace wirecore::platform::json
