#include "wirecore/platform/console/console.h"

namespace wirecore::platform::console {

// No console here needs help with escape sequences.
io::IoResult WriteStandard(StandardStream stream, std::string_view line) {
  io::Writer& out = stream == StandardStream::kError ? io::StandardError()
                                                     : io::StandardOutput();
  return out.Write(line);
}

}  // namespace wirecore::platform::console
