// A Queue is a bounded first-in-first-out queue that any number of threads
// put into and one thread at a time takes from. Its capacity is fixed when it
// is made; a put waits while the queue is full, a take while it is empty.
// Nothing ever closes a queue: a wait that must also end when something else
// happens waits on the queue and a Signal at once (PutOrClosed,
// TakeOrClosed).
//
//   Queue<Message> outgoing(64);
//   // senders, any thread:
//   if (!outgoing.PutOrClosed(message, closed)) return ErrEndOfStream;
//   // the one taker:
//   while (std::optional<Message> next = outgoing.TakeOrClosed(closed))
//     write(*next);
//
// When a wait on both finds both ready, it chooses the same way every time,
// the way that loses less:
//  - PutOrClosed takes the signal: once the signal is closed it never queues
//    again, so nothing new piles up behind an ended consumer;
//  - TakeOrClosed takes the item: it returns what is already queued before
//    it reports the signal, so queued items are not dropped.
//
// Items come out in the order in which the queue took them; the items of one
// putting thread therefore come out in the order of its puts. Threads that
// wait for room are served in no particular order, and a put that finds
// room takes it even while others still wait: a waiting putter is woken
// once the queue has drained to half its capacity (so that a steady
// producer and the taker do not wake each other for every item).
//
// Concurrency: safe for concurrent use, with one taker at a time (Take,
// TryTake and TakeOrClosed must not overlap each other). All state is guarded
// by one mutex, so a put happens before the take that returns its item (the
// item's contents written before the put are visible to the taker). The
// waits block on condition variables and never spin; a put or a take only
// notifies when a thread is actually waiting. Destroy the queue only after
// every call has returned.
#pragma once

#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "wirecore/platform/sync/signal.h"

namespace wirecore::platform::sync {

template <class T>
requires std::default_initializable<T> && std::movable<T>
class Queue {
 public:
  // REQUIRES: capacity >= 1.
  explicit Queue(std::size_t capacity)
      : capacity_(capacity),
        wakeLevel_(capacity / 2),
        slots_(new T[capacity]) {}
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  [[nodiscard]] std::size_t Capacity() const { return capacity_; }

  // The number of items waiting; already stale when it returns.
  [[nodiscard]] std::size_t Size() const {
    std::lock_guard lock(mutex_);
    return size_;
  }

  // Waits, with no time limit, until there is room, then queues `item`.
  void Put(T item) {
    std::unique_lock lock(mutex_);
    waitForRoom(lock, nullptr);
    push(lock, std::move(item));
  }

  // Queues `item` (moving from it) and returns true when there is room now;
  // otherwise leaves it alone and returns false.
  [[nodiscard]] bool TryPut(T& item) {
    std::unique_lock lock(mutex_);
    if (size_ == capacity_) return false;
    push(lock, std::move(item));
    return true;
  }

  // Waits until there is room or `closed` is closed. Returns true when the
  // queue took `item`; false when the signal was taken, and then `item` is
  // dropped. A closed signal wins even when there is room.
  [[nodiscard]] bool PutOrClosed(T item, const Signal& closed) {
    std::unique_lock lock(mutex_);
    if (closed.IsClosed()) return false;
    if (size_ == capacity_) {
      lock.unlock();  // a Watch is made without mutex_ held (lock order)
      Signal::Watch watch(closed, mutex_, notFull_);
      lock.lock();
      waitForRoom(lock, &closed);
      if (closed.IsClosed()) {
        // We may have been handed the wake-up meant for a thread waiting for
        // room; pass it on rather than strand that thread.
        const bool passOn = size_ < capacity_ && putWaiters_ > 0;
        lock.unlock();  // before the watch is destroyed (lock order)
        if (passOn) notFull_.notify_one();
        return false;
      }
      push(lock, std::move(item));  // unlocks before the watch is destroyed
      return true;
    }
    push(lock, std::move(item));
    return true;
  }

  // Waits until an item is queued, then removes and returns the oldest.
  T Take() {
    std::unique_lock lock(mutex_);
    waitForItem(lock, nullptr);
    return pop(lock);
  }

  // Removes and returns the oldest item, or nothing when the queue is empty.
  std::optional<T> TryTake() {
    std::unique_lock lock(mutex_);
    if (size_ == 0) return std::nullopt;
    return pop(lock);
  }

  // Waits until an item is queued or `closed` is closed. Returns the oldest
  // item while there is one, even when the signal is closed; returns nothing
  // once the signal is closed and the queue is empty.
  std::optional<T> TakeOrClosed(const Signal& closed) {
    std::unique_lock lock(mutex_);
    if (size_ > 0) return pop(lock);
    if (closed.IsClosed()) return std::nullopt;
    lock.unlock();  // a Watch is made without mutex_ held (lock order)
    Signal::Watch watch(closed, mutex_, notEmpty_);
    lock.lock();
    waitForItem(lock, &closed);
    if (size_ == 0) {
      lock.unlock();  // before the watch is destroyed (lock order)
      return std::nullopt;
    }
    return pop(lock);  // unlocks before the watch is destroyed
  }

 private:
  // Both wait helpers expect `lock` to hold mutex_. With a signal, they also
  // return once it is closed; the caller then holds a Watch on it.
  void waitForRoom(std::unique_lock<std::mutex>& lock, const Signal* closed) {
    if (size_ < capacity_) return;
    ++putWaiters_;
    while (size_ == capacity_ && (closed == nullptr || !closed->IsClosed()))
      notFull_.wait(lock);
    --putWaiters_;
  }

  void waitForItem(std::unique_lock<std::mutex>& lock, const Signal* closed) {
    if (size_ > 0) return;
    takerWaiting_ = true;
    while (size_ == 0 && (closed == nullptr || !closed->IsClosed()))
      notEmpty_.wait(lock);
    takerWaiting_ = false;
  }

  // Both expect `lock` to hold mutex_, and release it before they notify, so
  // the woken thread does not wake only to block on the mutex.
  void push(std::unique_lock<std::mutex>& lock, T&& item) {
    std::size_t tail = head_ + size_;
    if (tail >= capacity_) tail -= capacity_;
    slots_[tail] = std::move(item);
    ++size_;
    const bool wake = takerWaiting_;
    lock.unlock();
    if (wake) notEmpty_.notify_one();
  }

  T pop(std::unique_lock<std::mutex>& lock) {
    T item = std::move(slots_[head_]);
    slots_[head_] = T();  // drop what a moved-from item may still hold
    if (++head_ == capacity_) head_ = 0;
    --size_;
    // Putters waiting for room are woken only once the queue has drained to
    // half its capacity: a woken putter that goes on putting then refills
    // half the queue before it waits again, instead of waking (and making
    // the taker wake it) for every single slot. Each pop from there down
    // wakes one more waiting putter, so none is left waiting on a queue that
    // the taker empties.
    const bool wake = putWaiters_ > 0 && size_ <= wakeLevel_;
    lock.unlock();
    if (wake) notFull_.notify_one();
    return item;
  }

  const std::size_t capacity_;
  const std::size_t wakeLevel_;       // see pop()
  const std::unique_ptr<T[]> slots_;  // a ring; its items guarded by mutex_
  mutable std::mutex mutex_;
  std::condition_variable notFull_;   // putters wait here for room
  std::condition_variable notEmpty_;  // the taker waits here for an item
  std::size_t head_ = 0;        // guarded by mutex_; the oldest item's slot
  std::size_t size_ = 0;        // guarded by mutex_
  std::size_t putWaiters_ = 0;  // guarded by mutex_
  bool takerWaiting_ = false;   // guarded by mutex_
};

}  // namespace wirecore::platform::sync
