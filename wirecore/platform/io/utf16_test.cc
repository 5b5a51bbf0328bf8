#include "wirecore/platform/io/internal/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wirecore::platform::io::internal {
namespace {

// Every chunk of one text, written with `carry`.
std::vector<std::u16string> chunksOf(std::string_view text, Utf8Carry& carry) {
  std::vector<std::u16string> chunks;
  Utf16Chunker chunker(text, carry);
  std::u16string_view units;
  while (chunker.Next(units)) chunks.emplace_back(units);
  EXPECT_EQ(chunker.Taken(), text.size());
  return chunks;
}

// The texts written one after another with one carry, as one UTF-16 text.
std::u16string convert(const std::vector<std::string>& texts) {
  Utf8Carry carry;
  std::u16string all;
  for (const std::string& text : texts) {
    for (const std::u16string& chunk : chunksOf(text, carry)) all += chunk;
  }
  return all;
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

TEST(Utf16Chunker, ConvertsWellFormedText) {
  struct Case {
    const char* why;
    std::string utf8;
    std::u16string want;
  };
  const Case cases[] = {
      {"nothing", "", u""},
      {"ASCII", "ERR lost\n", u"ERR lost\n"},
      {"two bytes", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"three bytes: the info and error labels", "\xE2\x84\xB9 \xE2\x9C\x97",
       u"\u2139 \u2717"},
      {"four bytes become a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"the lowest and highest of each length",
       std::string("\x00\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", 12) +
           "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       std::u16string(u"\0\u007F\u0080\u07FF\u0800\uFFFF", 6) +
           u"\U00010000\U0010FFFF"},
      {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", u"\uD7FF\uE000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(convert({c.utf8}), c.want);
  }
}

TEST(Utf16Chunker, ReplacesEachIllFormedSequenceWithOneReplacementCharacter) {
  struct Case {
    const char* why;
    std::string utf8;
    std::u16string want;
  };
  const Case cases[] = {
      {"a continuation byte with no lead", "a\x80z", u"a\uFFFDz"},
      {"bytes that never occur", "\xC0\xC1\xF5\xFF",
       u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"an overlong two-byte form", "\xC1\xBF", u"\uFFFD\uFFFD"},
      {"an overlong three-byte form", "\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
      {"an overlong four-byte form", "\xF0\x8F\xBF\xBF",
       u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"a surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"a three-byte character cut short: one for both bytes", "\xE2\x84z",
       u"\uFFFDz"},
      {"a four-byte character cut short by a lead byte",
       "\xF0\x9F\x98\xE2\x84\xB9", u"\uFFFD\u2139"},
      {"a lead byte then a space", "\xC3 ", u"\uFFFD "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(convert({c.utf8}), c.want);
  }
}

// However a caller cuts one text into writes, the characters come out as
// they would from one write.
TEST(Utf16Chunker, CompletesACharacterSplitBetweenTwoWrites) {
  const std::string text =
      "\xE2\x84\xB9 a\xC3\xA9\xF0\x9F\x98\x80\xE2\x9C\x97 \xED\xA0\x80!\xE2";
  const std::u16string whole = convert({text});
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE("cut after byte " + std::to_string(cut));
    EXPECT_EQ(convert({text.substr(0, cut), text.substr(cut)}), whole);
  }
  // One byte a write: a character waits in the carry over three writes.
  std::vector<std::string> bytes;
  for (char c : text) bytes.emplace_back(1, c);
  EXPECT_EQ(convert(bytes), whole);
}

TEST(Utf16Chunker, KeepsTheStartOfACharacterForTheNextWrite) {
  Utf8Carry carry;
  EXPECT_EQ(chunksOf("ok \xF0\x9F", carry),
            (std::vector<std::u16string>{u"ok "}));
  EXPECT_EQ(carry.size, 2);
  EXPECT_TRUE(chunksOf("", carry).empty()) << "an empty write changes nothing";
  EXPECT_EQ(carry.size, 2);
  EXPECT_TRUE(chunksOf("\x98", carry).empty());
  EXPECT_EQ(carry.size, 3);
  EXPECT_EQ(chunksOf("\x80!", carry),
            (std::vector<std::u16string>{u"\U0001F600!"}));
  EXPECT_EQ(carry.size, 0);
}

// Another writer's line after a cut-off character: the lost start shows as
// one replacement character, and the line itself comes out whole.
TEST(Utf16Chunker, ReplacesAKeptStartThatTheNextWriteDoesNotContinue) {
  struct Case {
    const char* why;
    std::string first;
    std::string second;
    std::u16string want;
  };
  const Case cases[] = {
      {"an ASCII line", "\xE2\x84", "line\n", u"\uFFFDline\n"},
      {"a line that starts with a character", "\xF0\x9F\x98", "\xE2\x9C\x97 x",
       u"\uFFFD\u2717 x"},
      {"a continuation byte out of range for the lead", "\xE0", "\x80",
       u"\uFFFD\uFFFD"},
      {"a continuation byte too many", "\xC3", "\xA9\xA9", u"\u00E9\uFFFD"},
      {"a four-byte character broken after its second byte", "\xF0",
       "\x9F"
       "A",
       u"\uFFFDA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(convert({c.first, c.second}), c.want);
  }
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(Utf16Chunker, CutsChunksAtCharacterBoundaries) {
  struct Case {
    const char* why;
    std::string utf8;
    std::u16string want;
  };
  const std::size_t n = kUtf16ChunkUnits;
  const Case cases[] = {
      {"a surrogate pair that would straddle the end of a chunk",
       std::string(n - 1, 'a') + "\xF0\x9F\x98\x80z",
       std::u16string(n - 1, u'a') + u"\U0001F600z"},
      {"three-byte characters well past one chunk",
       repeated("\xE2\x84\xB9", 2 * n + 5),
       std::u16string(2 * n + 5, u'\u2139')},
      {"four-byte characters after one ASCII byte",
       "a" + repeated("\xF0\x9F\x98\x80", n),
       u"a" +
           [&] {
             std::u16string pairs;
             for (std::size_t i = 0; i < n; ++i) pairs += u"\U0001F600";
             return pairs;
           }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Utf8Carry carry;
    const std::vector<std::u16string> chunks = chunksOf(c.utf8, carry);
    ASSERT_GT(chunks.size(), 1u);
    std::u16string joined;
    for (const std::u16string& chunk : chunks) {
      EXPECT_GT(chunk.size(), 0u);
      EXPECT_LE(chunk.size(), kUtf16ChunkUnits);
      EXPECT_FALSE(isHighSurrogate(chunk.back()));
      joined += chunk;
    }
    EXPECT_EQ(joined, c.want);
  }
}

// When writing a chunk fails, the bytes before that chunk were written.
TEST(Utf16Chunker, TellsTheBytesBehindTheChunksBeforeTheCurrentOne) {
  std::string text = std::string(kUtf16ChunkUnits - 1, 'a') + "\xC3\xA9";
  text += "tail";
  Utf8Carry carry;
  Utf16Chunker chunker(text, carry);
  std::u16string_view units;
  ASSERT_TRUE(chunker.Next(units));
  EXPECT_EQ(chunker.Taken(), 0u);
  EXPECT_EQ(units.size(), kUtf16ChunkUnits);
  ASSERT_TRUE(chunker.Next(units));
  EXPECT_EQ(chunker.Taken(), kUtf16ChunkUnits - 1 + 2);
  EXPECT_EQ(units, u"tail");
  EXPECT_FALSE(chunker.Next(units));
  EXPECT_EQ(chunker.Taken(), text.size());
}

}  // namespace
}  // namespace wirecore::platform::io::internal
