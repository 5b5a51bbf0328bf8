// One thread's table of PerThread objects (per_thread.h), shared by the OS
// parts that keep a table for each thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wirecore/platform/sync/per_thread.h"

namespace wirecore::platform::sync::internal {

// The function that destroys the objects of `slot`, as reserved with
// NewPerThreadSlot. REQUIRES: `slot` was returned by NewPerThreadSlot.
void (*DestroyerOf(std::size_t slot))(void*);

// The objects of one thread by slot, and the order in which they were kept.
// Used by its own thread only. Constant-initialised and trivially
// destructible, so it can live in plain thread-local storage.
class ThreadObjects {
 public:
  constexpr ThreadObjects() = default;

  // A table that keeps nothing: what a thread whose objects are gone sees.
  static constexpr ThreadObjects Gone() {
    ThreadObjects gone;
    gone.destroying_ = true;
    return gone;
  }

  [[nodiscard]] void* Find(std::size_t slot) const {
    return slot < kMaxPerThreadTypes ? objects_[slot] : nullptr;
  }

  [[nodiscard]] bool Destroying() const { return destroying_; }

  // Keeps `object` in `slot`; false, keeping nothing, once DestroyAll has
  // begun or when the slot is unreserved or taken.
  bool Keep(std::size_t slot, void* object) {
    if (destroying_ || slot >= kMaxPerThreadTypes || objects_[slot] != nullptr)
      return false;
    objects_[slot] = object;
    order_[count_++] = static_cast<std::uint8_t>(slot);
    return true;
  }

  // Empties the table for good, then destroys its objects, the last kept
  // first. While they are destroyed the table already finds nothing and
  // keeps nothing, so their destructors may use PerThread safely.
  void DestroyAll() {
    destroying_ = true;
    void* objects[kMaxPerThreadTypes];
    std::uint8_t slots[kMaxPerThreadTypes];
    const std::size_t count = count_;
    for (std::size_t i = 0; i < count; ++i) {
      slots[i] = order_[i];
      objects[i] = objects_[slots[i]];
      objects_[slots[i]] = nullptr;
    }
    count_ = 0;
    for (std::size_t i = count; i-- > 0;) DestroyerOf(slots[i])(objects[i]);
  }

 private:
  void* objects_[kMaxPerThreadTypes] = {};
  std::uint8_t order_[kMaxPerThreadTypes] = {};  // slots, oldest first
  std::uint8_t count_ = 0;
  bool destroying_ = false;
};

}  // namespace wirecore::platform::sync::internal
