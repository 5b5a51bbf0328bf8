/*
 * Turns a colour text into terminal escape sequences and wraps text in the one that suits standard
 * output. Style::Foreground parses the text and stores an encoded sequence for each ColorProfile,
 * so RenderTo just picks one and copies bytes. The pick follows StandardOutputProfile, which
 * prefers a value fixed by SetProfileForTesting and otherwise uses what detectOnce found on its
 * first call. detectOnce gathers the OS and environment state, while DetectColorProfile decides
 * from its argument alone. Colours are reduced by comparing squared RGB distances to palette
 * entries.
 */
#include "wirecore/platform/term/style.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "wirecore/platform/term/internal/detect.h"

namespace wirecore::platform::term {
namespace {

struct Channels {
  int r, g, b;
};

// The 16 basic colours as xterm shows them by default.
constexpr std::array<Channels, 16> kBasic = {{
    {0x00, 0x00, 0x00},
    {0xcd, 0x00, 0x00},
    {0x00, 0xcd, 0x00},
    {0xcd, 0xcd, 0x00},
    {0x00, 0x00, 0xee},
    {0xcd, 0x00, 0xcd},
    {0x00, 0xcd, 0xcd},
    {0xe5, 0xe5, 0xe5},
    {0x7f, 0x7f, 0x7f},
    {0xff, 0x00, 0x00},
    {0x00, 0xff, 0x00},
    {0xff, 0xff, 0x00},
    {0x5c, 0x5c, 0xff},
    {0xff, 0x00, 0xff},
    {0x00, 0xff, 0xff},
    {0xff, 0xff, 0xff},
}};

// The channel levels of the palette's 6x6x6 cube (entries 16 to 231).
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// The square root is left out because distances are only compared with each other. The largest
// value, 3 * 255 * 255 = 195075, fits an int.
int distance(const Channels& a, const Channels& b) {
  const int dr = a.r - b.r;
  const int dg = a.g - b.g;
  const int db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

Channels paletteRgb(int index) {
  if (index < 16) return kBasic[static_cast<std::size_t>(index)];
  if (index < 232) {
    const int i = index - 16;
    // The cube index is a three-digit number in base 6, red first. For entry 214, i is 198, giving
    // levels 5, 3 and 0, which is (255, 175, 0).
    return {kCubeLevels[static_cast<std::size_t>(i / 36)],
            kCubeLevels[static_cast<std::size_t>(i / 6 % 6)],
            kCubeLevels[static_cast<std::size_t>(i % 6)]};
  }
  const int grey = 8 + 10 * (index - 232);
  return {grey, grey, grey};
}

// The cube level nearest to `v`: the midpoints between levels are 48, 115,
// 155, 195 and 235.
int nearestCubeLevel(int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; }

// The nearest entry of the extended palette (16 to 255): the nearest cube
// colour or the nearest grey, whichever is closer.
int nearestExtended(const Channels& c) {
  const int ri = nearestCubeLevel(c.r);
  const int gi = nearestCubeLevel(c.g);
  const int bi = nearestCubeLevel(c.b);
  const int cube = 16 + 36 * ri + 6 * gi + bi;
  const int average = (c.r + c.g + c.b) / 3;
  const int greyIndex = average < 8     ? 0
                        : average > 238 ? 23
                                        : (average - 3) / 10;
  const int grey = 232 + greyIndex;
  // The strict comparison gives a tie to the cube. Grey 128 has cube entry 102 (level 135,
  // distance 147) and ramp entry 244 (exactly 128), so 244 wins; grey 136 is nearer to 135 than to
  // the ramp's 138, so 102 wins.
  return distance(c, paletteRgb(grey)) < distance(c, paletteRgb(cube)) ? grey
                                                                       : cube;
}

int nearestBasic(const Channels& c) {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (int i = 0; i < 16; ++i) {
    const int d = distance(c, kBasic[static_cast<std::size_t>(i)]);
    // Strictly less, so of two equally near colours the lower index is kept.
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes the decimal digits of `value` (at most 255) at `p`; returns the end.
char* putDecimal(char* p, unsigned value) {
  if (value >= 100) *p++ = static_cast<char>('0' + value / 100);
  // The test is on the whole value, not on the digit, so that 105 keeps its middle zero.
  if (value >= 10) *p++ = static_cast<char>('0' + value / 10 % 10);
  *p++ = static_cast<char>('0' + value % 10);
  return p;
}

// Lies outside the ColorProfile values, which start at 0, so it can share one atomic int with
// them.
constexpr int kUnset = -1;
std::atomic<int> profileForTesting{kUnset};

// An unset variable and an empty one both come back empty. The view points into the environment's
// own storage, so use it before the environment changes.
std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

ColorProfile detectOnce() {
  // A local static is initialised once even when several threads arrive together; the others wait
  // for the result. Later changes to the environment have no effect on it.
  static const ColorProfile detected = [] {
    const internal::StandardOutput output = internal::PrepareStandardOutput();
    internal::ColorEnvironment env;
    env.isTerminal = output.isTerminal;
    env.consoleProfile = output.consoleProfile;
    env.term = variable("TERM");
    env.colorTerm = variable("COLORTERM");
    env.colorOff = variable(kColorOffVariable);
    env.colorForce = variable(kColorForceVariable);
    return internal::DetectColorProfile(env);
  }();
  return detected;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

Color Color::Parse(std::string_view text) {
  if (text.empty()) return {};
  if (text[0] == '#') {
    int v[6];
    const std::size_t n = text.size() - 1;
    // Besides rejecting other lengths, this keeps the loop below within the six elements of v.
    if (n != 3 && n != 6) return {};
    for (std::size_t i = 0; i < n; ++i) {
      v[i] = hexDigit(text[i + 1]);
      if (v[i] < 0) return {};
    }
    if (n == 3) return Rgb(v[0] * 17, v[1] * 17, v[2] * 17);
    return Rgb(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
  }
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return {};
    value = value * 10 + (c - '0');
    // Checking after each digit stops a long number before it can overflow the int, yet lets
    // leading zeros through: "007" is 7.
    if (value > 255) return {};
  }
  return Palette(static_cast<std::uint8_t>(value));
}

Color Color::ReducedTo(ColorProfile profile) const {
  if (kind_ == Kind::kNone) return *this;
  switch (profile) {
    case ColorProfile::kNoColor:
      return {};
    case ColorProfile::kTrueColor:
      return *this;
    case ColorProfile::kAnsi256:
      if (kind_ == Kind::kPalette) return *this;
      // The result is 16 or higher, so an RGB colour never lands on a basic colour here: pure red
      // becomes 196, not 9.
      return Palette(static_cast<std::uint8_t>(nearestExtended({r_, g_, b_})));
    case ColorProfile::kAnsi16:
      if (kind_ == Kind::kPalette) {
        if (r_ < 16) return *this;
        return Palette(static_cast<std::uint8_t>(nearestBasic(paletteRgb(r_))));
      }
      return Palette(static_cast<std::uint8_t>(nearestBasic({r_, g_, b_})));
  }
  return {};
}

// The caller provides room for kMaxSgrSize bytes. No terminating zero is written, so the returned
// length is the only mark of the end.
std::size_t Color::WriteForegroundSgr(char* out) const {
  if (kind_ == Kind::kNone) return 0;
  char* p = out;
  const auto put = [&p](std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  };
  if (kind_ == Kind::kRgb) {
    put("\x1b[38;2;");
    p = putDecimal(p, r_);
    *p++ = ';';
    p = putDecimal(p, g_);
    *p++ = ';';
    p = putDecimal(p, b_);
  } else if (r_ < 16) {
    put("\x1b[");
    p = putDecimal(p, r_ < 8 ? 30u + r_ : 90u + r_ - 8);
  } else {
    put("\x1b[38;5;");
    p = putDecimal(p, r_);
  }
  *p++ = 'm';
  return static_cast<std::size_t>(p - out);
}

Style& Style::Foreground(std::string_view colorText) {
  foreground_ = Color::Parse(colorText);
  // Relies on the profiles being numbered from 0 without gaps. Each size is rewritten, so an
  // unknown text after a valid one sets them all to 0 and the old bytes are no longer used.
  for (std::size_t profile = 0; profile < kProfiles; ++profile) {
    Sequence& sequence = sequences_[profile];
    sequence.size = static_cast<std::uint8_t>(
        foreground_.ReducedTo(static_cast<ColorProfile>(profile))
            .WriteForegroundSgr(sequence.bytes));
  }
  return *this;
}

std::string Style::Render(std::string_view text) const {
  std::string out;
  RenderTo(out, text);
  return out;
}

void Style::RenderTo(std::string& out, std::string_view text) const {
  // A style without properties never looks at the output, so it does not
  // trigger the detection either.
  if (foreground_.kind() == Color::Kind::kNone) {
    out.append(text);
    return;
  }
  const Sequence& sequence =
      sequences_[static_cast<std::size_t>(StandardOutputProfile())];
  if (sequence.size == 0) {
    out.append(text);
    return;
  }
  constexpr std::string_view kReset = "\x1b[0m";
  const std::size_t at = out.size();
  // One resize covers all three parts, so the string grows at most once. It may also move the
  // characters, so `text` must not point into `out`.
  out.resize(at + sequence.size + text.size() + kReset.size());
  char* p = out.data() + at;
  std::memcpy(p, sequence.bytes, sequence.size);
  std::memcpy(p + sequence.size, text.data(), text.size());
  std::memcpy(p + sequence.size + text.size(), kReset.data(), kReset.size());
}

ColorProfile StandardOutputProfile() {
  const int fixed = profileForTesting.load(std::memory_order_relaxed);
  if (fixed != kUnset) return static_cast<ColorProfile>(fixed);
  return detectOnce();
}

bool ColorOffByEnvironment() {
  const char* value = std::getenv(kColorOffVariable);
  return value != nullptr && value[0] != '\0';
}

namespace internal {

ColorProfile DetectColorProfile(const ColorEnvironment& env) {
  if (!env.colorOff.empty()) return ColorProfile::kNoColor;
  const bool forced = !env.colorForce.empty() && env.colorForce != "0";
  if (!forced && !env.isTerminal) return ColorProfile::kNoColor;

  ColorProfile depth = ColorProfile::kAnsi16;
  // Tested from the deepest colour down, so COLORTERM "truecolor" wins over a TERM of
  // "xterm-256color". A TERM that matches no branch keeps kAnsi16.
  if (env.colorTerm == "truecolor" || env.colorTerm == "24bit" ||
      env.term.ends_with("-direct") || contains(env.term, "truecolor") ||
      contains(env.term, "24bit")) {
    depth = ColorProfile::kTrueColor;
  } else if (contains(env.term, "256color")) {
    depth = ColorProfile::kAnsi256;
  } else if (env.term == "dumb") {
    depth = ColorProfile::kNoColor;
  } else if (env.term.empty()) {
    depth = env.consoleProfile;
  }
  // Forcing raises a depth of no colour, as from TERM "dumb", to the 16 colours; greater depths
  // pass through unchanged.
  if (forced && depth == ColorProfile::kNoColor) return ColorProfile::kAnsi16;
  return depth;
}

void SetProfileForTesting(std::optional<ColorProfile> profile) {
  profileForTesting.store(profile ? static_cast<int>(*profile) : kUnset,
                          std::memory_order_relaxed);
}

}  // namespace internal
}  // namespace wirecore::platform::term
