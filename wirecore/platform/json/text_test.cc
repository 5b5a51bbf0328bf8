/*
 * Checks the two JSON text forms byte for byte, AppendString for the wire and AppendShown for
 * people, through helpers that start from an empty string. Tables pair an input with the exact
 * output wanted, and one loop builds its inputs from code point ranges. That loop ties the forms
 * together: the wire form must keep a character that the shown form then escapes.
 */
#include "wirecore/platform/json/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace wirecore::platform::json {
namespace {

// Starts from an empty buffer, so the result is exactly what one call appended.
std::string encoded(std::string_view text) {
  std::string out;
  AppendString(out, text);
  return out;
}

TEST(JsonText, EncodesEveryByteClass) {
  struct Case {
    const char* why;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"empty", "", R"("")"},
      {"printable ascii is copied", "a b~!", R"("a b~!")"},
      {"quotation mark", "\"", R"("\"")"},
      {"backslash", "\\", R"("\\")"},
      {"short escapes", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"other control bytes in lower-case hex",
       std::string("\x00\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
      {"delete", "\x7f", R"("\u007f")"},
      {"slash is not escaped", "a/b", R"("a/b")"},
      {"two-byte sequence", "\xc3\xa9", "\"\xc3\xa9\""},
      {"three-byte sequence", "\xe2\x82\xac", "\"\xe2\x82\xac\""},
      {"four-byte sequence", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"lone 0xff", "\xff", R"("\ufffd")"},
      {"stray continuation byte", "a\x80z", R"("a\ufffdz")"},
      {"three-byte sequence cut to two gives one escape per byte", "\xe2\x82",
       R"("\ufffd\ufffd")"},
      {"cut sequence before ascii", "\xe2\x82x", R"("\ufffd\ufffdx")"},
      {"overlong two-byte form", "\xc0\xaf", R"("\ufffd\ufffd")"},
      {"overlong three-byte form", "\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")"},
      {"surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"largest code point", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
      {"mixed", "say \"hi\"\\\t\n\x01", R"("say \"hi\"\\\t\n\u0001")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(encoded(c.in), c.want);
  }
}

// The encoder must add to the buffer and leave earlier content alone, as when an object is built
// piece by piece.
TEST(JsonText, AppendsAfterWhatIsThere) {
  std::string out = "{";
  AppendString(out, "k");
  out += ':';
  AppendString(out, "v\n");
  EXPECT_EQ(out, R"({"k":"v\n")");
}

std::string shownForm(std::string_view json) {
  std::string out;
  AppendShown(out, json);
  return out;
}

TEST(JsonText, ShownFormEscapesWhatATerminalActsOn) {
  struct Case {
    const char* why;
    std::string in;  // a JSON text as AppendString writes it
    std::string want;
  };
  // The introducer case splits its literal after \x9b because a hex escape would take the digits
  // of "31m" with it. The neighbours case holds the characters just outside the escaped ranges:
  // U+00A0, U+2027, U+202F, U+2065 and U+206A, so a bound that is off by one fails here.
  const Case cases[] = {
      {"first C1 control", "\"\xc2\x80\"", R"("\u0080")"},
      {"next line", "\"a\xc2\x85z\"", R"("a\u0085z")"},
      {"control sequence introducer",
       "\"\xc2\x9b"
       "31m\"",
       R"("\u009b31m")"},
      {"last C1 control", "\"\xc2\x9f\"", R"("\u009f")"},
      {"line separator", "\"\xe2\x80\xa8\"", R"("\u2028")"},
      {"paragraph separator", "\"\xe2\x80\xa9\"", R"("\u2029")"},
      {"first embedding", "\"\xe2\x80\xaa\"", R"("\u202a")"},
      {"right-to-left override", "\"\xe2\x80\xae\"", R"("\u202e")"},
      {"first isolate", "\"\xe2\x81\xa6\"", R"("\u2066")"},
      {"pop directional isolate", "\"\xe2\x81\xa9\"", R"("\u2069")"},
      {"several, side by side", "\"\xc2\x9b\xe2\x80\xae\xc2\x85\"",
       R"("\u009b\u202e\u0085")"},
      {"their neighbours stay as they are",
       "\"\xc2\xa0\xc2\xbf\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\"",
       "\"\xc2\xa0\xc2\xbf\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\""},
      {"other characters with the same lead bytes",
       "\"\xc2\xa9\xe2\x82\xac\xe2\x9c\x93\"",
       "\"\xc2\xa9\xe2\x82\xac\xe2\x9c\x93\""},
      {"escapes already there are copied", R"({"a":"\u001b\n","b":[1,2]})",
       R"({"a":"\u001b\n","b":[1,2]})"},
      {"no text at all", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(shownForm(c.in), c.want);
  }
}

TEST(JsonText, ShownFormOfEncodedTextIsAsciiForEveryCharacterThatNeedsIt) {
  // Every C1 control and every separator, override and isolate, run
  // through the normal encoding (which keeps them) and the shown form.
  std::vector<char32_t> escaped;
  for (char32_t c = 0x80; c <= 0x9F; ++c) escaped.push_back(c);
  for (char32_t c = 0x2028; c <= 0x202E; ++c) escaped.push_back(c);
  for (char32_t c = 0x2066; c <= 0x2069; ++c) escaped.push_back(c);
  for (char32_t c : escaped) {
    std::string utf8;
    // U+0085 takes two bytes: 0xC0 | 2 and 0x80 | 5, giving C2 85. U+2028 takes three: E2 80 A8.
    // Nothing in the list needs four.
    if (c < 0x800) {
      utf8 = {static_cast<char>(0xC0 | (c >> 6)),
              static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      utf8 = {static_cast<char>(0xE0 | (c >> 12)),
              static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    }
    SCOPED_TRACE(static_cast<unsigned>(c));
    const std::string wire = encoded("<" + utf8 + ">");
    EXPECT_EQ(wire, "\"<" + utf8 + ">\"") << "the wire form keeps it";
    // The text is ten characters and a terminating zero, so 16 bytes hold it.
    char want[16];
    std::snprintf(want, sizeof want, "\"<\\u%04x>\"", static_cast<unsigned>(c));
    EXPECT_EQ(shownForm(wire), want);
  }
}

TEST(JsonText, ShownFormKeepsACutSequenceAtTheEnd) {
  // Not a JSON text AppendString writes, but nothing is read past the end.
  for (std::string cut : {"\xc2", "\xe2", "\xe2\x80", "\xe2\x81"}) {
    SCOPED_TRACE(cut.size());
    EXPECT_EQ(shownForm("x" + cut), "x" + cut);
  }
}

}  // namespace
}  // namespace wirecore::platform::json
