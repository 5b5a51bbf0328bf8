// The Windows console wrapper: console lines written to standard output or
// standard error keep their colours on a console that does not process
// escape sequences itself.
//
// A line is split into text runs and ECMA-48 select-graphic-rendition (SGR)
// sequences, ESC [ parameters m. On a Windows console without
// virtual-terminal processing the text runs are written as they are and
// each SGR sequence is carried out as the console's own text attributes, so
// no escape byte reaches the screen; the colour changes and the text of one
// line happen under the process's console lock, so lines of several threads
// never take each other's colours. A console that processes escape
// sequences gets the whole line. Either way the text reaches a Windows
// console as UTF-16, so it shows right whatever the console's code page.
// Everywhere else (a redirected stream, every POSIX system) the line's
// bytes go to the stream unchanged.
#pragma once

#include <cstdint>
#include <string_view>

#include "wirecore/platform/io/io.h"

namespace wirecore::platform::console {

// One piece of a line.
struct Segment {
  enum class Kind : std::uint8_t {
    kText,  // bytes to show
    kSgr,   // the parameter bytes of one SGR sequence, between "ESC[" and "m"
  };
  Kind kind = Kind::kText;
  std::string_view bytes;
};

// Splits a line into segments, in order. Escape sequences other than SGR
// (a control sequence with another final byte, an ESC that starts no
// control sequence, a control sequence cut off by the end of the line) are
// dropped, so no text segment holds an escape byte.
class SgrSplitter {
 public:
  explicit SgrSplitter(std::string_view line) : rest_(line) {}

  // Stores the next segment in `segment`; false once the line is used up.
  bool Next(Segment& segment);

 private:
  std::string_view rest_;
};

// The console's text attribute bits.
inline constexpr std::uint16_t kForegroundBlue = 0x0001;
inline constexpr std::uint16_t kForegroundGreen = 0x0002;
inline constexpr std::uint16_t kForegroundRed = 0x0004;
inline constexpr std::uint16_t kForegroundIntensity = 0x0008;
inline constexpr std::uint16_t kBackgroundBlue = 0x0010;
inline constexpr std::uint16_t kBackgroundGreen = 0x0020;
inline constexpr std::uint16_t kBackgroundRed = 0x0040;
inline constexpr std::uint16_t kBackgroundIntensity = 0x0080;
inline constexpr std::uint16_t kReverseVideo = 0x4000;
inline constexpr std::uint16_t kUnderscore = 0x8000;

// The attributes after one SGR sequence with `parameters` (decimal numbers
// separated by ';' or ':', an empty one meaning 0), starting from `current`.
// `initial` holds the attributes the line started with: reset (0) returns
// to them, and so do the default colours (39, 49) and normal intensity (22)
// for their bits. Handled: 0, 1 (bold as intensity), 2 and 22, 4 and 24,
// 7 and 27, 30-37, 38;5;n, 38;2;r;g;b, 39, 40-47, 48 likewise, 49, 90-97,
// 100-107; colours beyond the 16 basic ones become the nearest basic one.
// The one intensity bit stands for bold and for the bright colours: a basic
// colour (30-37, 39) leaves it as it is, a bright or extended colour sets it.
// Other codes are ignored; a sequence with any other byte changes nothing.
std::uint16_t ApplySgr(std::uint16_t current, std::uint16_t initial,
                       std::string_view parameters);

enum class StandardStream : std::uint8_t { kOutput, kError };

// Writes `line` to standard output or standard error through the wrapper
// (see above). Returns the line's length, or an error and the count of
// bytes written before it.
io::IoResult WriteStandard(StandardStream stream, std::string_view line);

}  // namespace wirecore::platform::console
