#include <unistd.h>

#include <cstdlib>

#include "wirecore/platform/term/internal/detect.h"

namespace wirecore::platform::term::internal {

StandardOutput PrepareStandardOutput() {
  StandardOutput output;
  output.isTerminal = ::isatty(STDOUT_FILENO) == 1;
  // A terminal that names no type is not trusted with escape sequences.
  output.consoleProfile = ColorProfile::kNoColor;
  return output;
}

void SetEnvironmentForTesting(const char* name, const char* value) {
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
}

}  // namespace wirecore::platform::term::internal
