#include <array>
#include <cstddef>

#include "wirecore/platform/console/console.h"
#include "wirecore/platform/term/style.h"

namespace wirecore::platform::console {
namespace {

constexpr char kEscape = '\x1b';
constexpr std::uint16_t kForegroundBits = 0x000F;
constexpr std::uint16_t kForegroundColourBits = 0x0007;
constexpr std::uint16_t kBackgroundBits = 0x00F0;

// The console's colour bits of a basic colour, 0 to 15 (ANSI order: black,
// red, green, yellow, blue, magenta, cyan, white, then the bright ones).
std::uint16_t foregroundOf(int basic) {
  std::uint16_t bits = 0;
  if (basic & 1) bits |= kForegroundRed;
  if (basic & 2) bits |= kForegroundGreen;
  if (basic & 4) bits |= kForegroundBlue;
  if (basic & 8) bits |= kForegroundIntensity;
  return bits;
}

std::uint16_t backgroundOf(int basic) {
  return static_cast<std::uint16_t>(foregroundOf(basic) << 4);
}

bool isParameterByte(char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediateByte(char c) { return c >= 0x20 && c <= 0x2F; }
bool isFinalByte(char c) { return c >= 0x40 && c <= 0x7E; }

// The basic colour of an extended colour (38 or 48, then 5;n or 2;r;g;b)
// starting at codes[i + 1]; moves `i` past the codes it used. -1 when the
// codes name no colour.
int extendedColour(const std::array<int, 32>& codes, std::size_t count,
                   std::size_t& i) {
  if (i + 1 >= count) return -1;
  if (codes[i + 1] == 5 && i + 2 < count) {
    const int n = codes[i + 2];
    i += 2;
    if (n < 0 || n > 255) return -1;
    return term::Color::Palette(static_cast<std::uint8_t>(n))
        .ReducedTo(term::ColorProfile::kAnsi16)
        .index();
  }
  if (codes[i + 1] == 2 && i + 4 < count) {
    const int r = codes[i + 2];
    const int g = codes[i + 3];
    const int b = codes[i + 4];
    i += 4;
    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return -1;
    return term::Color::Rgb(static_cast<std::uint8_t>(r),
                            static_cast<std::uint8_t>(g),
                            static_cast<std::uint8_t>(b))
        .ReducedTo(term::ColorProfile::kAnsi16)
        .index();
  }
  i = count;  // an unknown form: the rest of the sequence cannot be read
  return -1;
}

}  // namespace

bool SgrSplitter::Next(Segment& segment) {
  while (!rest_.empty()) {
    const std::size_t escape = rest_.find(kEscape);
    if (escape != 0) {
      const std::size_t length =
          escape == std::string_view::npos ? rest_.size() : escape;
      segment = {Segment::Kind::kText, rest_.substr(0, length)};
      rest_.remove_prefix(length);
      return true;
    }
    if (rest_.size() < 2 || rest_[1] != '[') {
      rest_.remove_prefix(1);  // an ESC that starts no control sequence
      continue;
    }
    std::size_t end = 2;
    while (end < rest_.size() && isParameterByte(rest_[end])) ++end;
    const std::size_t parametersEnd = end;
    while (end < rest_.size() && isIntermediateByte(rest_[end])) ++end;
    if (end == rest_.size() || !isFinalByte(rest_[end])) {
      // Cut off, or broken by a byte that cannot be in a control sequence:
      // drop what was read of it.
      rest_.remove_prefix(end);
      continue;
    }
    const bool sgr = rest_[end] == 'm' && parametersEnd == end;
    const std::string_view parameters = rest_.substr(2, parametersEnd - 2);
    rest_.remove_prefix(end + 1);
    if (sgr) {
      segment = {Segment::Kind::kSgr, parameters};
      return true;
    }
  }
  return false;
}

std::uint16_t ApplySgr(std::uint16_t current, std::uint16_t initial,
                       std::string_view parameters) {
  // Read every code first: a sequence with a byte that is no digit or
  // separator changes nothing.
  std::array<int, 32> codes{};
  std::size_t count = 1;
  for (char c : parameters) {
    if (c == ';' || c == ':') {
      if (count == codes.size()) return current;
      ++count;
    } else if (c >= '0' && c <= '9') {
      int& code = codes[count - 1];
      if (code < 100000) code = code * 10 + (c - '0');
    } else {
      return current;
    }
  }

  std::uint16_t attributes = current;
  // Intensity stands for bold as well as for the bright colours: a basic
  // colour (30-37, 39) keeps it, so bold and red give bright red in either
  // order; a bright or extended colour sets it.
  const auto setForeground = [&](std::uint16_t bits) {
    attributes =
        static_cast<std::uint16_t>((attributes & ~kForegroundBits) | bits);
  };
  const auto setForegroundColour = [&](std::uint16_t bits) {
    attributes = static_cast<std::uint16_t>(
        (attributes & ~kForegroundColourBits) | (bits & kForegroundColourBits));
  };
  const auto setBackground = [&](std::uint16_t bits) {
    attributes =
        static_cast<std::uint16_t>((attributes & ~kBackgroundBits) | bits);
  };
  const auto setFlag = [&](std::uint16_t flag, bool on) {
    attributes =
        static_cast<std::uint16_t>(on ? attributes | flag : attributes & ~flag);
  };
  for (std::size_t i = 0; i < count; ++i) {
    const int code = codes[i];
    if (code == 0) {
      attributes = initial;
    } else if (code == 1) {
      setFlag(kForegroundIntensity, true);
    } else if (code == 2) {
      setFlag(kForegroundIntensity, false);
    } else if (code == 22) {
      setFlag(kForegroundIntensity, (initial & kForegroundIntensity) != 0);
    } else if (code == 4 || code == 24) {
      setFlag(kUnderscore, code == 4);
    } else if (code == 7 || code == 27) {
      setFlag(kReverseVideo, code == 7);
    } else if (code >= 30 && code <= 37) {
      setForegroundColour(foregroundOf(code - 30));
    } else if (code >= 90 && code <= 97) {
      setForeground(foregroundOf(code - 90 + 8));
    } else if (code >= 40 && code <= 47) {
      setBackground(backgroundOf(code - 40));
    } else if (code >= 100 && code <= 107) {
      setBackground(backgroundOf(code - 100 + 8));
    } else if (code == 38 || code == 48) {
      const int basic = extendedColour(codes, count, i);
      if (basic >= 0 && code == 38) setForeground(foregroundOf(basic));
      if (basic >= 0 && code == 48) setBackground(backgroundOf(basic));
    } else if (code == 39) {
      setForegroundColour(initial);
    } else if (code == 49) {
      setBackground(initial & kBackgroundBits);
    }
  }
  return attributes;
}

}  // namespace wirecore::platform::console
