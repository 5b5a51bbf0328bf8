// The program's three loggers and the four level helpers that start records
// on them.
//
//   LogInfo(TargetFile).Msgf("peer {} connected", name);
//
// A helper reads the current LoggerSet once, picks a logger by the target
// and starts an event at its level; the caller completes the event, which
// writes the record. The helpers take no lock and allocate nothing, and may
// be called from any number of threads at once.
// REQUIRES: a set has been published (SetupLogging) before the first call.
#pragma once

#include <atomic>
#include <cstdint>

#include "wirecore/platform/log/logger.h"

namespace wirecore::logging {

using platform::log::LogEvent;
using platform::log::Logger;

// Picks a logger of the current set. The whole word is compared; every value
// other than 0 and 1 picks the combined logger.
using LogTarget = std::int64_t;
inline constexpr LogTarget TargetConsole = 0;
inline constexpr LogTarget TargetFile = 1;
inline constexpr LogTarget TargetBoth = 2;

// The three loggers, filled whole before the set is published and never
// changed afterwards.
struct LoggerSet {
  Logger FileLogger;      // TargetFile
  Logger ConsoleLogger;   // TargetConsole
  Logger CombinedLogger;  // TargetBoth and every other target
};

// Publishes `set` as the current one, in one step. Sets that were current
// before stay alive (and unchanged) for the rest of the process, so events
// started on their loggers complete safely.
void PublishLoggers(LoggerSet set);

// The set published last, or null before the first PublishLoggers.
const LoggerSet* CurrentLoggers();

namespace internal {

inline std::atomic<const LoggerSet*> currentLoggers{nullptr};

inline const Logger& chooseLogger(LogTarget target) {
  const LoggerSet& set = *currentLoggers.load(std::memory_order_acquire);
  if (target == TargetConsole) return set.ConsoleLogger;
  if (target == TargetFile) return set.FileLogger;
  return set.CombinedLogger;
}

}  // namespace internal

[[nodiscard]] inline LogEvent LogDebug(LogTarget target) {
  return internal::chooseLogger(target).Debug();
}
[[nodiscard]] inline LogEvent LogInfo(LogTarget target) {
  return internal::chooseLogger(target).Info();
}
[[nodiscard]] inline LogEvent LogWarn(LogTarget target) {
  return internal::chooseLogger(target).Warn();
}
[[nodiscard]] inline LogEvent LogError(LogTarget target) {
  return internal::chooseLogger(target).Error();
}

}  // namespace wirecore::logging
