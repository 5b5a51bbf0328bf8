/*
 * Checks that a category built from an enumeration and a message function reports its name and
 * texts, and that each enumeration has one category object of its own.
 */
#include "wirecore/platform/error_category.h"

#include <gtest/gtest.h>

#include <system_error>

namespace wirecore::platform {
namespace {

// No enumerator is 0, and kBruised shares the value 1 with kLimp, which the comparison across
// categories relies on.
enum class FruitError { kBruised = 1, kSour };
enum class VegetableError { kLimp = 1 };

const char* fruitMessage(FruitError e) {
  switch (e) {
    case FruitError::kBruised:
      return "bruised";
    case FruitError::kSour:
      return "sour";
  }
  // Reached for numbers without an enumerator, such as 0 and 99 below.
  return "unknown fruit error";
}

const char* vegetableMessage(VegetableError) { return "limp"; }

TEST(ErrorCategoryOf, NamesTheCategoryAndEachValue) {
  const std::error_category& fruit = ErrorCategoryOf("fruit", &fruitMessage);
  EXPECT_STREQ(fruit.name(), "fruit");
  EXPECT_EQ(fruit.message(1), "bruised");
  EXPECT_EQ(fruit.message(2), "sour");
  EXPECT_EQ(fruit.message(0), "unknown fruit error");
  EXPECT_EQ(fruit.message(99), "unknown fruit error");
}

TEST(ErrorCategoryOf, MakesOneCategoryPerEnumeration) {
  const std::error_category& fruit = ErrorCategoryOf("fruit", &fruitMessage);
  // Addresses are compared because std::error_category equality is identity.
  EXPECT_EQ(&ErrorCategoryOf("fruit", &fruitMessage), &fruit);
  const std::error_category& vegetable =
      ErrorCategoryOf("vegetable", &vegetableMessage);
  EXPECT_NE(&vegetable, &fruit);
  EXPECT_STREQ(vegetable.name(), "vegetable");
  // The same number in two categories is two different errors.
  EXPECT_NE(std::error_code(1, fruit), std::error_code(1, vegetable));
  EXPECT_EQ(std::error_code(1, fruit), std::error_code(1, fruit));
}

}  // namespace
}  // namespace wirecore::platform
