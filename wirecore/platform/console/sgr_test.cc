/*
 * Tests the two portable halves of the console wrapper without a console. SgrSplitter is run over
 * whole lines, and its segments are compared as labelled strings so that kind, bytes and order are
 * checked together. ApplySgr() is run on single parameter strings, each with its own current
 * attributes and one shared initial value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wirecore/platform/console/console.h"

namespace wirecore::platform::console {
namespace {

// The segments of `line`, each as "text:<bytes>" or "sgr:<parameters>".
std::vector<std::string> split(std::string_view line) {
  std::vector<std::string> parts;
  SgrSplitter splitter(line);
  Segment segment;
  while (splitter.Next(segment)) {
    const char* kind = segment.kind == Segment::Kind::kText ? "text:" : "sgr:";
    parts.push_back(kind + std::string(segment.bytes));
  }
  return parts;
}

TEST(SgrSplitter, SeparatesTextFromColourSequences) {
  struct Case {
    const char* why;
    std::string line;
    std::vector<std::string> want;
  };
  // A dropped sequence still divides the text around it, so "a" and "b" stay separate segments. In
  // the row broken by a line feed, only the bytes before the line feed are dropped and text
  // resumes with it. The lone ESC row uses two literals because a b directly after \x1b would be
  // read as a further hexadecimal digit.
  const Case cases[] = {
      {"plain text", "hello\n", {"text:hello\n"}},
      {"empty line", "", {}},
      {"a styled label",
       "\x1b[38;5;39mINF\x1b[0m msg\n",
       {"sgr:38;5;39", "text:INF", "sgr:0", "text: msg\n"}},
      {"nested wraps",
       "\x1b[31m\x1b[1mv\x1b[0m\x1b[0m",
       {"sgr:31", "sgr:1", "text:v", "sgr:0", "sgr:0"}},
      {"empty parameters", "\x1b[mx", {"sgr:", "text:x"}},
      {"another control sequence is dropped",
       "a\x1b[2Kb\x1b[?25lc",
       {"text:a", "text:b", "text:c"}},
      {"an intermediate byte makes it no SGR",
       "a\x1b[1 mb",
       {"text:a", "text:b"}},
      {"a lone ESC is dropped",
       "a\x1b"
       "b",
       {"text:a", "text:b"}},
      {"ESC at the very end", "a\x1b", {"text:a"}},
      {"cut off by the end of the line", "a\x1b[38;5", {"text:a"}},
      {"broken by a line feed", "a\x1b[31\nb", {"text:a", "text:\nb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(split(c.line), c.want);
  }
}

TEST(ApplySgr, MapsCodesToConsoleAttributes) {
  // Serves as the initial value of every row, so 0, an empty sequence, 39 and 49 lead back to its
  // bits.
  constexpr std::uint16_t kGreyOnBlack =
      kForegroundRed | kForegroundGreen | kForegroundBlue;
  constexpr std::uint16_t kRed = kForegroundRed;
  constexpr std::uint16_t kYellow = kForegroundRed | kForegroundGreen;
  constexpr std::uint16_t kCyan = kForegroundGreen | kForegroundBlue;
  struct Case {
    const char* parameters;
    std::uint16_t current;
    std::uint16_t want;
  };
  // Colour codes count red as 1 and blue as 4, while the console's bits are the other way round:
  // 34 gives colour 4, which becomes 0x0001. For 103, 103 - 100 + 8 is 11, or red, green and
  // intensity (0x000E), moved up four bits to 0x00E0. In "38;5;39;1" the 39 is a palette index and
  // not the default colour, and the final 1 still applies. In "38;9;1" the unknown form uses up
  // the rest, so its 1 does not set intensity.
  const Case cases[] = {
      {"31", kGreyOnBlack, kRed},
      {"32", kGreyOnBlack, kForegroundGreen},
      {"33", kGreyOnBlack, kYellow},
      {"34", kGreyOnBlack, kForegroundBlue},
      {"36", kGreyOnBlack, kCyan},
      {"30", kGreyOnBlack, 0},
      {"37", kRed, kGreyOnBlack},
      {"31", kCyan | kForegroundIntensity,
       kRed | kForegroundIntensity},               // bold stays
      {"90", kGreyOnBlack, kForegroundIntensity},  // dark grey
      {"91", kGreyOnBlack, kRed | kForegroundIntensity},
      {"1", kRed, kRed | kForegroundIntensity},
      {"22", kRed | kForegroundIntensity, kRed},
      {"2", kRed | kForegroundIntensity, kRed},
      {"0", kCyan | kForegroundIntensity, kGreyOnBlack},
      {"", kCyan, kGreyOnBlack},  // an empty sequence resets
      {"39", kCyan | kBackgroundBlue, kGreyOnBlack | kBackgroundBlue},
      {"39", kCyan | kForegroundIntensity, kGreyOnBlack | kForegroundIntensity},
      {"41", kGreyOnBlack, kGreyOnBlack | kBackgroundRed},
      {"103", kGreyOnBlack,
       kGreyOnBlack | kBackgroundRed | kBackgroundGreen | kBackgroundIntensity},
      {"49", kGreyOnBlack | kBackgroundRed, kGreyOnBlack},
      {"4", kRed, kRed | kUnderscore},
      {"24", kRed | kUnderscore, kRed},
      {"7", kRed, kRed | kReverseVideo},
      {"27", kRed | kReverseVideo, kRed},
      {"31;1", kGreyOnBlack, kRed | kForegroundIntensity},
      {"1;31", kGreyOnBlack, kRed | kForegroundIntensity},
      {"38;5;196", kGreyOnBlack,
       kRed | kForegroundIntensity},              // palette, to bright red
      {"38;5;3", kGreyOnBlack, kYellow},          // basic palette entry
      {"38;2;255;175;0", kGreyOnBlack, kYellow},  // 24-bit, to yellow
      {"38:2:0:205:205", kGreyOnBlack, kCyan},    // colon separators
      {"48;5;21", kGreyOnBlack, kGreyOnBlack | kBackgroundBlue},
      {"38;5;39;1", kGreyOnBlack,
       kCyan | kForegroundIntensity},       // codes after a colour
      {"38;5;300", kRed, kRed},             // beyond the palette
      {"38;9;1", kRed, kRed},               // an unknown colour form
      {"38;5", kRed, kRed},                 // cut short
      {"53", kRed, kRed},                   // unknown code
      {"?31", kGreyOnBlack, kGreyOnBlack},  // a private marker
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    // Rows "2" and "22" agree only because the initial value has no intensity bit: 2 clears the
    // bit, while 22 copies it from the initial attributes.
    EXPECT_EQ(ApplySgr(c.current, kGreyOnBlack, c.parameters), c.want);
  }
}

}  // namespace
}  // namespace wirecore::platform::console
