/*
 * Pins down the table behind messageRegistry(): which identifier leads to which record type, and
 * that the values stored there are empty. Types are compared by the address of their RecordType,
 * so two kinds with the same layout still count as different. No test builds the table before
 * reading it, because it has to exist by the time main() runs.
 */
#include "wirecore/messaging/connection/registry.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "wirecore/messaging/connection/kinds.h"

namespace wirecore::messaging {
namespace {

using platform::json::RecordType;

TEST(MessageRegistry, IsBuiltBeforeMainWithTheThirteenKinds) {
  const MessageRegistry* registry = messageRegistry();
  ASSERT_NE(registry, nullptr) << "program initialisation builds it";
  // Identifier -> kind, as docs/protocol.md gives them.
  const std::map<MessageTypeId, const RecordType*> want = {
      {0x61, &RecordType::Of<MessageKind1>()},
      {0x31, &RecordType::Of<MessageKind2>()},
      {0x72, &RecordType::Of<MessageKind3>()},
      {0x62, &RecordType::Of<MessageKind4>()},
      {0x68, &RecordType::Of<MessageKind5>()},
      {0x34, &RecordType::Of<MessageKind6>()},
      {0x63, &RecordType::Of<MessageKind7>()},
      {0x32, &RecordType::Of<MessageKind8>()},
      {0x73, &RecordType::Of<MessageKind9>()},
      {0x64, &RecordType::Of<MessageKind10>()},
      {0x33, &RecordType::Of<MessageKind11>()},
      {0x78, &RecordType::Of<MessageKind12>()},
      {0x65, &RecordType::Of<MessageKind13>()},
  };
  // A std::map drops a repeated key without notice, so this catches an identifier entered twice in
  // the list above.
  ASSERT_EQ(want.size(), 13u);
  std::map<MessageTypeId, const RecordType*> visited;
  std::set<const RecordType*> types;
  for (const auto& [id, emptyValue] : *registry) {
    // The result of emplace reveals a repeated identifier, which comparing the finished maps would
    // miss.
    EXPECT_TRUE(visited.emplace(id, emptyValue.Type()).second)
        << "identifier " << int{id} << " twice";
    types.insert(emptyValue.Type());
  }
  EXPECT_EQ(visited, want);
  // InitSharedCodec() also fills a table keyed by type; two identifiers with one type would leave
  // a single entry there.
  EXPECT_EQ(types.size(), 13u) << "thirteen distinct types";
}

TEST(MessageRegistry, KeepsLookalikeKindsApart) {
  const MessageRegistry& registry = *messageRegistry();
  EXPECT_NE(registry.at(0x72).Type(), registry.at(0x78).Type())
      << "the two kinds without fields";
  const std::set<const RecordType*> twoTexts = {
      registry.at(0x31).Type(), registry.at(0x34).Type(),
      registry.at(0x32).Type(), registry.at(0x33).Type()};
  EXPECT_EQ(twoTexts.size(), 4u) << "the four kinds of two texts";
  EXPECT_NE(registry.at(0x64).Type(), &RecordType::Of<std::string>())
      << "the bare text is no plain text";
  EXPECT_EQ(registry.at(0x64).Type(), &RecordType::Of<MessageKind10>());
}

TEST(MessageRegistry, HoldsEmptyValues) {
  const MessageRegistry& registry = *messageRegistry();
  EXPECT_EQ(*registry.at(0x73).As<MessageKind9>(), MessageKind9{});
  EXPECT_EQ(*registry.at(0x64).As<MessageKind10>(), "");
  EXPECT_EQ(*registry.at(0x63).As<MessageKind7>(), MessageKind7{});
  buildMessageRegistry();  // a further call changes nothing
  // The reference was taken before the further call, so equal addresses show that the table was
  // not replaced.
  EXPECT_EQ(&registry, messageRegistry());
}

}  // namespace
}  // namespace wirecore::messaging
