// The colour detection behind StandardOutputProfile, split from the OS so
// that its rules can be tested with any inputs, and the hooks tests use to
// fix what the process would otherwise detect.
#pragma once

#include <optional>
#include <string_view>

#include "wirecore/platform/term/style.h"

namespace wirecore::platform::term::internal {

// What the detection reads, gathered by the OS-specific part.
struct ColorEnvironment {
  bool isTerminal = false;
  std::string_view term;        // TERM
  std::string_view colorTerm;   // COLORTERM
  std::string_view colorOff;    // NO_COLOR
  std::string_view colorForce;  // CLICOLOR_FORCE
  // The depth of a terminal whose TERM says nothing (unset or empty).
  ColorProfile consoleProfile = ColorProfile::kNoColor;
};

// The rules of StandardOutputProfile applied to `env`.
ColorProfile DetectColorProfile(const ColorEnvironment& env);

// Makes StandardOutputProfile return `profile` from now on, or, with
// nothing, what the process detects. For tests and benchmarks.
void SetProfileForTesting(std::optional<ColorProfile> profile);

// Sets the environment variable `name` to `value`, or removes it when
// `value` is null. For tests.
void SetEnvironmentForTesting(const char* name, const char* value);

// What the OS says of standard output: whether it is a terminal, and the
// depth of a terminal whose TERM says nothing (ColorEnvironment).
struct StandardOutput {
  bool isTerminal = false;
  ColorProfile consoleProfile = ColorProfile::kNoColor;
};

// The OS-specific part (term_posix.cc, term_windows.cc): prepares standard
// output for escape sequences where the OS needs that, then tells what it is.
StandardOutput PrepareStandardOutput();

}  // namespace wirecore::platform::term::internal
