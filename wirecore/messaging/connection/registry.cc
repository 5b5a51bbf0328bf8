#include "wirecore/messaging/connection/registry.h"

#include <atomic>
#include <memory>

#include "wirecore/messaging/connection/kinds.h"

namespace wirecore::messaging {
namespace {

// Set once, by buildMessageRegistry; constant-initialised to null, so it is
// null (not garbage) for anything that looks before the build.
constinit std::atomic<const MessageRegistry*> registry{nullptr};

template <class Kind>
void enter(MessageRegistry& table, MessageTypeId id) {
  table.emplace(id, Message(std::make_shared<Kind>()));
}

// Program initialisation of the messaging library.
struct BuildAtInitialisation {
  BuildAtInitialisation() { buildMessageRegistry(); }
} buildAtInitialisation;

}  // namespace

void buildMessageRegistry() {
  if (registry.load(std::memory_order_acquire) != nullptr) return;
  auto* table = new MessageRegistry();  // never freed
  table->reserve(13);
  // The identifiers of MessageKind1, 4, 7 and 13 are this library's choice
  // (docs/protocol.md); the other nine are fixed by the protocol.
  enter<MessageKind1>(*table, 0x61);   // 'a'
  enter<MessageKind2>(*table, 0x31);   // '1'
  enter<MessageKind3>(*table, 0x72);   // 'r'
  enter<MessageKind4>(*table, 0x62);   // 'b'
  enter<MessageKind5>(*table, 0x68);   // 'h'
  enter<MessageKind6>(*table, 0x34);   // '4'
  enter<MessageKind7>(*table, 0x63);   // 'c'
  enter<MessageKind8>(*table, 0x32);   // '2'
  enter<MessageKind9>(*table, 0x73);   // 's'
  enter<MessageKind10>(*table, 0x64);  // 'd'
  enter<MessageKind11>(*table, 0x33);  // '3'
  enter<MessageKind12>(*table, 0x78);  // 'x'
  enter<MessageKind13>(*table, 0x65);  // 'e'
  registry.store(table, std::memory_order_release);
}

const MessageRegistry* messageRegistry() noexcept {
  return registry.load(std::memory_order_acquire);
}

}  // namespace wirecore::messaging
