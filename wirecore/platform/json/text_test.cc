/*
 * Feeds AppendString one input for each kind of byte it treats differently, and compares the whole
 * quoted result. A second test checks that it adds to a buffer that already holds text.
 */
#include "wirecore/platform/json/text.h"

#include <gtest/gtest.h>

#include <string>

namespace wirecore::platform::json {
namespace {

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

TEST(JsonText, AppendsAfterWhatIsThere) {
  std::string out = "{";
  AppendString(out, "k");
  out += ':';
  AppendString(out, "v\n");
  // In the raw string, \n is a backslash and a letter: the line feed was escaped.
  EXPECT_EQ(out, R"({"k":"v\n")");
}

}  // namespace
}  // namespace wirecore::platform::json
