// Writes a few records of each level through each log target into a log
// file, then shows the file.
//
//   wirecore_demo [log-file]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "wirecore/logging/log.h"
#include "wirecore/platform/io/file_writer.h"
#include "wirecore/platform/log/settings.h"

namespace {

namespace plog = wirecore::platform::log;
using namespace wirecore::logging;

// Until the program's own set-up is in place: every logger writes JSON
// records into the log file, stamped in a zone eight hours east of UTC.
void publishFileLoggers(wirecore::platform::io::Writer& logFile) {
  const plog::FixedZone zone{"+08", 28800};
  plog::SetTimestampSource(
      [zone] { return plog::In(zone, std::chrono::system_clock::now()); });
  plog::SetTimeFieldFormat("%Y-%m-%d %H:%M:%S");
  const Logger logger =
      Logger(plog::WrapWriter(logFile)).WithHook(plog::TimestampHook);
  PublishLoggers({logger, logger, logger});
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path =
      argc > 1 ? argv[1]
               : (std::filesystem::temp_directory_path() / "wirecore-demo.log")
                     .string();
  std::filesystem::remove(path);
  auto opened = wirecore::platform::io::FileWriter::Open(path);
  if (opened.error) {
    std::cerr << "cannot open " << path << ": " << opened.error.message()
              << "\n";
    return 1;
  }
  publishFileLoggers(*opened.writer);

  const std::pair<LogTarget, const char*> targets[] = {
      {TargetConsole, "console"}, {TargetFile, "file"}, {TargetBoth, "both"}};
  for (const auto& [target, name] : targets) {
    LogDebug(target).Str("target", name).Msgf("debug record {}", 1);
    LogInfo(target).Str("target", name).Int("port", 8080).Msg("listening");
    LogWarn(target).Str("target", name).Msgf("retrying in {} ms", 250);
    LogError(target)
        .Str("target", name)
        .Err(std::make_error_code(std::errc::connection_refused))
        .Msg("peer unreachable");
  }
  opened.writer.reset();  // closes the file

  std::cout << "--- " << path << " ---\n" << std::ifstream(path).rdbuf();
  return 0;
}
