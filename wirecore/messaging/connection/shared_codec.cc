#include "wirecore/messaging/connection/shared_codec.h"

#include <atomic>
#include <utility>
#include <vector>

#include "wirecore/messaging/connection/registry.h"

namespace wirecore::messaging {

constinit std::int64_t MaxMessageSize = kDefaultMaxMessageSize;

namespace {

constinit std::atomic<const MessageCodec*> shared{nullptr};

// The codecs that later calls replaced. They are kept, never freed, so that
// a stale reference stays valid (and stays reachable for leak checkers).
// Touched only by InitSharedCodec, which never runs on two threads at once.
std::vector<const MessageCodec*>& replacedCodecs() {
  static auto* const codecs = new std::vector<const MessageCodec*>();
  return *codecs;
}

const MessageCodec& codecWithoutKinds() {
  static const MessageCodec* const codec =
      new MessageCodec({}, {}, 0);  // never freed
  return *codec;
}

}  // namespace

void InitSharedCodec() {
  // Program initialisation has built the registry unless this runs from a
  // static initialiser of another file, before registry.cc's own; then it
  // is built here, once, all the same.
  buildMessageRegistry();
  MessageCodec::TypeTable typesById;
  MessageCodec::IdTable idsByType;
  typesById.reserve(messageRegistry()->size());
  idsByType.reserve(messageRegistry()->size());
  for (const auto& [id, emptyValue] : *messageRegistry()) {
    typesById[id] = emptyValue.Type();
    idsByType[emptyValue.Type()] = id;
  }
  // The tables are filled before the codec is published, so nothing can
  // ever see a shared codec with part of its kinds.
  const auto* codec = new MessageCodec(std::move(typesById),
                                       std::move(idsByType), MaxMessageSize);
  if (const MessageCodec* replaced =
          shared.exchange(codec, std::memory_order_acq_rel)) {
    replacedCodecs().push_back(replaced);
  }
}

bool HasSharedCodec() noexcept {
  return shared.load(std::memory_order_acquire) != nullptr;
}

const MessageCodec& SharedCodec() noexcept {
  const MessageCodec* codec = shared.load(std::memory_order_acquire);
  return codec != nullptr ? *codec : codecWithoutKinds();
}

}  // namespace wirecore::messaging
