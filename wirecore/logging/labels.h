// The look of the styled console lines: four label styles, four level
// labels, and the three formatters the styled console writer calls for the
// timestamp, level and message of every line.
//
//   level text (any case)  label                style
//   "info"                 InfoLabel "ℹ"        InfoStyle, colour 39 (blue)
//   "warn", "warning"      WarnLabel "!"        WarnStyle, colour #ffaf00 (amber)
//   "error"                ErrorLabel "✗"       ErrorStyle, colour 196 (red)
//   anything else          OtherLevelLabel "·"  DefaultStyle, colour #888 (grey)
//
// Styles render with escape sequences only where standard output supports
// colour (platform/term), whatever the line is written to.
#pragma once

#include <string>
#include <string_view>

#include "wirecore/platform/log/console_writer.h"
#include "wirecore/platform/term/style.h"

namespace wirecore::logging {

// The labels: fixed texts of 3, 1, 3 and 2 bytes of UTF-8.
inline constexpr std::string_view InfoLabel =
    "\xe2\x84\xb9";  // U+2139 INFORMATION SOURCE
inline constexpr std::string_view WarnLabel = "!";
inline constexpr std::string_view ErrorLabel =
    "\xe2\x9c\x97";  // U+2717 BALLOT X
inline constexpr std::string_view OtherLevelLabel =
    "\xc2\xb7";  // U+00B7 MIDDLE DOT

// The colour texts of the four styles.
inline constexpr std::string_view kErrorColor = "196";
inline constexpr std::string_view kWarnColor = "#ffaf00";
inline constexpr std::string_view kInfoColor = "39";
inline constexpr std::string_view kDefaultColor = "#888";

// Builds the four styles, in the order error, warn, info, default. They are
// built once, at program initialisation (labels.cc runs this before main
// whenever the program links the formatters), or else at their first use;
// a further call does nothing. Cannot fail.
void initLabelStyles();

// The styles; read-only once built, so safe to use from any thread.
const platform::term::Style& ErrorStyle();
const platform::term::Style& WarnStyle();
const platform::term::Style& InfoStyle();
const platform::term::Style& DefaultStyle();

// The formatters. A JSON null counts as absent.
//
// StyledTimestamp: the timestamp's text exactly as the record has it, in
// DefaultStyle; a number or another value as its text form likewise; an
// absent timestamp gives nothing.
void StyledTimestamp(std::string& out, const platform::log::FieldValue& value);

// StyledLevel: the label of the level's group, in its style (table above).
// Only a text matches a group, on the whole text lower-cased (no trimming);
// a number, truth value, list, object or absent level gives
// OtherLevelLabel in DefaultStyle.
void StyledLevel(std::string& out, const platform::log::FieldValue& value);

// PlainMessage: a text unchanged (no style, quoting or escaping); nothing
// for an absent value or empty text; any other value as its text form.
void PlainMessage(std::string& out, const platform::log::FieldValue& value);

}  // namespace wirecore::logging
