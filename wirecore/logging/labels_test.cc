/*
 * These tests run the three formatters on real JSON values and compare the exact bytes they
 * append, escape sequences included. Most go through formatted(), which wraps a JSON value in a
 * small record, decodes it, looks the member up again and hands it to the formatter. The bytes
 * also depend on the colour capability of standard output, which is process-wide state, so a test
 * that checks rendered text first holds a FixedProfile for as long as it formats.
 */
#include "wirecore/logging/labels.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "wirecore/platform/log/internal/decoded_record.h"
#include "wirecore/platform/term/internal/detect.h"

namespace wirecore::logging {
namespace {

using platform::log::FieldValue;
using platform::log::internal::DecodedRecord;
using platform::term::ColorProfile;
using Formatter = void (*)(std::string&, const FieldValue&);

// Fixes the colour capability of standard output for one test.
class FixedProfile {
 public:
  explicit FixedProfile(ColorProfile profile) {
    platform::term::internal::SetProfileForTesting(profile);
  }
  // Passing no value ends the override, so the chosen profile does not leak into later tests. Two
  // of these must not overlap, because the first one destroyed ends the override for both.
  ~FixedProfile() {
    platform::term::internal::SetProfileForTesting(std::nullopt);
  }
};

// What `format` makes of the JSON value `json`; nullptr stands for a
// record without the member.
std::string formatted(Formatter format, const char* json) {
  DecodedRecord record;
  // For example, "1" becomes {"v":1}, while a null pointer becomes {} and the lookup below finds
  // no member. The text "null" is a different case: the member exists and holds a JSON null.
  const std::string text =
      json == nullptr ? "{}" : std::string("{\"v\":") + json + "}";
  // A false result means the text decoded without error.
  EXPECT_FALSE(record.Decode(text));
  const auto* member = record.Find("v");
  std::string out;
  // A default-constructed FieldValue plays the absent member. The record is a local of this
  // function, so it outlives the formatter's use of the value.
  format(out,
         member == nullptr ? FieldValue() : FieldValue(record, member->node));
  return out;
}

TEST(LevelLabels, HaveTheirFixedLengths) {
  EXPECT_EQ(InfoLabel.size(), 3u);
  EXPECT_EQ(WarnLabel.size(), 1u);
  EXPECT_EQ(ErrorLabel.size(), 3u);
  EXPECT_EQ(OtherLevelLabel.size(), 2u);
}

TEST(LabelStyles, EachHasItsOwnForegroundColour) {
  initLabelStyles();
  initLabelStyles();  // a second call changes nothing
  using platform::term::Color;
  EXPECT_EQ(ErrorStyle().foreground(), Color::Parse(kErrorColor));
  EXPECT_EQ(WarnStyle().foreground(), Color::Parse(kWarnColor));
  EXPECT_EQ(InfoStyle().foreground(), Color::Parse(kInfoColor));
  EXPECT_EQ(DefaultStyle().foreground(), Color::Parse(kDefaultColor));
  // The equalities above would also hold if both sides were empty colours, so this loop makes sure
  // that each colour text really parsed to a colour.
  for (const auto* style :
       {&ErrorStyle(), &WarnStyle(), &InfoStyle(), &DefaultStyle()}) {
    EXPECT_NE(style->foreground().kind(), Color::Kind::kNone);
  }
}

// In the 256-colour profile 39 and 196 are used as they are, and the two hex colours become
// palette entries: #ffaf00 is exactly 16 + 36*5 + 6*3 + 0 = 214, and #888 (136 per channel) goes
// to 102, whose channels are 135.
TEST(StyledLevel, PicksTheLabelByTheWholeLowerCasedText) {
  FixedProfile colour(ColorProfile::kAnsi256);
  const std::string info = "\x1b[38;5;39m" + std::string(InfoLabel) + "\x1b[0m";
  const std::string warn =
      "\x1b[38;5;214m" + std::string(WarnLabel) + "\x1b[0m";
  const std::string error =
      "\x1b[38;5;196m" + std::string(ErrorLabel) + "\x1b[0m";
  const std::string other =
      "\x1b[38;5;102m" + std::string(OtherLevelLabel) + "\x1b[0m";
  struct Case {
    const char* level;  // JSON value; nullptr: no level member
    // A reference to one of the four strings above, which therefore have to be declared before the
    // table and outlive it.
    const std::string& want;
  };
  // The near misses cover both ways a length can differ. "warnings" matches all seven letters of
  // "warning" but has one byte left over, and "warnin" runs out before the last letter. The
  // escaped zero character sits inside the text and must not cut it short.
  const Case cases[] = {
      {R"("info")", info},
      {R"("INFO")", info},
      {R"("iNfO")", info},
      {"\"\xc4\xb0nfo\"", info},  // U+0130 lower-cases to i
      {R"("warn")", warn},
      {R"("Warn")", warn},
      {R"("warning")", warn},
      {R"("WARNING")", warn},
      {R"("error")", error},
      {R"("ERROR")", error},
      // Near misses.
      {R"(" info")", other},
      {R"("info ")", other},
      {R"("warnings")", other},
      {R"("warnin")", other},
      {R"("err")", other},
      {R"("information")", other},
      {R"("in\u0000fo")", other},
      {R"("debug")", other},
      {R"("trace")", other},
      {R"("")", other},
      // Levels that are no text.
      {nullptr, other},
      {"null", other},
      {"1", other},
      {"true", other},
      {R"(["info"])", other},
      {R"({"info":1})", other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level == nullptr ? "absent" : c.level);
    EXPECT_EQ(formatted(StyledLevel, c.level), c.want);
  }
}

TEST(StyledLevel, GivesTheBareLabelWithoutColour) {
  FixedProfile none(ColorProfile::kNoColor);
  EXPECT_EQ(formatted(StyledLevel, R"("info")"), InfoLabel);
  EXPECT_EQ(formatted(StyledLevel, R"("warning")"), WarnLabel);
  EXPECT_EQ(formatted(StyledLevel, R"("error")"), ErrorLabel);
  EXPECT_EQ(formatted(StyledLevel, R"("debug")"), OtherLevelLabel);
}

TEST(StyledTimestamp, ShowsTheRecordsTextInTheDefaultStyle) {
  {
    FixedProfile none(ColorProfile::kNoColor);
    EXPECT_EQ(formatted(StyledTimestamp, R"("2027-01-01 00:30:00")"),
              "2027-01-01 00:30:00");
    EXPECT_EQ(formatted(StyledTimestamp, R"("not a time")"), "not a time");
    // A number keeps its digits and is not turned into a date.
    EXPECT_EQ(formatted(StyledTimestamp, "1798734600"), "1798734600");
    EXPECT_EQ(formatted(StyledTimestamp, nullptr), "");
    EXPECT_EQ(formatted(StyledTimestamp, "null"), "");
  }
  // The inner block has ended the no-colour override before this one starts. In true colour #888
  // is written per channel: 0x88 is 8*16 + 8 = 136.
  FixedProfile truecolor(ColorProfile::kTrueColor);
  EXPECT_EQ(formatted(StyledTimestamp, R"("2027-01-01 00:30:00")"),
            "\x1b[38;2;136;136;136m2027-01-01 00:30:00\x1b[0m");
}

TEST(PlainMessage, ReturnsTheTextUnchanged) {
  FixedProfile colour(ColorProfile::kAnsi256);  // a message is never styled
  struct Case {
    const char* message;
    std::string want;
  };
  const Case cases[] = {
      {R"("peer up")", "peer up"},
      {R"("  spaced  ")", "  spaced  "},
      {R"("say \"hi\" \\ \u001b[1m\ttab")", "say \"hi\" \\ \x1b[1m\ttab"},
      {R"("two\nlines")", "two\nlines"},
      {R"("")", ""},
      {nullptr, ""},
      {"null", ""},
      {"42", "42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message == nullptr ? "absent" : c.message);
    EXPECT_EQ(formatted(PlainMessage, c.message), c.want);
  }
}

}  // namespace
}  // namespace wirecore::logging
