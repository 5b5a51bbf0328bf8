// The console writer over arbitrary bytes, as the record it is handed.
//
// Each input goes through three writers, each with colour forced on (a
// true-colour standard output, the writer's own colour on) and then off:
// the plain one (the time-field layout, the machine's zone), one with the
// default short layout in a fixed zone, and the styled one with the
// program's own formatters. Besides the sanitizers' findings (undefined
// behaviour, a crash, a hang) it checks what every write must give:
//   - a decode failure writes nothing and returns the count 0; otherwise
//     exactly one write call of one line that ends in a line feed, and the
//     count is the input's length;
//   - colour only adds escape sequences: with them taken out (and spaces
//     left aside, since an empty part that is coloured keeps its space), the
//     line with colour equals the line without.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "wirecore/logging/labels.h"
#include "wirecore/platform/io/memory_writer.h"
#include "wirecore/platform/log/console_writer.h"
#include "wirecore/platform/log/settings.h"
#include "wirecore/platform/term/internal/detect.h"
#include "wirecore/platform/term/style.h"

namespace {

namespace plog = wirecore::platform::log;
namespace term = wirecore::platform::term;
using wirecore::platform::io::IoResult;
using wirecore::platform::io::MemoryWriter;

plog::ConsoleWriterOptions optionsOf(int config, bool colour) {
  plog::ConsoleWriterOptions options;
  options.noColor = !colour;
  switch (config) {
    case 0:  // the plain console line
      options.timeFormat = "%Y-%m-%d %H:%M:%S";
      break;
    case 1:
      options.timeLocation = plog::FixedZone{"+08", 28800};
      break;
    default:  // the styled console line
      options.formatTimestamp = wirecore::logging::StyledTimestamp;
      options.formatLevel = wirecore::logging::StyledLevel;
      options.formatMessage = wirecore::logging::PlainMessage;
  }
  return options;
}

// The line written, or nothing on a decode failure; aborts on a breach.
std::string lineOf(std::string_view record, int config, bool colour) {
  term::internal::SetProfileForTesting(colour ? term::ColorProfile::kTrueColor
                                              : term::ColorProfile::kNoColor);
  MemoryWriter out;
  plog::ConsoleWriter writer(out, optionsOf(config, colour));
  const IoResult result = writer.Write(record);
  const std::vector<std::string> calls = out.Calls();
  if (result.count == 0 && result.error) {
    if (!calls.empty()) std::abort();
    if (&result.error.category() != &plog::DecodeFailureCategory())
      std::abort();
    return {};
  }
  if (result.error || result.count != record.size()) std::abort();
  if (calls.size() != 1 || calls[0].empty() || calls[0].back() != '\n')
    std::abort();
  return calls[0];
}

// `line` without its SGR sequences (ESC [ digits and semicolons m) and
// without spaces.
std::string withoutColourAndSpaces(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < line.size() &&
             ((line[j] >= '0' && line[j] <= '9') || line[j] == ';'))
        ++j;
      if (j < line.size() && line[j] == 'm') {
        i = j;
        continue;
      }
    }
    if (line[i] != ' ') out.push_back(line[i]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const bool initialised = [] {
    term::internal::SetEnvironmentForTesting(term::kColorOffVariable, nullptr);
    plog::SetTimeFieldFormat("%Y-%m-%d %H:%M:%S");
    wirecore::logging::initLabelStyles();
    return true;
  }();
  (void)initialised;

  const std::string_view record(reinterpret_cast<const char*>(data), size);
  for (int config = 0; config < 3; ++config) {
    const std::string coloured = lineOf(record, config, true);
    const std::string plain = lineOf(record, config, false);
    if (coloured.empty() != plain.empty()) std::abort();
    if (withoutColourAndSpaces(coloured) != withoutColourAndSpaces(plain))
      std::abort();
  }
  return 0;
}
