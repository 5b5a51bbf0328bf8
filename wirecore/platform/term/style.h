// Terminal text styles: a text rendered in a foreground colour where the
// output supports colour, and unchanged where it does not.
//
//   term::Style warn = term::Style().Foreground("#ffaf00");
//   std::string label = warn.Render("!");   // "\x1b[38;2;255;175;0m!\x1b[0m" on a 24-bit terminal
//
// Whether escape sequences are emitted is decided once, for the life of the
// process, from the colour capability of standard output (see
// StandardOutputProfile), whatever the rendered text is later written to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wirecore::platform::term {

// The colours an output offers, from none to 24-bit.
enum class ColorProfile : std::uint8_t {
  kNoColor,    // no escape sequences at all
  kAnsi16,     // the 16 basic colours
  kAnsi256,    // the 256-colour palette
  kTrueColor,  // 24-bit red, green and blue
};

// A colour as written in a colour text:
//   "0" to "255"   a palette number: 0 to 15 the basic colours, 16 to 255 the
//                  extended palette (a 6x6x6 cube, then 24 greys)
//   "#rgb"         one hexadecimal digit per channel, each doubled (#f80 is
//   #ff8800)
//   "#rrggbb"      two hexadecimal digits per channel
// Any other text (empty, a name, a number above 255, stray spaces) is no
// colour.
class Color {
 public:
  enum class Kind : std::uint8_t { kNone, kPalette, kRgb };

  Color() = default;
  static Color Parse(std::string_view text);
  static Color Palette(std::uint8_t index) {
    return Color(Kind::kPalette, index, 0, 0);
  }
  static Color Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Color(Kind::kRgb, r, g, b);
  }

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] std::uint8_t index() const { return r_; }  // kPalette only
  [[nodiscard]] std::uint8_t r() const { return r_; }  // kRgb only, and g, b
  [[nodiscard]] std::uint8_t g() const { return g_; }
  [[nodiscard]] std::uint8_t b() const { return b_; }

  // The nearest colour that `profile` offers: an RGB colour becomes a
  // palette colour under kAnsi256, and every colour one of the 16 basic ones
  // under kAnsi16; no colour under kNoColor.
  [[nodiscard]] Color ReducedTo(ColorProfile profile) const;

  // The SGR sequence that selects this colour as the foreground, exactly
  // as it stands (ESC[30m..ESC[37m, ESC[90m..ESC[97m for the basic colours,
  // ESC[38;5;Nm, ESC[38;2;R;G;Bm), written at `out`; returns its length,
  // 0 for no colour.
  static constexpr std::size_t kMaxSgrSize = 19;  // ESC[38;2;255;255;255m
  std::size_t WriteForegroundSgr(char* out) const;

  friend bool operator==(const Color&, const Color&) = default;

 private:
  Color(Kind kind, std::uint8_t r, std::uint8_t g, std::uint8_t b)
      : kind_(kind), r_(r), g_(g), b_(b) {}

  Kind kind_ = Kind::kNone;
  std::uint8_t r_ = 0;
  std::uint8_t g_ = 0;
  std::uint8_t b_ = 0;
};

// A style bound to standard output, with at most a foreground colour. A
// small value; rendering reads it only, so one style may render on any
// number of threads at once.
class Style {
 public:
  Style() = default;  // no properties: renders every text unchanged

  // Sets the foreground colour from a colour text (see Color); an unknown
  // text leaves the style without colour.
  Style& Foreground(std::string_view colorText);

  [[nodiscard]] const Color& foreground() const { return foreground_; }

  // `text` between the SGR sequence of the foreground colour, reduced to
  // the profile of standard output, and the reset sequence ESC[0m; `text`
  // unchanged when the style has no colour or the output has no colour.
  [[nodiscard]] std::string Render(std::string_view text) const;

  // Like Render, appending to `out`; allocates nothing beyond `out`'s growth.
  void RenderTo(std::string& out, std::string_view text) const;

 private:
  // The foreground's sequence for each profile, made when the colour is
  // set: what the output offers is known only at the first rendering.
  struct Sequence {
    char bytes[Color::kMaxSgrSize] = {};
    std::uint8_t size = 0;
  };
  static constexpr std::size_t kProfiles =
      static_cast<std::size_t>(ColorProfile::kTrueColor) + 1;

  Color foreground_;
  Sequence sequences_[kProfiles];
};

// The colour capability of standard output. Detected at the first call and
// held for the rest of the process; safe to call from any thread. Rules, in
// order:
//   1. NO_COLOR set to a non-empty text: kNoColor.
//   2. CLICOLOR_FORCE set to a non-empty text other than "0": colour even
//      when standard output is not a terminal, at the depth of rule 4 but at
//      least kAnsi16.
//   3. Standard output not a terminal: kNoColor.
//   4. The depth: COLORTERM "truecolor" or "24bit", or TERM ending in
//      "-direct" or holding "truecolor" or "24bit": kTrueColor; TERM holding
//      "256color": kAnsi256; TERM "dumb": kNoColor; TERM unset or empty: what
//      the OS says of its console (POSIX: kNoColor; a Windows console:
//      kTrueColor once it processes escape sequences, else kAnsi16); any
//      other TERM: kAnsi16.
// On Windows the first call also turns on escape-sequence (virtual
// terminal) processing for the console of standard output; a failure there
// is ignored.
ColorProfile StandardOutputProfile();

// The environment variables read above.
inline constexpr const char* kColorOffVariable = "NO_COLOR";
inline constexpr const char* kColorForceVariable = "CLICOLOR_FORCE";

// True iff NO_COLOR is set to a non-empty text. Read afresh at every call,
// for the writers that decide per text whether to colour it.
bool ColorOffByEnvironment();

}  // namespace wirecore::platform::term
