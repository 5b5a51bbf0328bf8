#include "wirecore/platform/digits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace wirecore::platform {
namespace {

TEST(AppendDigits, PadsToTheWidthAfterTheSign) {
  struct Case {
    std::int64_t value;
    int width;
    const char* want;
  };
  const Case cases[] = {
      {0, 1, "0"},
      {0, 0, "0"},  // zero still has its one digit
      {7, 2, "07"},
      {2026, 4, "2026"},
      {12345, 4, "12345"},  // wider than the width: nothing cut
      {42, 6, "000042"},
      {-5, 3, "-005"},  // the sign does not count towards the width
      {-2026, 2, "-2026"},
      {std::numeric_limits<std::int64_t>::max(), 1, "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), 1, "-9223372036854775808"},
      {std::numeric_limits<std::int64_t>::min(), 21, "-009223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::string out = "x";
    AppendDigits(out, c.value, c.width);
    EXPECT_EQ(out, std::string("x") + c.want)
        << "appends, keeps what was there";
  }
}

TEST(HexDigits, AreLowerCaseAtTheirValues) {
  ASSERT_EQ(sizeof kHexDigits, 17u);  // sixteen digits and the terminator
  for (int value = 0; value < 16; ++value) {
    SCOPED_TRACE(value);
    EXPECT_EQ(kHexDigits[value], value < 10 ? '0' + value : 'a' + value - 10);
  }
}

}  // namespace
}  // namespace wirecore::platform
