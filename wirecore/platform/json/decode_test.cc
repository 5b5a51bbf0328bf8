/*
 * Runs Decode and DecodeNew over small JSON texts and checks the returned error together with what
 * the target holds afterwards. Decode refuses a malformed text before it writes anything; on a
 * well-formed one it fills members in text order and stops at the first that does not fit, keeping
 * those before it. DecodeNew fills while it parses and so has to empty the target when the text
 * turns out broken. Most tests use Record, whose fields cover the kinds of value the decoder
 * handles, and compare against a default Record to show that nothing was filled.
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
  // Record's own defaulted comparison and the vector comparisons below need this one.
  bool operator==(const Pair&) const = default;
};
// The names listed here are the JSON member names that the decoder matches.
BOOST_DESCRIBE_STRUCT(Pair, (), (left, right))

struct Record {
  std::string name;
  // The zero defaults give Record() a fixed content; without them, the comparisons with Record()
  // would read indeterminate values.
  std::int64_t big = 0;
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
  // The members come in another order than the fields, so only matching by name can pass. The
  // first pair has no "left", which must stay empty.
  ASSERT_FALSE(Decode(
      R"({"port":8080,"name":"n","pairs":[{"right":"r"},{"left":"l","right":"s"}],)"
      R"("tags":{"b":"2","a":"1"},"maybe":-3,"ratio":0.5,"big":-7,"flag":true})",
      r));
  // Aggregate initialisation follows the order in which Record declares its fields, so moving a
  // field there means moving its value here.
  Record want{
      "n", -7, 8080, true, {{"", "r"}, {"l", "s"}}, {{"a", "1"}, {"b", "2"}},
      -3,  0.5};
  EXPECT_EQ(r, want);
}

TEST(JsonDecode, SkipsUnknownMembersAndKeepsFieldsOnNull) {
  Record r;
  r.name = "kept";
  r.big = 5;
  r.pairs = {{"a", "b"}};
  r.maybe = 4;
  // "port" comes last to show that decoding goes on after the nested junk and the nulls.
  ASSERT_FALSE(
      Decode(R"({"unknown":{"deep":[1,2,{"x":null}]},"name":null,"big":null,)"
             R"("pairs":null,"maybe":null,"port":1})",
             r));
  EXPECT_EQ(r.name, "kept");
  EXPECT_EQ(r.big, 5);
  EXPECT_EQ(r.pairs, (std::vector<Pair>{{"a", "b"}}));
  // Null leaves even an optional as it was: 4 stays and is not reset to nullopt.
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
  r.pairs = {{"old", "old"}, {"old", "old"}};
  r.tags = {{"old", "x"}};
  ASSERT_FALSE(Decode(R"({"pairs":[{"left":"new"}],"tags":{}})", r));
  // Two old elements become one, and its "right" is empty rather than "old": elements start afresh
  // instead of being overwritten in place.
  EXPECT_EQ(r.pairs, (std::vector<Pair>{{"new", ""}}));
  EXPECT_TRUE(r.tags.empty());
}

TEST(JsonDecode, RefusesMalformedTextAndChangesNothing) {
  // The brackets balance, so as JSON this text breaks no rule but the depth limit, by one level.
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
    // Several cases carry a complete "name" before the fault, so a decoder that wrote before
    // checking the whole text would replace this value.
    r.name = "untouched";
    EXPECT_TRUE(Decode(text, r));
    EXPECT_EQ(r.name, "untouched");
  }
  SCOPED_TRACE("nested too deep");
  std::vector<std::string> v;
  EXPECT_TRUE(Decode(deep, v));
}

TEST(JsonDecode, ReportsTheParsersErrorOverAMisfitBeforeIt) {
  struct Case {
    const char* why;
    const char* json;
  };
  // Each text has a value that does not fit its field first and a syntax error after it; the
  // syntax error must win.
  const Case cases[] = {
      {"a wrong type, then the text breaks", R"({"name":1,"big":})"},
      {"out of range, then the text ends", R"({"port":70000,"name":"x")"},
      {"a wrong type, then trailing bytes", R"({"flag":1} x)"},
      {"a misfit deep in a list, then bad UTF-8",
       "{\"pairs\":[{\"left\":1}],\"name\":\"\xff\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Record r;
    const std::error_code error = Decode(c.json, r);
    EXPECT_TRUE(error);
    // Error categories are compared by address. Any category but the coder's own shows that the
    // error came from the parser, without tying the test to a particular parser code.
    EXPECT_NE(&error.category(), &JsonCategory()) << error.message();
    EXPECT_EQ(r, Record());
  }
}

TEST(JsonDecode, DecodeNewFillsInOnePassAndEmptiesTheValueOnBadText) {
  Record r;
  ASSERT_FALSE(DecodeNew(R"({"name":"n","pairs":[{"left":"l"}]})", r));
  EXPECT_EQ(r, (Record{"n", 0, 0, false, {{"l", ""}}, {}, {}, 0}));

  Record bad;
  // "name" and "tags" are complete before the trailing x is reached, so they are already filled by
  // then and have to be cleared again.
  EXPECT_TRUE(DecodeNew(R"({"name":"filled first","tags":{"a":"b"}} x)", bad));
  EXPECT_EQ(bad, Record()) << "nothing of a text that is not JSON";

  Record misfit;
  // This text is well-formed and only "port" does not fit, so the record is not emptied and the
  // earlier "name" stays.
  EXPECT_EQ(DecodeNew(R"({"name":"kept","port":"x"})", misfit), ErrWrongType);
  EXPECT_EQ(misfit.name, "kept");
}

TEST(JsonDecode, MatchesNamesAndKeysThatArriveInPieces) {
  // An escape makes the parser hand a key or a string over in pieces.
  Record r;
  ASSERT_FALSE(Decode(
      R"({"na\u006de":"a\tb","t\u0061gs":{"k\u0065y":"v","plain":"w\n"}})", r));
  EXPECT_EQ(r.name, "a\tb");
  EXPECT_EQ(r.tags, (std::map<std::string, std::string>{{"key", "v"},
                                                        {"plain", "w\n"}}));
  // The long key and text each end in an escape, so a long run of plain characters and a last
  // decoded one must be joined in order.
  const std::string longKey(5000, 'k');
  const std::string longText(9000, 't');
  Record big;
  ASSERT_FALSE(Decode(R"({"tags":{")" + longKey + R"(\n":")" + longText +
                          R"(\n"},"name\u0000":"skipped"})",
                      big));
  EXPECT_EQ(
      big.tags,
      (std::map<std::string, std::string>{{longKey + "\n", longText + "\n"}}));
  // The member was "name" followed by a NUL character. A comparison that ended at the NUL would
  // have taken it for the field.
  EXPECT_EQ(big.name, "");
}

TEST(JsonDecode, SkipsUnknownMembersWithoutLimitOrCost) {
  // Deep and wide junk in a member that names no field, in a list element
  // and beside the fields: all skipped, nothing charged.
  // With the object and list around it, the deepest junk is kMaxDepth deep.
  const std::string deep = std::string(kMaxDepth - 4, '[') + "{\"a\":1}" +
                           std::string(kMaxDepth - 4, ']');
  std::string wide = "[";
  for (int i = 0; i < 10000; ++i) wide += R"({"x":[1,"y",null]},)";
  wide += "0]";
  Record r;
  // In the list element the junk lies under three levels: the record, the list and the element.
  // Its kMaxDepth - 4 arrays and the innermost object add kMaxDepth - 3, which reaches the limit
  // exactly. The budget covers a single Pair, so charging for any junk would make the call fail.
  const std::error_code error = Decode(
      R"({"junk":)" + deep + R"(,"more":)" + wide +
          R"(,"pairs":[{"left":"l","deep":)" + deep + R"(}],"name":"n"})",
      r, sizeof(Pair));
  ASSERT_FALSE(error) << "one list element is all the record holds beyond "
                         "itself: "
                      << error.message();
  EXPECT_EQ(r.name, "n");
  EXPECT_EQ(r.pairs.size(), 1u);
}

TEST(JsonDecode, RefusesAValueThatOutgrowsItsBudget) {
  struct Case {
    const char* why;
    std::string json;
    std::size_t budget;
  };
  // This makes 1001 empty objects against a budget of 100 pairs: the text is short, but each
  // element costs a whole Pair in memory.
  std::string manyPairs = R"({"name":"first","pairs":[)";
  for (int i = 0; i < 1000; ++i) manyPairs += "{},";
  manyPairs += R"({}],"big":7})";
  std::string manyTags = R"({"name":"first","tags":{)";
  for (int i = 0; i < 1000; ++i)
    manyTags += "\"" + std::to_string(i) + "\":\"v\",";
  manyTags += R"("end":"v"},"big":7})";
  const Case cases[] = {
      {"a list of empty objects", manyPairs, 100 * sizeof(Pair)},
      {"a map of one-byte texts", manyTags, 100 * 100},
      {"a long text",
       R"({"name":"first","pairs":[{"left":")" + std::string(1000, 'x') +
           R"("}],"big":7})",
       500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Record r;
    EXPECT_EQ(Decode(c.json, r, c.budget), ErrRecordTooLarge);
    EXPECT_EQ(r.name, "first") << "the members before stay filled";
    EXPECT_EQ(r.big, 0) << "nothing after the refused member";
    // Capacity is checked rather than size, because spare room that the vector allocates while
    // growing takes memory too.
    EXPECT_LE(r.pairs.capacity() * sizeof(Pair), c.budget);
    // The budget is 10000 bytes, so staying below 100 entries means that an entry is charged for
    // far more than its few bytes of text.
    EXPECT_LT(r.tags.size(), 100u);
    if (!r.pairs.empty()) {
      EXPECT_LE(r.pairs[0].left.capacity(), c.budget);
    }

    Record unbounded;
    EXPECT_FALSE(Decode(c.json, unbounded)) << "no budget, no bound";
    EXPECT_EQ(unbounded.big, 7);

    SCOPED_TRACE("the text breaks after the refused member");
    Record broken;
    // Dropping the closing brace puts the syntax error behind the member that exceeds the budget.
    // DecodeNew therefore has to keep parsing after the refusal to find it.
    const std::string cut = c.json.substr(0, c.json.size() - 1);
    const std::error_code error = DecodeNew(cut, broken, c.budget);
    EXPECT_TRUE(error);
    EXPECT_NE(error, ErrRecordTooLarge) << "the parser's error comes first";
    EXPECT_EQ(broken, Record());
  }
}

TEST(JsonDecode, ChargesStayWhenADuplicateReplacesAValue) {
  const std::string text(100, 't');
  const std::string once = R"({"name":")" + text + R"("})";
  const std::string twice =
      R"({"name":")" + text + R"(","name":")" + text + R"(x"})";
  Record r;
  std::size_t budget = 0;
  // An error converts to true, so the loop raises the budget in steps of 8 until the text fits,
  // and leaves in it the first step that suffices. The record is reset so that each attempt starts
  // empty.
  while (Decode(once, r, budget)) {
    r = Record();
    budget += 8;
  }
  EXPECT_EQ(r.name, text);
  EXPECT_LE(budget, 2 * text.size() + 64);
  Record s;
  // The first text's charge is not given back when the second, 101 bytes long, replaces it, so a
  // budget that just fits one cannot pay for both.
  EXPECT_EQ(Decode(twice, s, budget), ErrRecordTooLarge)
      << "the second text is charged in full again";
}

TEST(JsonDecode, ChecksIntegersAgainstTheirField) {
  struct Case {
    const char* why;
    const char* json;
    std::error_code want;
  };
  // Range is judged before form: 1e30 is out of range, while 1e2 and 1.0 lie within it and are
  // refused as the wrong type because they are not written as plain integers.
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
    // A value that no case encodes, so a write made by a failing call would show.
    std::int64_t value = 42;
    EXPECT_EQ(Decode(c.json, value), c.want);
    if (c.want) {
      EXPECT_EQ(value, 42);
    }
  }
  // The same order of checks applies here: -0.5 lies below zero and is out of range, while 0.5
  // lies inside the range and is the wrong type.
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
  // The tables check only the error for numbers that fit, so the extreme values are read back
  // here.
  std::int64_t smallest = 0;
  ASSERT_FALSE(Decode("-9223372036854775808", smallest));
  EXPECT_EQ(smallest, std::numeric_limits<std::int64_t>::min());
  std::uint16_t largest = 0;
  ASSERT_FALSE(Decode("65535", largest));
  EXPECT_EQ(largest, 65535);
}

TEST(JsonDecode, StopsAtTheFirstMemberThatDoesNotFit) {
  Record r;
  // 70000 exceeds the 65535 that a uint16 can hold, so decoding ends at the second member.
  EXPECT_EQ(Decode(R"({"name":"filled","port":70000,"big":9,"flag":true})", r),
            ErrOutOfRange);
  EXPECT_EQ(r.name, "filled");
  EXPECT_EQ(r.port, 0);
  EXPECT_EQ(r.big, 0);  // after the failing member: untouched
  EXPECT_FALSE(r.flag);

  Record s;
  EXPECT_EQ(
      Decode(R"({"big":3,"pairs":[{"left":"a"},{"left":1}],"name":"late"})", s),
      ErrWrongType);
  EXPECT_EQ(s.big, 3);
  // The element that failed is already in the list, so the size is 2 and not 1. The assertion also
  // guards the indexing below.
  ASSERT_EQ(s.pairs.size(), 2u);
  EXPECT_EQ(s.pairs[0].left, "a");
  EXPECT_EQ(s.name, "");
}

TEST(JsonDecode, RefusesValuesOfTheWrongKind) {
  struct Case {
    const char* why;
    const char* json;
  };
  // Nothing is converted or let through for being empty: "0.5" in quotes is no double, and {} is
  // no list.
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

  // Unlike a record, a shared pointer has an empty state, so null resets it. Decoding an object
  // into the empty pointer then has to create the record.
  auto pointer = std::make_shared<Record>();
  EXPECT_FALSE(Decode("null", pointer));
  EXPECT_EQ(pointer, nullptr);
  EXPECT_FALSE(Decode(R"({"name":"made"})", pointer));
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(pointer->name, "made");

  // White space may surround the literal, but it must be the only value and unquoted.
  EXPECT_TRUE(IsNullDocument("null"));
  EXPECT_TRUE(IsNullDocument(" \t\r\nnull \n"));
  EXPECT_FALSE(IsNullDocument("nul"));
  EXPECT_FALSE(IsNullDocument("\"null\""));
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
  // Every field differs from its default, so one lost in either direction would fail the final
  // comparison.
  Record r{"t\xff\n",
           std::numeric_limits<std::int64_t>::min(),
           65535,
           true,
           {{"a", "b"}},
           {{"k", "v"}},
           7,
           2.25};
  std::string text;
  ASSERT_FALSE(Encode(text, r));
  Record back;
  ASSERT_FALSE(Decode(text, back));
  r.name = "t\xef\xbf\xbd\n";  // the invalid byte was written as \ufffd
  EXPECT_EQ(back, r);
}

}  // namespace
}  // namespace wirecore::platform::json
