/*
 * Checks colour parsing, reduction, rendering and detection, mostly through tables of cases whose
 * trace text names the failing row. Rendering tests fix the profile first, so their results do not
 * depend on where the tests run. Detection rules are tested on hand-built ColorEnvironment values,
 * without touching the process; only the last test changes a real environment variable.
 */
#include "wirecore/platform/term/style.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "wirecore/platform/term/internal/detect.h"

namespace wirecore::platform::term {
namespace {

using internal::ColorEnvironment;
using internal::DetectColorProfile;

// Fixes the profile of standard output for one test.
class FixedProfile {
 public:
  explicit FixedProfile(ColorProfile profile) {
    internal::SetProfileForTesting(profile);
  }
  // Runs even when an expectation in the scope has failed, so a fixed profile does not leak into
  // later tests. It goes back to detection, not to a previously fixed profile, so these objects
  // should not be nested.
  ~FixedProfile() { internal::SetProfileForTesting(std::nullopt); }
};

TEST(Color, ParsesTheThreeNotations) {
  struct Case {
    const char* text;
    Color want;
  };
  // The rows cover both ends of the palette range, mixed-case hexadecimal digits and each digit
  // count next to the accepted three and six. The last row has more digits than a 32-bit int can
  // hold, so it also covers the early stop in the number loop.
  const Case cases[] = {
      {"0", Color::Palette(0)},
      {"9", Color::Palette(9)},
      {"255", Color::Palette(255)},
      {"007", Color::Palette(7)},  // leading zeros are still decimal
      {"#f80", Color::Rgb(0xff, 0x88, 0x00)},
      {"#FfA", Color::Rgb(0xff, 0xff, 0xaa)},
      {"#12ab9F", Color::Rgb(0x12, 0xab, 0x9f)},
      // Unknown texts: no colour.
      {"", Color()},
      {"256", Color()},       // beyond the palette
      {"-1", Color()},        // no sign
      {" 1", Color()},        // no spaces
      {"red", Color()},       // no names
      {"#ff", Color()},       // two digits
      {"#ffff", Color()},     // four digits
      {"#fffffff", Color()},  // seven digits
      {"#ggg", Color()},      // not hexadecimal
      {"12345678901", Color()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Equality includes the kind, so Palette(0) and Color() differ although their stored channels
    // are all zero.
    EXPECT_EQ(Color::Parse(c.text), c.want);
  }
}

TEST(Color, ReducesToTheNearestColourOfTheProfile) {
  struct Case {
    const char* why;
    Color color;
    ColorProfile profile;
    Color want;
  };
  // The two greys lie on either side of the choice between ramp and cube: 0x80 is exactly ramp
  // entry 244, while 0x88 is one step from cube level 135 and two from the ramp's 138. Palette 196
  // is converted to (255, 0, 0) before it is matched, which is why it gives the same answer as
  // pure red.
  const Case cases[] = {
      {"24-bit keeps RGB", Color::Rgb(1, 2, 3), ColorProfile::kTrueColor,
       Color::Rgb(1, 2, 3)},
      {"24-bit keeps the palette", Color::Palette(200),
       ColorProfile::kTrueColor, Color::Palette(200)},
      {"cube entry exactly", Color::Rgb(0xff, 0xaf, 0x00),
       ColorProfile::kAnsi256, Color::Palette(214)},
      {"near a cube entry", Color::Rgb(0x10, 0x10, 0xf0),
       ColorProfile::kAnsi256, Color::Palette(21)},
      {"a grey nearer the grey ramp", Color::Rgb(0x80, 0x80, 0x80),
       ColorProfile::kAnsi256, Color::Palette(244)},
      {"a grey nearer the cube", Color::Rgb(0x88, 0x88, 0x88),
       ColorProfile::kAnsi256, Color::Palette(102)},
      {"256 keeps the palette", Color::Palette(100), ColorProfile::kAnsi256,
       Color::Palette(100)},
      {"pure red to bright red", Color::Rgb(0xff, 0, 0), ColorProfile::kAnsi16,
       Color::Palette(9)},
      {"palette red to bright red", Color::Palette(196), ColorProfile::kAnsi16,
       Color::Palette(9)},
      {"dark grey", Color::Rgb(0x88, 0x88, 0x88), ColorProfile::kAnsi16,
       Color::Palette(8)},
      {"basic colours stay", Color::Palette(3), ColorProfile::kAnsi16,
       Color::Palette(3)},
      {"no colour at all", Color::Palette(3), ColorProfile::kNoColor, Color()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.color.ReducedTo(c.profile), c.want);
  }
}

TEST(Style, RendersTheSequenceOfTheDetectedProfile) {
  struct Case {
    const char* color;
    ColorProfile profile;
    std::string want;
  };
  // One colour is followed through all four profiles. For kAnsi16, (255, 175, 0) is at squared
  // distance 3400 from entry 3 (205, 205, 0) and 6400 from entry 11 (255, 255, 0), hence code 33.
  // Number 12 gives 94 because the bright colours start at 90 for index 8.
  const Case cases[] = {
      {"#ffaf00", ColorProfile::kTrueColor, "\x1b[38;2;255;175;0mab\x1b[0m"},
      {"#ffaf00", ColorProfile::kAnsi256, "\x1b[38;5;214mab\x1b[0m"},
      {"#ffaf00", ColorProfile::kAnsi16, "\x1b[33mab\x1b[0m"},
      {"#ffaf00", ColorProfile::kNoColor, "ab"},
      {"1", ColorProfile::kTrueColor, "\x1b[31mab\x1b[0m"},
      {"12", ColorProfile::kAnsi256, "\x1b[94mab\x1b[0m"},
      {"39", ColorProfile::kAnsi256, "\x1b[38;5;39mab\x1b[0m"},
      {"39", ColorProfile::kAnsi16, "\x1b[36mab\x1b[0m"},
      {"pink", ColorProfile::kTrueColor, "ab"},  // unknown colour text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.color) + " at profile " +
                 std::to_string(int(c.profile)));
    // Made anew for each row, so it must stay inside the loop and ahead of the rendering it
    // governs.
    FixedProfile fixed(c.profile);
    EXPECT_EQ(Style().Foreground(c.color).Render("ab"), c.want);
  }
}

TEST(Style, LeavesTheTextItselfUnchanged) {
  FixedProfile fixed(ColorProfile::kAnsi256);
  // Holds quotes, a backslash, an escape sequence of its own and a newline, none of which may be
  // escaped, dropped or split.
  const std::string text = " \"quoted\"\\ \x1b[1m\n";
  EXPECT_EQ(Style().Render(text), text);
  EXPECT_EQ(Style().Foreground("2").Render(text),
            "\x1b[32m" + text + "\x1b[0m");
  std::string out = "kept ";
  // An empty text still gets both sequences, and what `out` already held stays in front.
  Style().Foreground("2").RenderTo(out, "");
  EXPECT_EQ(out, "kept \x1b[32m\x1b[0m");
}

TEST(ColorDetection, FollowsTheEnvironmentConventions) {
  struct Case {
    const char* why;
    ColorEnvironment env;
    ColorProfile want;
  };
  const auto tty = [](std::string_view term, std::string_view colorTerm = {}) {
    ColorEnvironment env;
    env.isTerminal = true;
    env.term = term;
    env.colorTerm = colorTerm;
    return env;
  };
  // Takes the environment by value, so the shared `pipe` below is not altered by the rows built
  // from it.
  const auto with = [](ColorEnvironment env, std::string_view off,
                       std::string_view force) {
    env.colorOff = off;
    env.colorForce = force;
    return env;
  };
  ColorEnvironment pipe;
  pipe.term = "xterm-256color";
  ColorEnvironment console = tty("");
  console.consoleProfile = ColorProfile::kTrueColor;
  // The forced rows show both halves of that rule: the pipe keeps the 256 colours its TERM names,
  // while an empty environment and a dumb terminal, which would give no colour, are raised to 16.
  // The last row sets both variables to pin down their order.
  const Case cases[] = {
      {"plain xterm", tty("xterm"), ColorProfile::kAnsi16},
      {"256-colour xterm", tty("xterm-256color"), ColorProfile::kAnsi256},
      {"COLORTERM truecolor", tty("xterm-256color", "truecolor"),
       ColorProfile::kTrueColor},
      {"COLORTERM 24bit", tty("screen", "24bit"), ColorProfile::kTrueColor},
      {"COLORTERM of another kind", tty("xterm", "yes"), ColorProfile::kAnsi16},
      {"a direct-colour TERM", tty("xterm-direct"), ColorProfile::kTrueColor},
      {"dumb terminal", tty("dumb"), ColorProfile::kNoColor},
      {"no TERM on POSIX", tty(""), ColorProfile::kNoColor},
      {"no TERM on a processing console", console, ColorProfile::kTrueColor},
      {"not a terminal", pipe, ColorProfile::kNoColor},
      {"NO_COLOR on a terminal", with(tty("xterm-256color"), "1", ""),
       ColorProfile::kNoColor},
      {"NO_COLOR empty counts as unset", with(tty("xterm"), "", ""),
       ColorProfile::kAnsi16},
      {"forced on a pipe keeps the depth", with(pipe, "", "1"),
       ColorProfile::kAnsi256},
      {"forced with nothing known", with(ColorEnvironment(), "", "1"),
       ColorProfile::kAnsi16},
      {"forced on a dumb terminal", with(tty("dumb"), "", "1"),
       ColorProfile::kAnsi16},
      {"force 0 is no force", with(pipe, "", "0"), ColorProfile::kNoColor},
      {"NO_COLOR beats the force", with(pipe, "1", "1"),
       ColorProfile::kNoColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(DetectColorProfile(c.env), c.want);
  }
}

TEST(ColorDetection, ReadsTheColourOffVariableAtEveryCall) {
  internal::SetEnvironmentForTesting(kColorOffVariable, "1");
  EXPECT_TRUE(ColorOffByEnvironment());
  // An answer kept from the first call would fail here. Null then removes the variable, so tests
  // that run afterwards in this process find it unset.
  internal::SetEnvironmentForTesting(kColorOffVariable, "");
  EXPECT_FALSE(ColorOffByEnvironment());
  internal::SetEnvironmentForTesting(kColorOffVariable, nullptr);
  EXPECT_FALSE(ColorOffByEnvironment());
}

}  // namespace
}  // namespace wirecore::platform::term
