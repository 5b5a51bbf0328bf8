#include "wirecore/logging/setup.h"

#include <memory>
#include <string>
#include <utility>

#include "wirecore/logging/labels.h"
#include "wirecore/logging/log.h"
#include "wirecore/platform/lines/lines.h"
#include "wirecore/platform/log/console_writer.h"
#include "wirecore/platform/log/settings.h"
#include "wirecore/platform/log/writer.h"

namespace wirecore::logging {

namespace plog = platform::log;

platform::log::FixedZone LogZone() {
  return {std::string(kLogZoneName), kLogZoneOffsetSeconds};
}

std::error_code SetupLogging(platform::io::Writer& logFileWriter,
                             bool consoleMode) {
  return internal::SetupLoggingWithClock(logFileWriter, consoleMode,
                                         &std::chrono::system_clock::now);
}

namespace internal {

std::error_code SetupLoggingWithClock(platform::io::Writer& logFileWriter,
                                      bool consoleMode,
                                      NowInLogZone::Clock clock) {
  plog::SetTimestampSource(NowInLogZone(LogZone(), clock));
  plog::SetTimeFieldFormat(std::string(LogTimeLayout));

  const std::shared_ptr<plog::LevelWriter> file =
      plog::WrapWriter(logFileWriter);

  // The default logger keeps its level and hooks (so still exactly one
  // timestamp per record) and writes into the log file: in console mode
  // as plain console lines, else as the JSON records themselves.
  std::shared_ptr<plog::LevelWriter> redirect = file;
  if (consoleMode) {
    plog::ConsoleWriterOptions plain;
    plain.timeFormat = std::string(LogTimeLayout);
    redirect =
        std::make_shared<plog::ConsoleWriter>(logFileWriter, std::move(plain));
  }
  plog::SetDefaultLogger(plog::DefaultLogger().WithWriter(redirect));

  // The plain line logger writes its lines into the log file in both modes.
  // A console writer in front of the file would refuse every one of them:
  // a plain line is no JSON record.
  platform::lines::SetFlags(platform::lines::kDate | platform::lines::kTime);
  platform::lines::SetOutput(file);

  // The styled writer's timestamp slot holds StyledTimestamp, so its own
  // time format is never used.
  plog::ConsoleWriterOptions styled;
  styled.formatTimestamp = StyledTimestamp;
  styled.formatLevel = StyledLevel;
  styled.formatMessage = PlainMessage;
  platform::io::Writer& consoleOut =
      consoleMode ? platform::io::StandardError() : logFileWriter;
  const auto styledWriter =
      std::make_shared<plog::ConsoleWriter>(consoleOut, std::move(styled));

  std::shared_ptr<plog::LevelWriter> combined = file;
  if (consoleMode) {
    combined = std::make_shared<plog::FanOutWriter>(
        std::vector<std::shared_ptr<plog::LevelWriter>>{styledWriter, file});
  }

  LoggerSet set;
  set.ConsoleLogger = Logger(styledWriter).WithHook(plog::TimestampHook);
  set.FileLogger = Logger(file).WithHook(plog::TimestampHook);
  set.CombinedLogger = Logger(combined).WithHook(plog::TimestampHook);
  PublishLoggers(std::move(set));
  return {};
}

}  // namespace internal
}  // namespace wirecore::logging
