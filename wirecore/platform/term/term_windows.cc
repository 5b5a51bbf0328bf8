#include <windows.h>

#include <cstdlib>

#include "wirecore/platform/term/internal/detect.h"

namespace wirecore::platform::term::internal {

StandardOutput PrepareStandardOutput() {
  StandardOutput output;
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out == nullptr || out == INVALID_HANDLE_VALUE ||
      !::GetConsoleMode(out, &mode)) {
    return output;  // a file, a pipe, or no standard output at all
  }
  output.isTerminal = true;
  // Escape sequences show as colours only once the console processes them;
  // a console too old for that keeps the 16 colours of its own text
  // attributes. A failure to turn the processing on is no error.
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
    ::SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT |
                              ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  DWORD now = 0;
  const bool processes = ::GetConsoleMode(out, &now) &&
                         (now & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  output.consoleProfile =
      processes ? ColorProfile::kTrueColor : ColorProfile::kAnsi16;
  return output;
}

void SetEnvironmentForTesting(const char* name, const char* value) {
  // An empty value removes the variable here, which is what null asks for.
  ::_putenv_s(name, value == nullptr ? "" : value);
}

}  // namespace wirecore::platform::term::internal
