#include <unistd.h>

#include <cstdlib>

#include "wirecore/platform/term/internal/detect.h"

namespace wirecore::platform::term::internal {
namespace {

std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

ColorEnvironment PrepareAndReadEnvironment() {
  ColorEnvironment env;
  env.isTerminal = ::isatty(STDOUT_FILENO) == 1;
  env.term = variable("TERM");
  env.colorTerm = variable("COLORTERM");
  env.colorOff = variable(kColorOffVariable);
  env.colorForce = variable(kColorForceVariable);
  // A terminal that names no type is not trusted with escape sequences.
  env.consoleProfile = ColorProfile::kNoColor;
  return env;
}

void SetEnvironmentForTesting(const char* name, const char* value) {
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
}

}  // namespace wirecore::platform::term::internal
