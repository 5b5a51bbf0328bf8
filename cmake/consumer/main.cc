/*
 * Logs one record through the file logger into memory and exits with 0 only if the bytes equal the
 * expected JSON line, newline included.
 */
#include <cstdio>

#include "wirecore/logging/log.h"
#include "wirecore/platform/io/memory_writer.h"
#include "wirecore/platform/log/settings.h"

int main() {
  namespace log = wirecore::platform::log;
  wirecore::platform::io::MemoryWriter out;
  wirecore::logging::PublishLoggers(
      {wirecore::logging::Logger(log::WrapWriter(out)), {}, {}});
  wirecore::logging::LogInfo(wirecore::logging::TargetFile).Msgf("{}", 1);
  return out.Contents() == "{\"level\":\"info\",\"message\":\"1\"}\n" ? 0 : 1;
}
