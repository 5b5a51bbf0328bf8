// Logging set-up: one call at start-up that points every logger of the
// process at the log file, and in console mode at standard error as well.
//
//   auto [file, error] = platform::io::FileWriter::Open("app.log");
//   logging::SetupLogging(*file, /*consoleMode=*/true);
//   logging::LogInfo(logging::TargetBoth).Msg("started");
//
// Where records go once set-up has run:
//
//   source                 console mode on               console mode off
//   ConsoleLogger          styled line, standard error   styled line, log file
//   FileLogger             JSON record, log file         JSON record, log file
//   CombinedLogger         styled line, standard error,  JSON record, log file
//                          then JSON record, log file
//   the default logger     plain console line, log file  JSON record, log file
//   the plain line logger  plain line, log file          plain line, log file
//
// Every record of the three loggers and of the default logger carries its
// timestamp in LogZone, written in LogTimeLayout.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "wirecore/platform/io/io.h"
#include "wirecore/platform/log/time.h"

namespace wirecore::logging {

// The layout of every time field the logging facility writes: 19
// characters, "2026-12-31 23:59:59", no fraction and no zone.
inline constexpr std::string_view LogTimeLayout = "%Y-%m-%d %H:%M:%S";

// The zone of every log timestamp: 8 hours east of UTC, no daylight saving.
inline constexpr std::string_view kLogZoneName = "+08";
inline constexpr std::int32_t kLogZoneOffsetSeconds = 28800;

// A new LogZone.
platform::log::FixedZone LogZone();

// The timestamp source that set-up installs: the current time of `clock`
// (the system clock unless a test gives another), shown in its LogZone.
class NowInLogZone {
 public:
  using Clock = std::chrono::system_clock::time_point (*)();

  explicit NowInLogZone(platform::log::FixedZone zone,
                        Clock clock = &std::chrono::system_clock::now)
      : zone_(std::move(zone)), clock_(clock) {}

  platform::log::ZonedTime operator()() const {
    return platform::log::In(zone_, clock_());
  }

 private:
  platform::log::FixedZone zone_;
  Clock clock_;
};

// Sets up all logging of the process (see the table above) and publishes a
// new LoggerSet for the level helpers. Returns the empty error value.
// `logFileWriter` stays the caller's: it must take one whole record per
// write call from several threads at once, and stay valid while anything
// may log into it. A repeated call builds everything again and replaces it.
// REQUIRES: no other thread logs while it runs.
std::error_code SetupLogging(platform::io::Writer& logFileWriter,
                             bool consoleMode);

namespace internal {

// SetupLogging with the clock of its timestamp source given, so that tests
// can fix the time of every record.
std::error_code SetupLoggingWithClock(platform::io::Writer& logFileWriter,
                                      bool consoleMode,
                                      NowInLogZone::Clock clock);

}  // namespace internal
}  // namespace wirecore::logging
