// Scratch storage that each thread keeps for repeated use, so that work
// which fills a buffer allocates nothing once the buffer has grown to the
// size of that work.
//
//   ScratchLease<std::string> frame;  // the thread's buffer, or its own
//   frame->clear();
//   ...build the bytes in *frame and write them...
//
// and the limit on what such storage keeps between uses.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "wirecore/platform/sync/per_thread.h"

namespace wirecore::platform::sync {

// A buffer kept for reuse that has grown beyond this (one large record,
// line or frame) gives its storage back after the use, so that one large
// use does not hold its memory for the rest of the thread's life.
inline constexpr std::size_t kMaxKeptBuffer = 64 * 1024;

// Gives back the storage of `buffer` when it has grown beyond
// kMaxKeptBuffer; it is left empty then. (Assigning an empty string would
// keep the storage: libstdc++ copies a short string into it.)
inline void TrimKept(std::string& buffer) {
  if (buffer.capacity() > kMaxKeptBuffer) std::string().swap(buffer);
}

// Lends the calling thread's own T for the life of the lease. A lease taken
// while the thread's T is lent already (a nested use on the same thread,
// such as an output that writes through the same code again), or once the
// thread's objects are gone (code that runs at thread or process exit, see
// per_thread.h), gets a T of its own instead, made for the lease and
// destroyed with it: every lease works, only that one allocates.
//
// When the thread's T comes back it is trimmed: T::Trim() when T has one,
// else TrimKept(T&). Its contents are otherwise left as they were; a user
// clears what it needs. A lease belongs to the thread that took it.
template <class T>
class ScratchLease {
 public:
  ScratchLease() {
    Kept* kept = PerThread<Kept>::Get();
    if (kept != nullptr && !kept->lent) [[likely]] {
      kept->lent = true;
      kept_ = kept;
      value_ = &kept->value;
    } else {
      value_ = &own_.emplace();
    }
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  ~ScratchLease() {
    if (kept_ == nullptr) return;
    if constexpr (requires(T & t) { t.Trim(); }) {
      kept_->value.Trim();
    } else {
      TrimKept(kept_->value);
    }
    kept_->lent = false;
  }

  T& operator*() const { return *value_; }
  T* operator->() const { return value_; }

 private:
  struct Kept {
    T value;
    bool lent = false;
  };

  Kept* kept_ = nullptr;  // the thread's, when this lease has it
  T* value_ = nullptr;
  std::optional<T> own_;  // made only when the thread's T cannot be had
};

}  // namespace wirecore::platform::sync
