/*
 * Pins the exact JSON text that Encode produces for scalars, strings, vectors and described
 * structs, and the error it returns for numbers JSON cannot express. Results are compared byte for
 * byte, so the tests also fix member order and the absence of spaces.
 */
#include "wirecore/platform/json/encode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wirecore::platform::json {
namespace {

struct Inner {
  std::string name;
  std::int16_t port;
};
BOOST_DESCRIBE_STRUCT(Inner, (), (name, port))

struct Outer {
  std::string text;
  std::int64_t big;
  std::vector<Inner> items;
  std::map<std::string, std::string> tags;
  std::optional<bool> flag;
};
BOOST_DESCRIBE_STRUCT(Outer, (), (text, big, items, tags, flag))

template <class T>
std::string encoded(const T& value) {
  std::string out;
  // An error_code converts to false on success. EXPECT is needed here because ASSERT returns
  // without a value, which does not compile in a function returning a string.
  EXPECT_FALSE(Encode(out, value));
  return out;
}

TEST(JsonEncode, WritesScalars) {
  EXPECT_EQ(encoded(true), "true");
  EXPECT_EQ(encoded(std::numeric_limits<std::int64_t>::min()),
            "-9223372036854775808");
  EXPECT_EQ(encoded(std::numeric_limits<std::uint64_t>::max()),
            "18446744073709551615");
  EXPECT_EQ(encoded(1.5), "1.5");
  EXPECT_EQ(encoded(std::string("a\"b")), R"("a\"b")");
  EXPECT_EQ(encoded(std::vector<std::string>{}), "[]");
}

TEST(JsonEncode, WritesDescribedStructsInFieldOrder) {
  // The tags are listed z first but come out a first, since std::map iterates in key order.
  Outer value{
      "t", -5, {{"a", 1}, {"b", -2}}, {{"z", "1"}, {"a", "2"}}, std::nullopt};
  EXPECT_EQ(
      encoded(value),
      R"({"text":"t","big":-5,"items":[{"name":"a","port":1},{"name":"b","port":-2}],)"
      R"("tags":{"a":"2","z":"1"},"flag":null})");
}

TEST(JsonEncode, RefusesNonFiniteNumbers) {
  std::string out;
  EXPECT_EQ(Encode(out, std::numeric_limits<double>::quiet_NaN()),
            ErrNonFiniteNumber);
  EXPECT_EQ(
      Encode(out,
             std::vector<double>{1, std::numeric_limits<double>::infinity()}),
      ErrNonFiniteNumber);
}

}  // namespace
}  // namespace wirecore::platform::json
