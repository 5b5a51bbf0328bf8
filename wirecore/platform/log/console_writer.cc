/*
 * Turns one JSON log record into one readable, optionally coloured line. Write decodes the record
 * into per-thread buffers, appendLine lays out timestamp, level, caller, message and then the
 * fields, and writeOut sends the finished line in one call. A part goes through the formatter set
 * in the options, or else through the default here. Formatters append straight to the shared line,
 * and a part that appends nothing leaves no space behind.
 */
#include "wirecore/platform/log/console_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <boost/json/error.hpp>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "wirecore/platform/console/console.h"
#include "wirecore/platform/digits.h"
#include "wirecore/platform/json/text.h"
#include "wirecore/platform/log/level.h"
#include "wirecore/platform/log/settings.h"
#include "wirecore/platform/sync/scratch.h"
#include "wirecore/platform/term/style.h"

namespace wirecore::platform::log {
namespace {

using internal::DecodedRecord;

// The decode failure's message: 23 bytes, the decoder's message in place
// of the braces.
constexpr std::string_view kDecodeFailureFormat = "cannot decode event: {}";
// A field's name text: the key in place of the braces.
constexpr std::string_view kFieldNameFormat = "{}=";
constexpr std::string_view kCallerSuffix = " >";

// SGR parameters, written between "\x1b[" and "m". The value 0 stands for no colour in this code
// and writes no sequence at all.
constexpr int kBold = 1;
constexpr int kRed = 31;
constexpr int kGreen = 32;
constexpr int kYellow = 33;
constexpr int kBlue = 34;
constexpr int kCyan = 36;
constexpr int kDarkGrey = 90;

// Its values are boost::json::error numbers, so message() can cast one back and ask the decoder's
// own category for the text.
class DecodeFailureCategoryImpl final : public std::error_category {
 public:
  const char* name() const noexcept override { return "console decode"; }
  std::string message(int value) const override {
    const std::string decoder =
        boost::json::make_error_code(static_cast<boost::json::error>(value))
            .message();
    return fmt::format(fmt::runtime(kDecodeFailureFormat), decoder);
  }
};

// One thread's buffers: each record is decoded and its line made in them,
// so a thread that keeps writing allocates nothing once they have grown. A
// write that starts while the thread's buffers are in use (an output that
// writes through a console writer again) gets buffers of its own.
struct Scratch {
  DecodedRecord record;
  std::string line;

  // After one huge record, neither buffer is kept for the next.
  void Trim() {
    // The line's capacity decides for both buffers: while it is within the limit, the record keeps
    // its storage too.
    if (line.capacity() <= sync::kMaxKeptBuffer) return;
    sync::TrimKept(line);
    record = DecodedRecord();
  }
};

// True iff the writer's own formatters colour a text in `code` now.
bool colourOn(int code, bool noColor) {
  return code != 0 && !noColor && !term::ColorOffByEnvironment();
}

// Wraps what is appended to `out` during its life in colour `code`: the
// SGR sequence in front, the reset behind (so an empty text wrapped in a
// colour is the two sequences alone).
class Colour {
 public:
  // The decision is taken once and kept in on_, so a reset follows exactly when a start was
  // written, even if the environment setting changes in between.
  Colour(std::string& out, int code, bool noColor)
      : out_(out), on_(colourOn(code, noColor)) {
    if (on_) fmt::format_to(std::back_inserter(out_), "\x1b[{}m", code);
  }
  // A copy would append a second reset to the same text.
  Colour(const Colour&) = delete;
  Colour& operator=(const Colour&) = delete;
  ~Colour() {
    // The length counts the escape byte, '[', '0' and 'm'.
    if (on_) out_.append("\x1b[0m", 4);
  }

 private:
  std::string& out_;
  const bool on_;
};

// Ranges of code points from U+0080 up that are not printable.
struct CodeRange {
  std::uint32_t first;
  std::uint32_t last;
};
// The ranges must be in ascending order and must not overlap, because printable() searches them by
// halving.
constexpr CodeRange kUnprintable[] = {
#include "wirecore/platform/log/internal/unprintable.inc"
};

// Finds the first range that starts after `cp`; the one before it is then the sole range that can
// hold `cp`. With ranges {10, 20} and {30, 40}, 25 finds {30, 40}, steps back to {10, 20}, and is
// printable because 25 > 20. When no range starts at or before `cp` there is nothing to step back
// to.
bool printable(std::uint32_t cp) {
  const auto* end = std::end(kUnprintable);
  const auto* it = std::upper_bound(
      std::begin(kUnprintable), end, cp,
      [](std::uint32_t v, const CodeRange& r) { return v < r.first; });
  if (it == std::begin(kUnprintable)) return true;
  return cp > std::prev(it)->last;
}

// `bytes` must be one well-formed sequence of two to four bytes, as measured by
// Utf8SequenceLength; nothing is checked here, and any size other than 2 or 3 is read as four
// bytes. C3 A9 gives 3 << 6 | 0x29 = 0xE9.
std::uint32_t decodeUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  switch (bytes.size()) {
    case 2:
      return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    case 3:
      return (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    default:
      return (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 |
             (p[3] & 0x3Fu);
  }
}

// Writes exactly `digits` digits, highest first, with leading zeros: 0x7 in two digits is "07".
void appendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out.push_back(kHexDigits[(value >> shift) & 0xF]);
}

// A space, a control byte, a quotation mark, a backslash or any byte outside ASCII asks for
// quotes, so a bare value has no gap in it. An empty text needs none: its field shows as the name
// and '=' with nothing after.
bool needsQuotes(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x21 || b > 0x7E || b == '"' || b == '\\') return true;
  }
  return false;
}

// Appends `text` as a double-quoted literal.
void appendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // ASCII is settled in this branch, which advances `i` first, so each `continue` below moves
    // on. Control bytes without a letter of their own, and 0x7F, become \x and two digits, as in
    // \x1b.
    if (b < 0x80) {
      ++i;
      if (b == '"' || b == '\\') {
        out.push_back('\\');
        out.push_back(static_cast<char>(b));
        continue;
      }
      if (b >= 0x20 && b < 0x7F) {
        out.push_back(static_cast<char>(b));
        continue;
      }
      out.push_back('\\');
      switch (b) {
        case '\a':
          out.push_back('a');
          break;
        case '\b':
          out.push_back('b');
          break;
        case '\f':
          out.push_back('f');
          break;
        case '\n':
          out.push_back('n');
          break;
        case '\r':
          out.push_back('r');
          break;
        case '\t':
          out.push_back('t');
          break;
        case '\v':
          out.push_back('v');
          break;
        default:
          out.push_back('x');
          appendHex(out, b, 2);
      }
      continue;
    }
    const std::size_t length = json::Utf8SequenceLength(text.substr(i));
    // Steps over a single byte, so the next one is tried as a start of its own: the cut sequence
    // E2 82 followed by 'x' shows as \xe2\x82x.
    if (length == 0) {
      out.append("\\x", 2);
      appendHex(out, b, 2);
      ++i;
      continue;
    }
    const std::string_view sequence = text.substr(i, length);
    i += length;
    const std::uint32_t cp = decodeUtf8(sequence);
    // A printable character is copied in its UTF-8 form. Others are written by code point, in four
    // digits up to U+FFFF and in eight above, where four would not hold it.
    if (printable(cp)) {
      out.append(sequence);
    } else if (cp <= 0xFFFF) {
      out.append("\\u", 2);
      appendHex(out, cp, 4);
    } else {
      out.append("\\U", 2);
      appendHex(out, cp, 8);
    }
  }
  out.push_back('"');
}

// Strings are the one kind that may need quoting. Numbers keep the text they had in the record,
// and null, booleans, arrays and objects are shown as JSON.
void appendFieldValue(std::string& out, const FieldValue& value) {
  if (value.IsString()) {
    const std::string_view text = value.Scalar();
    if (needsQuotes(text)) {
      appendQuoted(out, text);
    } else {
      out.append(text);
    }
  } else if (value.kind() == FieldValue::Kind::kNumber) {
    out.append(value.Scalar());
  } else {
    value.AppendJson(out);
  }
}

// The levels from trace to panic: abbreviation and colour.
struct LevelLook {
  std::string_view abbreviation;
  int colour;
};
// Indexed by the level number plus one, so the order must follow the level numbers, with trace
// (-1) first. The 0 for DBG leaves it uncoloured.
constexpr std::array<LevelLook, 7> kLevelLooks = {{
    {"TRC", kBlue},
    {"DBG", 0},
    {"INF", kGreen},
    {"WRN", kYellow},
    {"ERR", kRed},
    {"FTL", kRed},
    {"PNC", kRed},
}};

// Folds the ASCII letters alone, so the result does not depend on the locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The level a level text names, or nothing.
std::optional<int> levelNumberOf(std::string_view text) {
  // Names are tried before numbers.
  static constexpr Level kInOrder[] = {
      Level::kTrace, Level::kDebug,    Level::kInfo,
      Level::kWarn,  Level::kError,    Level::kFatal,
      Level::kPanic, Level::kDisabled, Level::kNoLevel};
  for (const Level level : kInOrder) {
    if (equalsIgnoringCase(text, LevelText(level)))
      return static_cast<int>(level);
  }
  int number = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be the number: "3x" stops before its end and is refused, as is an empty
  // text. Values outside a signed byte, such as 128, are refused too.
  if (error != std::errc() || end != text.data() + text.size() ||
      number < -128 || number > 127) {
    return std::nullopt;
  }
  return number;
}

// Works on bytes and takes fewer when the text is shorter: "notice" gives "NOT", "ok" gives "OK".
void appendUpperPrefix(std::string& out, std::string_view text) {
  for (char c : text.substr(0, 3)) {
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
}

void defaultLevel(std::string& out, const FieldValue& value, bool noColor) {
  // A null is a value that is not a text, so it shows as "NUL" below.
  if (value.IsAbsent() || (value.IsString() && value.Scalar().empty())) {
    out.append("???");
    return;
  }
  if (!value.IsString()) {
    // Writes the value in full, then cuts it to three bytes counted from `mark`, leaving the line
    // before it untouched: true becomes "TRU", while 42 stays "42". A level given as a JSON number
    // is therefore shown as digits and is not looked up by number.
    const std::size_t mark = out.size();
    value.AppendText(out);
    out.resize(std::min(out.size(), mark + 3));
    for (std::size_t i = mark; i < out.size(); ++i) {
      if (out[i] >= 'a' && out[i] <= 'z')
        out[i] = static_cast<char>(out[i] - 'a' + 'A');
    }
    return;
  }
  const std::string_view text = value.Scalar();
  const std::optional<int> number = levelNumberOf(text);
  // This range test keeps the index inside kLevelLooks: the text "1" picks entry 2, INF, and "-1"
  // picks entry 0, TRC. Any other text, "100" for instance, falls through to its first three
  // bytes, uncoloured.
  if (number && *number >= static_cast<int>(Level::kTrace) &&
      *number <= static_cast<int>(Level::kPanic)) {
    const LevelLook& look = kLevelLooks[static_cast<std::size_t>(*number + 1)];
    Colour colour(out, look.colour, noColor);
    out.append(look.abbreviation);
    return;
  }
  appendUpperPrefix(out, text);
}

// The instant a whole number's text counts in seconds since 1970, when the
// clock can hold it.
std::optional<std::chrono::system_clock::time_point> wholeSeconds(
    std::string_view text) {
  // Needs the whole text to be an integer: "1.5" stops at the point and gives nothing, and so does
  // a number too large for 64 bits.
  std::int64_t seconds = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return InstantFromSeconds(seconds);
}

void appendTimeIn(std::string& out,
                  std::chrono::system_clock::time_point instant,
                  const ConsoleWriterOptions& options) {
  const std::int32_t offset = options.timeLocation
                                  ? options.timeLocation->offsetSeconds
                                  : LocalOffsetAt(instant);
  AppendTime(out, {instant, offset}, options.timeFormat);
}

void defaultTimestamp(std::string& out, const FieldValue& value,
                      const ConsoleWriterOptions& options) {
  // Must come before the Colour below, whose sequences would make the part non-empty and keep its
  // leading space.
  if (value.IsAbsent()) return;
  Colour colour(out, kDarkGrey, options.noColor);
  if (value.IsString()) {
    const std::string_view text = value.Scalar();
    // The text is read in the format that records are written with, and shown in
    // options.timeFormat.
    const std::optional<CivilTime> civil = ParseCivil(text, TimeFieldFormat());
    std::int32_t offset = 0;
    std::optional<std::chrono::system_clock::time_point> instant;
    if (civil) {
      // There is no instant yet, so the local offset is looked up from the civil time; the instant
      // then follows from both.
      offset = options.timeLocation ? options.timeLocation->offsetSeconds
                                    : LocalOffsetOfCivil(*civil);
      instant = InstantFromCivil(*civil, offset);
    }
    // A text that does not read back, or names a time the clock cannot
    // hold, is shown as written.
    if (!instant) {
      out.append(text);
      return;
    }
    // Written at the offset it was read at: a local time that the zone
    // skips or repeats at a daylight-saving change comes back as written.
    AppendTime(out, {*instant, offset}, options.timeFormat);
    return;
  }
  // A number that is not whole, or is beyond the clock's range, drops to the last line and is
  // shown as it stands in the record.
  if (value.kind() == FieldValue::Kind::kNumber) {
    if (const auto instant = wholeSeconds(value.Scalar())) {
      appendTimeIn(out, *instant, options);
      return;
    }
  }
  value.AppendText(out);
}

void defaultCaller(std::string& out, const FieldValue& value, bool noColor) {
  if (!value.IsString() || value.Scalar().empty()) return;
  const std::string_view text = value.Scalar();
  {
    // The inner block ends bold before cyan starts. The reset ends every style at once, so an
    // overlap would strip the suffix of its colour.
    Colour bold(out, kBold, noColor);
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    std::filesystem::path relative;
    // Works on the path text alone, without looking at the disk: with /srv/app as the current
    // directory, /srv/app/a/b.cc:12 becomes a/b.cc:12 and /srv/lib/c.cc:3 becomes ../lib/c.cc:3. A
    // caller that is already relative has no such form against an absolute directory, so the
    // result is empty and the text is shown unchanged, as it is when the current directory cannot
    // be read.
    if (!error) relative = std::filesystem::path(text).lexically_relative(cwd);
    if (relative.empty()) {
      out.append(text);
    } else {
      out.append(relative.string());
    }
  }
  Colour cyan(out, kCyan, noColor);
  out.append(kCallerSuffix);
}

void defaultMessage(std::string& out, const FieldValue& value,
                    const FieldValue& level, bool noColor) {
  // Returns before any colour sequence is written, so appendPart sees an empty part and drops its
  // space.
  if (value.IsAbsentOrNull() || (value.IsString() && value.Scalar().empty())) {
    return;
  }
  bool bold = false;
  // Bold marks info up to panic. The level text must match exactly here, while defaultLevel
  // ignores case.
  if (level.IsString()) {
    const std::string_view text = level.Scalar();
    for (const Level l : {Level::kInfo, Level::kWarn, Level::kError,
                          Level::kFatal, Level::kPanic}) {
      if (text == LevelText(l)) bold = true;
    }
  }
  Colour colour(out, bold ? kBold : 0, noColor);
  value.AppendText(out);
}

void defaultFieldName(std::string& out, std::string_view key, bool noColor) {
  Colour colour(out, kCyan, noColor);
  fmt::format_to(std::back_inserter(out), fmt::runtime(kFieldNameFormat), key);
}

// A missing part becomes a default FieldValue, which the formatters see as absent. Otherwise the
// value refers to `record` and must not be used after it.
FieldValue partOf(const DecodedRecord& record, internal::Role role) {
  const internal::Member* member = record.Part(role);
  if (member == nullptr) return {};
  return FieldValue(record, member->node);
}

// Appends one part: one space when the line holds something, then what
// `format` appends; neither when it appends nothing.
template <class Format>
void appendPart(std::string& line, Format&& format) {
  // `format` receives the whole line, not an empty string, so it must only append. The first size
  // is the one to return to, the second shows whether anything came after the space.
  const std::size_t mark = line.size();
  if (!line.empty()) line.push_back(' ');
  const std::size_t start = line.size();
  format(line);
  if (line.size() == start) line.resize(mark);
}

// Compares addresses, so a writer that wraps a standard stream counts as an ordinary output.
std::optional<console::StandardStream> standardStreamOf(const io::Writer& out) {
  if (&out == &io::StandardError()) return console::StandardStream::kError;
  if (&out == &io::StandardOutput()) return console::StandardStream::kOutput;
  return std::nullopt;
}

}  // namespace

// The view points at text the record holds. Other kinds give an empty view, just as an empty
// string does, so callers that need the difference test the kind first.
std::string_view FieldValue::Scalar() const {
  switch (kind_) {
    case Kind::kNull:
    case Kind::kBool:
    case Kind::kNumber:
    case Kind::kString:
      return record_->Text(record_->NodeAt(node_));
    default:
      return {};
  }
}

void FieldValue::AppendJson(std::string& out) const {
  if (record_ != nullptr) record_->AppendJson(out, node_);
}

// A string goes out as its plain text, with no quotation marks or escapes; other kinds go out as
// JSON, and an absent value appends nothing.
void FieldValue::AppendText(std::string& out) const {
  if (kind_ == Kind::kString) {
    out.append(Scalar());
  } else {
    AppendJson(out);
  }
}

// One instance serves the whole process, because error categories compare by address. It is never
// deleted, so an error code kept until exit can still use it.
const std::error_category& DecodeFailureCategory() {
  static const DecodeFailureCategoryImpl* const category =
      new DecodeFailureCategoryImpl;
  return *category;
}

// The stream is identified once here, which spares writeOut the comparison for each record.
ConsoleWriter::ConsoleWriter(io::Writer& out, ConsoleWriterOptions options)
    : out_(out),
      options_(std::move(options)),
      standardStream_(standardStreamOf(out)) {}

io::IoResult ConsoleWriter::Write(std::string_view record) {
  const sync::ScratchLease<Scratch> scratch;
  if (const std::error_code error = scratch->record.Decode(record)) {
    // Keeps the decoder's number and swaps the category, so message() adds the console's wording.
    // Nothing has been written at this point.
    return {0, std::error_code(error.value(), DecodeFailureCategory())};
  }
  std::string& line = scratch->line;
  // The buffer still holds the line of this thread's previous write.
  line.clear();
  appendLine(line, scratch->record);
  const io::IoResult written = writeOut(line);
  // Reports the size of the record taken in, not of the line sent out, since the two differ and
  // the caller knows its own record. The count is the same when the output fails; the error tells
  // of that.
  return {record.size(), written.error};
}

void ConsoleWriter::appendLine(std::string& line,
                               const DecodedRecord& record) const {
  const ConsoleWriterOptions& o = options_;
  // Fetched ahead of the parts because two of them use it: the level itself, and the message,
  // which is bold or not by level.
  const FieldValue level = partOf(record, internal::Role::kLevel);
  appendPart(line, [&](std::string& out) {
    const FieldValue value = partOf(record, internal::Role::kTimestamp);
    if (o.formatTimestamp) {
      o.formatTimestamp(out, value);
    } else {
      defaultTimestamp(out, value, o);
    }
  });
  appendPart(line, [&](std::string& out) {
    if (o.formatLevel) {
      o.formatLevel(out, level);
    } else {
      defaultLevel(out, level, o.noColor);
    }
  });
  appendPart(line, [&](std::string& out) {
    const FieldValue value = partOf(record, internal::Role::kCaller);
    if (o.formatCaller) {
      o.formatCaller(out, value);
    } else {
      defaultCaller(out, value, o.noColor);
    }
  });
  appendPart(line, [&](std::string& out) {
    const FieldValue value = partOf(record, internal::Role::kMessage);
    if (o.formatMessage) {
      o.formatMessage(out, value);
    } else {
      defaultMessage(out, value, level, o.noColor);
    }
  });
  // Fields do not pass through appendPart: each puts its own space in front, and keeps it even if
  // its formatters append nothing.
  appendFields(line, record);
  line.push_back('\n');
}

void ConsoleWriter::appendFields(std::string& line,
                                 const DecodedRecord& record) const {
  const ConsoleWriterOptions& o = options_;
  // `line` is captured by reference and grows with each call. Name and value are chosen
  // separately, so a custom name formatter can go with the default value form, and the error field
  // has a pair of its own.
  const auto appendField = [&](const internal::Member& member, bool isError) {
    if (!line.empty()) line.push_back(' ');
    const FieldValue value(record, member.node);
    if (isError) {
      if (o.formatErrFieldName) {
        o.formatErrFieldName(line, member.key);
      } else {
        defaultFieldName(line, member.key, o.noColor);
      }
      if (o.formatErrFieldValue) {
        o.formatErrFieldValue(line, value);
      } else {
        // The two nest: red opens, then bold, and both resets follow the value, so it shows in
        // bold red.
        Colour red(line, kRed, o.noColor);
        Colour bold(line, kBold, o.noColor);
        appendFieldValue(line, value);
      }
      return;
    }
    if (o.formatFieldName) {
      o.formatFieldName(line, member.key);
    } else {
      defaultFieldName(line, member.key, o.noColor);
    }
    if (o.formatFieldValue) {
      o.formatFieldValue(line, value);
    } else {
      appendFieldValue(line, value);
    }
  };
  // The error goes ahead of what Fields() lists, wherever it stood in the record.
  if (const internal::Member* error = record.Part(internal::Role::kError)) {
    appendField(*error, true);
  }
  for (const internal::Member& member : record.Fields()) {
    appendField(member, false);
  }
}

// Standard streams go through the console module instead of the writer object; any other output
// gets the line directly.
io::IoResult ConsoleWriter::writeOut(std::string_view line) const {
  if (!standardStream_) return out_.Write(line);
  return console::WriteStandard(*standardStream_, line);
}

}  // namespace wirecore::platform::log
