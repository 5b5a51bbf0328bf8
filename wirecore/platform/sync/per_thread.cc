#include "wirecore/platform/sync/per_thread.h"

#include <atomic>

#include "wirecore/platform/sync/internal/thread_objects.h"

namespace wirecore::platform::sync::internal {
namespace {

std::atomic<std::size_t> slotsTaken{0};

// Written once per slot, before the slot number is handed out; a thread
// reads it only for a slot whose number it got from NewPerThreadSlot (by way
// of the function-local static in PerThread::Get, whose initialisation
// orders the two).
void (*destroyers[kMaxPerThreadTypes])(void*) = {};

}  // namespace

std::size_t NewPerThreadSlot(void (*destroy)(void*)) {
  const std::size_t slot = slotsTaken.fetch_add(1, std::memory_order_relaxed);
  if (slot >= kMaxPerThreadTypes) return kMaxPerThreadTypes;
  destroyers[slot] = destroy;
  return slot;
}

void (*DestroyerOf(std::size_t slot))(void*) { return destroyers[slot]; }

}  // namespace wirecore::platform::sync::internal
