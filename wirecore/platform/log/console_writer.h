// A ConsoleWriter turns each JSON record it is handed into one
// human-readable line and writes that line to its output in one call:
//
//   {"level":"info","peer":"a b","port":8080,"time":"2026-12-21 15:30:00","message":"up"}
//
// becomes (colour sequences left out)
//
//   15:30:00 INF up peer="a b" port=8080
//
// The line holds the parts timestamp, level, caller and message, in that
// order, each made by its formatter from the record's member of that key
// and separated by one space (a part whose formatter gives nothing is left
// out with its space), then the fields section, then a line feed.
//
// The fields section: every other member, in ascending order of the keys'
// bytes, the error member first; each as its name text directly followed by
// its value text, one space between two fields. The default name text is
// the key and "=", in cyan. The default value text of a text is the text
// itself when every byte is in 0x21..0x7E and none is '"' or '\', else the
// text as a double-quoted literal ('"' and '\' escaped, \a \b \f \n \r \t \v,
// \xHH for other control bytes, 0x7F and invalid UTF-8, \uHHHH or
// \UHHHHHHHH for characters that are not printable, everything else as it
// is); of a number, its text as written in the record; of anything else, its
// compact JSON text with object keys in ascending order. The error member's
// value text is made bold, then red.
//
// Colour: the writer's own formatters wrap a text in colour c as
// ESC[<c>m text ESC[0m, unless c is 0, the writer's noColor option is on,
// or the environment variable NO_COLOR is set to a non-empty text (read at
// every wrapping). Formatters of the caller's own decide for themselves.
//
// A writer keeps nothing from one record to the next and takes no lock:
// any number of threads may write through one writer at once.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "wirecore/platform/console/console.h"
#include "wirecore/platform/io/io.h"
#include "wirecore/platform/log/internal/decoded_record.h"
#include "wirecore/platform/log/time.h"
#include "wirecore/platform/log/writer.h"

namespace wirecore::platform::log {

// One member's value of the record being written, as a formatter sees it.
// A view into the decoded record: valid only during the formatter's call.
class FieldValue {
 public:
  using Kind = internal::ValueKind;

  FieldValue() = default;  // absent: the record has no such member
  FieldValue(const internal::DecodedRecord& record, std::size_t node)
      : record_(&record), node_(node), kind_(record.NodeAt(node).kind) {}

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool IsAbsent() const { return kind_ == Kind::kAbsent; }
  // Absent, or the JSON literal null.
  [[nodiscard]] bool IsAbsentOrNull() const {
    return kind_ == Kind::kAbsent || kind_ == Kind::kNull;
  }
  [[nodiscard]] bool IsString() const { return kind_ == Kind::kString; }

  // A string's decoded text, a number's text as written in the record,
  // "true", "false" or "null"; empty for absent, arrays and objects.
  [[nodiscard]] std::string_view Scalar() const;

  // Appends the value's compact JSON text (see DecodedRecord::AppendJson);
  // nothing when absent.
  void AppendJson(std::string& out) const;

  // Appends the value's text form: a string's text, a number's text, and
  // for every other value its compact JSON text; nothing when absent.
  void AppendText(std::string& out) const;

 private:
  const internal::DecodedRecord* record_ = nullptr;
  std::size_t node_ = 0;
  Kind kind_ = Kind::kAbsent;
};

// Appends the text of one part of a line (or a field's value text) made
// from `value`; appending nothing leaves a part out.
using PartFormatter =
    std::function<void(std::string& out, const FieldValue& value)>;
// Appends a field's name text made from its key.
using FieldNameFormatter =
    std::function<void(std::string& out, std::string_view key)>;

// The layout the default timestamp formatter writes with, unless set.
inline constexpr std::string_view kDefaultConsoleTimeFormat = "%H:%M:%S";

struct ConsoleWriterOptions {
  // Turns the colour of the writer's own formatters off.
  bool noColor = false;
  // The layout of the default timestamp formatter (see time.h).
  std::string timeFormat = std::string(kDefaultConsoleTimeFormat);
  // The zone of the default timestamp formatter; nothing: the machine's
  // local zone.
  std::optional<FixedZone> timeLocation;

  // Each empty formatter is the writer's own:
  //  timestamp: a text is read back with the process-wide time-field format
  //    as a time in timeLocation and written again with timeFormat at the
  //    offset it was read at, so with the time-field format as timeFormat
  //    the text comes back as written, also for a local time that a
  //    daylight-saving change skips or repeats (a text that does not read
  //    back, or names a time outside the system clock's range, is taken as
  //    it is); a whole number is read as seconds since 1970-01-01 00:00:00
  //    UTC and written with timeFormat in timeLocation (beyond the clock's
  //    range: as its text); any other value is taken as its text form; dark
  //    grey (90). Absent: nothing.
  //  level: a text that is, ignoring case, one of the level texts, or the
  //    decimal number of a level, gives that level's abbreviation from
  //    trace to panic (TRC blue, DBG, INF green, WRN yellow, ERR, FTL, PNC
  //    red); any other text its first three bytes in upper case; an empty
  //    text or an absent level "???"; another value the first three bytes of
  //    its text form in upper case (null: "NUL").
  //  caller: a non-empty text made relative to the working directory where
  //    that can be had, bold, then " >" in cyan. Anything else: nothing.
  //  message: the text form of the value, bold when the record's level is
  //    the text "info", "warn", "error", "fatal" or "panic"; nothing for an
  //    absent value or empty text.
  //  field name, field value, error field name and value: see above.
  PartFormatter formatTimestamp;
  PartFormatter formatLevel;
  PartFormatter formatCaller;
  PartFormatter formatMessage;
  FieldNameFormatter formatFieldName;
  PartFormatter formatFieldValue;
  FieldNameFormatter formatErrFieldName;
  PartFormatter formatErrFieldValue;
};

class ConsoleWriter final : public LevelWriter {
 public:
  // A writer that writes its lines to `out`, which it does not own. When
  // `out` is the process's standard output or standard error, each line
  // goes through the Windows console wrapper (platform/console).
  // REQUIRES: `out` outlives the writer.
  explicit ConsoleWriter(io::Writer& out, ConsoleWriterOptions options = {});

  // Writes the line of the JSON record `record` in one write call to the
  // output and returns the record's length with the write's error. When
  // `record` does not begin with a JSON object, writes nothing and returns
  // the count 0 and an error of DecodeFailureCategory() whose message is
  // "cannot decode event: " and the decoder's message. Any bytes are safe
  // input. The record may nest arrays and objects internal::kMaxRecordDepth
  // deep, itself included: every record a Logger writes, since the JSON
  // coder writes values at most json::kMaxEncodeDepth deep; deeper input
  // fails to decode ("too deep").
  io::IoResult Write(std::string_view record) override;

 private:
  void appendLine(std::string& line,
                  const internal::DecodedRecord& record) const;
  void appendFields(std::string& line,
                    const internal::DecodedRecord& record) const;
  io::IoResult writeOut(std::string_view line) const;

  io::Writer& out_;
  const ConsoleWriterOptions options_;
  // The standard stream that out_ is, if it is one.
  const std::optional<console::StandardStream> standardStream_;
};

// The category of the console writer's decode failures. Its values are
// those of Boost.JSON's error enumeration.
const std::error_category& DecodeFailureCategory();

}  // namespace wirecore::platform::log
