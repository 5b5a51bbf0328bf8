// MessageRegistry: the one place where message kinds are tied to their
// identifiers. It maps each MessageTypeId to the empty value of its kind;
// what the rest of the system takes from an entry is the identifier and the
// value's type (Message::Type()), never the value's fields. Thirteen
// entries; the order in which it yields them is not fixed.
//
// Program initialisation builds it: a static initialiser in registry.cc
// calls buildMessageRegistry() before main() runs. That initialiser cannot be
// dropped by the linker while anything can read the registry, because the
// only way to read it, messageRegistry(), is defined in the same object file
// (and InitSharedCodec, its one reader, calls it). From then on the table is
// never changed, replaced or freed, and any thread may read it.
#pragma once

#include <unordered_map>

#include "wirecore/messaging/codec/frame.h"
#include "wirecore/messaging/codec/message.h"

namespace wirecore::messaging {

using MessageRegistry = std::unordered_map<MessageTypeId, Message>;

// Builds the table of the thirteen kinds and publishes it whole in
// messageRegistry(). Program initialisation calls it; a further call does
// nothing.
void buildMessageRegistry();

// The registry; nullptr until buildMessageRegistry() has finished, which is
// before main() begins.
const MessageRegistry* messageRegistry() noexcept;

}  // namespace wirecore::messaging
