/*
 * Checks that a RecordType descriptor identifies its type by address and can create, encode and
 * decode records held only as void pointers. The tests cast a record back to its real type just to
 * inspect it, which is valid because the same descriptor created it.
 */
#include "wirecore/platform/json/record_type.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace wirecore::platform::json {
namespace {

struct Alpha {
  std::string text;
  std::int64_t number = 0;
};
BOOST_DESCRIBE_STRUCT(Alpha, (), (text, number))

// The same shape as Alpha, and still another type.
struct Beta {
  std::string text;
  std::int64_t number = 0;
};
BOOST_DESCRIBE_STRUCT(Beta, (), (text, number))

struct None {};
BOOST_DESCRIBE_STRUCT(None, (), ())

struct Word : std::string {};

TEST(RecordType, GivesEachTypeOneIdentityOfItsOwn) {
  EXPECT_EQ(&RecordType::Of<Alpha>(), &RecordType::Of<Alpha>());
  // Alpha and Beta have equal fields, Word derives from std::string, and the last entry is a
  // pointer to Alpha; none of these relations may merge two identities.
  const RecordType* types[] = {
      &RecordType::Of<Alpha>(), &RecordType::Of<Beta>(),
      &RecordType::Of<None>(),  &RecordType::Of<std::string>(),
      &RecordType::Of<Word>(),  &RecordType::Of<std::shared_ptr<Alpha>>(),
  };
  for (std::size_t i = 0; i < std::size(types); ++i) {
    // Starting at i + 1 compares each pair once and never a descriptor with itself.
    for (std::size_t j = i + 1; j < std::size(types); ++j) {
      EXPECT_NE(types[i], types[j])
          << types[i]->Name() << " vs " << types[j]->Name();
    }
  }
  // The compilers spell an anonymous namespace differently; the rest is fixed.
  EXPECT_TRUE(
      RecordType::Of<Alpha>().Name().starts_with("wirecore::platform::json::"));
  EXPECT_TRUE(RecordType::Of<Alpha>().Name().ends_with("::Alpha"))
      << RecordType::Of<Alpha>().Name();
}

TEST(RecordType, CreatesEncodesAndDecodesUntypedRecords) {
  const RecordType& type = RecordType::Of<Alpha>();
  std::shared_ptr<void> record = type.CreateEmpty();
  ASSERT_NE(record, nullptr);
  // The prefix shows that Encode appends to the buffer instead of replacing its content.
  std::string out = "prefix:";
  ASSERT_FALSE(type.Encode(record.get(), out));
  EXPECT_EQ(out, R"(prefix:{"text":"","number":0})");

  EXPECT_FALSE(type.Decode(R"({"number":12,"text":"t"})", record.get()));
  const auto* alpha = static_cast<const Alpha*>(record.get());
  EXPECT_EQ(alpha->text, "t");
  EXPECT_EQ(alpha->number, 12);
  // A quoted number is refused through the untyped call with the same error as through the typed
  // one.
  EXPECT_EQ(type.Decode(R"({"number":"12"})", record.get()), ErrWrongType);

  out.clear();
  std::shared_ptr<void> none = RecordType::Of<None>().CreateEmpty();
  ASSERT_FALSE(RecordType::Of<None>().Encode(none.get(), out));
  EXPECT_EQ(out, "{}");

  std::shared_ptr<void> word = RecordType::Of<Word>().CreateEmpty();
  // A record type need not be an object: Word is read from a bare JSON string.
  ASSERT_FALSE(RecordType::Of<Word>().Decode(R"("w")", word.get()));
  out.clear();
  ASSERT_FALSE(RecordType::Of<Word>().Encode(word.get(), out));
  EXPECT_EQ(out, R"("w")");
}

TEST(RecordType, DecodesNewRecordsInOnePassWithinABudget) {
  const RecordType& type = RecordType::Of<Alpha>();
  std::shared_ptr<void> record = type.CreateEmpty();
  const auto* alpha = static_cast<const Alpha*>(record.get());
  // The closing brace is missing, so both fields are filled before the parser finds the fault.
  EXPECT_TRUE(type.DecodeNew(R"({"text":"filled","number":1)", record.get()));
  EXPECT_EQ(alpha->text, "") << "made empty again: the text is not JSON";
  EXPECT_EQ(alpha->number, 0);

  const std::string longText(100, 'x');
  const std::string json = R"({"number":3,"text":")" + longText + R"("})";
  // "number" comes before the 100-byte text that exceeds the budget of 50, so 3 stays and the text
  // remains empty.
  EXPECT_EQ(type.DecodeNew(json, record.get(), 50), ErrRecordTooLarge);
  EXPECT_EQ(alpha->number, 3);
  EXPECT_EQ(alpha->text, "");
  // DecodeNew requires a record as CreateEmpty made it, and the earlier one now holds a number.
  std::shared_ptr<void> fresh = type.CreateEmpty();
  EXPECT_FALSE(type.DecodeNew(json, fresh.get(), 200));
  EXPECT_EQ(static_cast<const Alpha*>(fresh.get())->text, longText);

  std::shared_ptr<void> other = type.CreateEmpty();
  EXPECT_EQ(type.Decode(json, other.get(), 50), ErrRecordTooLarge);
  // Decode has no such requirement, so the record left over from the refused call can be filled
  // again, this time without a budget.
  EXPECT_FALSE(type.Decode(json, other.get()));
  EXPECT_EQ(static_cast<const Alpha*>(other.get())->text, longText);
}

}  // namespace
}  // namespace wirecore::platform::json
