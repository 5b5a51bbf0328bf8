#include "wirecore/platform/json/encode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

// Nests as deep as it is built: in a list of itself, or behind a pointer.
struct Tree {
  std::vector<Tree> children;
  std::map<std::string, Tree> named;
  std::shared_ptr<Tree> next;
};
BOOST_DESCRIBE_STRUCT(Tree, (), (children, named, next))

TEST(JsonEncode, RefusesValuesNestedDeeperThanItsLimit) {
  // Each tree is an object holding a list and a map, empty at the end of
  // the chain: n trees linked in lists or maps nest 2n deep, behind
  // pointers n + 1.
  struct Case {
    const char* why;
    std::size_t levels;  // the longest chain that fits
    void (*link)(Tree& parent);
  };
  const Case cases[] = {
      {"in lists", kMaxEncodeDepth / 2,
       [](Tree& t) { t.children.emplace_back(); }},
      {"in maps", kMaxEncodeDepth / 2, [](Tree& t) { t.named["k"]; }},
      {"behind pointers", kMaxEncodeDepth - 1,
       [](Tree& t) { t.next = std::make_shared<Tree>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (const std::size_t levels : {c.levels, c.levels + 1}) {
      SCOPED_TRACE(levels);
      Tree root;
      Tree* last = &root;
      for (std::size_t i = 1; i < levels; ++i) {
        c.link(*last);
        last = !last->children.empty() ? &last->children[0]
               : !last->named.empty()  ? &last->named["k"]
                                       : last->next.get();
      }
      std::string out;
      EXPECT_EQ(Encode(out, root),
                levels == c.levels ? std::error_code() : ErrTooDeep);
      // Unlinked from the top: the chain's destructor would recurse.
      while (root.next) root.next = std::exchange(root.next->next, nullptr);
    }
  }
  // A cycle ends at the limit too, instead of running out of stack.
  auto loop = std::make_shared<Tree>();
  loop->next = loop;
  std::string out;
  EXPECT_EQ(Encode(out, *loop), ErrTooDeep);
  loop->next.reset();
}

}  // namespace
}  // namespace wirecore::platform::json
