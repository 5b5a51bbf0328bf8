#include <gtest/gtest.h>

#include <string>

#include "wirecore/platform/console/console.h"

namespace wirecore::platform::console {
namespace {

// Redirected to a file, standard error gets the escape sequences as they
// are: whatever reads the file decides what to make of them.
TEST(ConsoleWrapper, PassesARedirectedLineThroughUnchanged) {
  const std::string line =
      "\x1b[38;5;39m2026-01-01 00:00:00\x1b[0m \x1b[31mERR\x1b[0m lost\n";
  ::testing::internal::CaptureStderr();
  const io::IoResult result = WriteStandard(StandardStream::kError, line);
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result.count, line.size());
  EXPECT_FALSE(result.error);
  EXPECT_EQ(written, line);
}

}  // namespace
}  // namespace wirecore::platform::console
