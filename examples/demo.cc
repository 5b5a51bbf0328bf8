// Sets up logging in console mode, writes a few records of each level
// through each log target, through the default logger and through the plain
// line logger, then shows the log file. The styled console lines appear on
// standard error as they are written (in colour when standard output is a
// colour terminal); the log file holds the JSON records.
//
//   wirecore_demo [--no-console] [log-file]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "wirecore/logging/log.h"
#include "wirecore/logging/setup.h"
#include "wirecore/platform/io/file_writer.h"
#include "wirecore/platform/lines/lines.h"
#include "wirecore/platform/log/settings.h"

int main(int argc, char** argv) {
  using namespace wirecore::logging;
  bool consoleMode = true;
  std::string path =
      (std::filesystem::temp_directory_path() / "wirecore-demo.log").string();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-console") == 0) {
      consoleMode = false;
    } else {
      path = argv[i];
    }
  }
  std::filesystem::remove(path);
  auto opened = wirecore::platform::io::FileWriter::Open(path);
  if (opened.error) {
    std::cerr << "cannot open " << path << ": " << opened.error.message()
              << "\n";
    return 1;
  }
  SetupLogging(*opened.writer, consoleMode);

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
  wirecore::platform::log::DefaultLogger()
      .Info()
      .Str("from", "default")
      .Msg("a record of the default logger");
  wirecore::platform::lines::Printf("a line of the plain line logger");
  opened.writer.reset();  // closes the file

  std::cout << "--- " << path << " ---\n" << std::ifstream(path).rdbuf();
  return 0;
}
