#include <windows.h>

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
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out != nullptr && out != INVALID_HANDLE_VALUE &&
      ::GetConsoleMode(out, &mode)) {
    env.isTerminal = true;
    // Escape sequences are shown as colours only once the console processes
    // them; a console too old for that keeps the 16 colours its own text
    // attributes offer.
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
      ::SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT |
                                ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    DWORD now = 0;
    const bool processes = ::GetConsoleMode(out, &now) &&
                           (now & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    env.consoleProfile =
        processes ? ColorProfile::kTrueColor : ColorProfile::kAnsi16;
  }
  env.term = variable("TERM");
  env.colorTerm = variable("COLORTERM");
  env.colorOff = variable(kColorOffVariable);
  env.colorForce = variable(kColorForceVariable);
  return env;
}

void SetEnvironmentForTesting(const char* name, const char* value) {
  // An empty value removes the variable here, which is what null asks for.
  ::_putenv_s(name, value == nullptr ? "" : value);
}

}  // namespace wirecore::platform::term::internal
