#include "wirecore/platform/sync/signal.h"

namespace wirecore::platform::sync {

void Signal::Close() {
  std::lock_guard lock(mutex_);
  closed_.store(true, std::memory_order_release);
  closedCv_.notify_all();
  // Each watcher tests IsClosed() under its own mutex before it waits, so
  // taking that mutex here orders this close either before its test (it sees
  // the signal closed) or after it has begun to wait (the notify wakes it).
  // A watch cannot leave the list while mutex_ is held, so it stays alive.
  for (Watch* watch = watches_; watch != nullptr; watch = watch->next_) {
    std::lock_guard watcherLock(watch->mutex_);
    watch->cv_.notify_all();
  }
}

void Signal::Wait() const {
  if (IsClosed()) return;
  std::unique_lock lock(mutex_);
  closedCv_.wait(lock,
                 [this] { return closed_.load(std::memory_order_relaxed); });
}

Signal::Watch::Watch(const Signal& signal, std::mutex& mutex,
                     std::condition_variable& cv)
    : signal_(signal), mutex_(mutex), cv_(cv) {
  std::lock_guard lock(signal_.mutex_);
  // A closed signal wakes nobody again; the watcher sees IsClosed() instead.
  if (signal_.closed_.load(std::memory_order_relaxed)) return;
  next_ = signal_.watches_;
  if (next_ != nullptr) next_->prev_ = this;
  signal_.watches_ = this;
  listed_ = true;
}

Signal::Watch::~Watch() {
  std::lock_guard lock(signal_.mutex_);
  if (!listed_) return;
  if (prev_ != nullptr) {
    prev_->next_ = next_;
  } else {
    signal_.watches_ = next_;
  }
  if (next_ != nullptr) next_->prev_ = prev_;
}

}  // namespace wirecore::platform::sync
