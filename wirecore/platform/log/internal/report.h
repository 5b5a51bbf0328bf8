// How the facility reports a failed record write.
#pragma once

#include <system_error>

namespace wirecore::platform::log::internal {

// Hands `error` to the installed write-error handler, or, with none, writes
// one line about it to standard error.
void ReportWriteError(const std::error_code& error);

}  // namespace wirecore::platform::log::internal
