/*
 * Compares ComputeDigest() with fixed SHA-256 texts, one row per property of the joined input.
 * Rows that split the same bytes differently expect the same digest, since nothing separates the
 * parts. Other rows cover the sign, zero bytes, letter case, white space and both ends of the
 * integer range.
 */
#include "wirecore/messaging/digest/digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace wirecore::messaging {
namespace {

using namespace std::string_view_literals;

TEST(ComputeDigest, DigestsTheJoinedBytes) {
  // Written in base 10 this takes 20 characters, exactly the size of the decimal buffer in
  // ComputeDigest().
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // SHA-256 works on blocks of 64 bytes. The 100 bytes here cross the boundary at 64, the 30 that
  // follow cross the one at 128, and "-42" brings the total to 133.
  const std::string x100(100, 'x');
  const std::string y30(30, 'y');
  struct Case {
    const char* why;  // and the bytes digested
    // The views own nothing, so the two long strings above must outlive the table.
    std::string_view first;
    std::string_view second;
    std::int64_t integer;
    std::string_view want;
  };
  // Where two rows share a digest, the boundary between the parts has moved: "id1" with 23 and
  // "id12" with 3 both give "xid123". The row with zero bytes needs the sv suffix, because a view
  // made from a plain literal would end at the first zero byte.
  const Case cases[] = {
      {"\"0\": empty texts, zero", "", "", 0,
       "5feceb66ffc86f38d952786c6d696c79c2dbc239dd4e91b46729d73a27fb57e9"},
      {"\"1\"", "", "", 1,
       "6b86b273ff34fce19d6b804eff5a3f5747ada4eaa22f1d49c01e52ddb7875b4b"},
      {"\"-1\": the sign is a byte of its own", "", "", -1,
       "1bad6b8cf97131fceab8543e81f7757195fbb1d36b376ee994ad1cf17699c464"},
      {"\"abc7\" as ab + c", "ab", "c", 7,
       "53dd02b72c4e7463b448e5374abedc168dcd200ad7e1221fe92d440c545859c6"},
      {"\"abc7\" as a + bc", "a", "bc", 7,
       "53dd02b72c4e7463b448e5374abedc168dcd200ad7e1221fe92d440c545859c6"},
      {"\"abc7\" as empty + abc", "", "abc", 7,
       "53dd02b72c4e7463b448e5374abedc168dcd200ad7e1221fe92d440c545859c6"},
      {"\"xid123\" as id1 and 23", "x", "id1", 23,
       "33bd774b24104f89643b17d71c316267a656eff50bf7daae21f05c74d7e7e670"},
      {"\"xid123\" as id12 and 3", "x", "id12", 3,
       "33bd774b24104f89643b17d71c316267a656eff50bf7daae21f05c74d7e7e670"},
      {"\"kv-5\" as v- and 5", "k", "v-", 5,
       "ee89822da3dba2ba645eec15e5fbcd10a879394c1c6df1fcbbd85a0067a691dc"},
      {"\"kv-5\" as v and -5", "k", "v", -5,
       "ee89822da3dba2ba645eec15e5fbcd10a879394c1c6df1fcbbd85a0067a691dc"},
      {"\"a\\0b\\00\": zero bytes are digested", "a\0b"sv, "\0"sv, 0,
       "182b27f897ef4c861aad356f838f305ea78f0a98d1a891e5091314a5cc3e8987"},
      {"\"ab0\": the same without the zero bytes differs", "a", "b", 0,
       "498867a250a343479dddb42d5e86fcb243d037162d10d31e266ca5d3525015ee"},
      {"\"AB0\": case is kept", "A", "B", 0,
       "652528305021c6ac0a8ceaece36b520c97503f956a8e01cfd0e0904e29423ab7"},
      {"\" A B\\n42\": spaces and line ends are kept", " A ", "B\n", 42,
       "c6a1a76cab5fa2e93b2ccc70ea9c1eb36e48d6904515e77ea837c2120a860b76"},
      {"\"9223372036854775807\": the largest integer", "", "", kMax,
       "b34a1c30a715f6bf8b7243afa7fab883ce3612b7231716bdcbbdc1982e1aed29"},
      {"\"-9223372036854775808\": the smallest integer, in full", "", "", kMin,
       "85386477f3af47e4a0b308ee3b3a688df16e8b2228105dd7d4dcd42a9807cb78"},
      {"100 x, 30 y, \"-42\": texts across a block boundary", x100, y30, -42,
       "04e1e8b3e953bd2b75faaeb5d107a52118ada37334119b22e27db9071cf4044b"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, as the digests alone would not tell which input went
    // wrong.
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ComputeDigest(c.first, c.second, c.integer), c.want);
  }
}

}  // namespace
}  // namespace wirecore::messaging
