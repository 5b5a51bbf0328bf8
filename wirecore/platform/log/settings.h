// The logging facility's process-wide settings and its default logger.
//
// Each setting is built once and replaced whole; readers see either the old
// or the new one, never a mix. A replaced setting is kept alive for the rest
// of the process, so an event started before a replacement completes safely.
// Replacing a setting while other threads log is allowed but unordered.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "wirecore/platform/log/level.h"
#include "wirecore/platform/log/logger.h"
#include "wirecore/platform/log/time.h"

namespace wirecore::platform::log {

// The member keys of every record.
inline constexpr std::string_view kLevelKey = "level";
inline constexpr std::string_view kTimestampKey = "time";
inline constexpr std::string_view kMessageKey = "message";
inline constexpr std::string_view kErrorKey = "error";
inline constexpr std::string_view kCallerKey = "caller";

// The process-wide minimum level; trace until changed.
void SetGlobalLevel(Level minimum);
Level GlobalLevel();

// The timestamp source: what the timestamp hook records. Until changed, the
// system clock in UTC.
using TimestampSource = std::function<ZonedTime()>;
void SetTimestampSource(TimestampSource source);
ZonedTime Now();

// The layout every time field is written with (see time.h). Until changed,
// "%Y-%m-%dT%H:%M:%S%z".
void SetTimeFieldFormat(std::string layout);
std::string_view TimeFieldFormat();

// Adds the timestamp member (kTimestampKey, Now() in TimeFieldFormat()).
void TimestampHook(LogEvent& event, Level level);

// Called with the error of every record write that fails. With no handler
// (the default, or after setting nullptr) the facility writes one line to
// standard error instead: "log: failed to write the event: <error>\n".
using WriteErrorHandler = void (*)(const std::error_code& error);
void SetWriteErrorHandler(WriteErrorHandler handler);

// The logger that code without a logger of its own writes to. Until
// replaced: JSON records to standard error, trace as its minimum, with the
// timestamp hook. The reference stays valid for the rest of the process.
const Logger& DefaultLogger();
void SetDefaultLogger(Logger logger);

}  // namespace wirecore::platform::log
