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
// putting thread therefore come out in the order of its puts. A put that
// waits for room returns as soon as a place is free: a take that frees a
// place while putters wait wakes one of them, unless every waiting putter
// already has a wake-up on its way. Threads that wait for room are served
// in no particular order, and a put that finds room takes it even while
// others still wait (a woken putter then waits on for the next place).
//
// Concurrency: safe for concurrent use, with one taker at a time (Take,
// TryTake and TakeOrClosed must not overlap each other). All state is guarded
// by one mutex, so a put happens before the take that returns its item (the
// item's contents written before the put are visible to the taker). The
// waits block on condition variables; only a put that finds the queue full
// first yields the processor a few times (at most kLooksBeforeSleeping),
// looking for room without the lock, before it blocks. A put or a take only
// notifies when a thread is actually waiting. Destroy the queue only after
// every call has returned.
#pragma once

#include <atomic>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "wirecore/platform/sync/signal.h"

namespace wirecore::platform::sync {

template <class T>
requires std::default_initializable<T> && std::movable<T>
class Queue {
 public:
  // REQUIRES: capacity >= 1.
  explicit Queue(std::size_t capacity)
      : capacity_(capacity), slots_(new T[capacity]) {}
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  [[nodiscard]] std::size_t Capacity() const { return capacity_; }

  // The number of items waiting; already stale when it returns.
  [[nodiscard]] std::size_t Size() const {
    std::lock_guard lock(mutex_);
    return size_;
  }

  // The number of puts waiting for room (Put and PutOrClosed); already
  // stale when it returns. For tests that must know a put is waiting.
  [[nodiscard]] std::size_t WaitingPutters() const {
    std::lock_guard lock(mutex_);
    return putWaiters_;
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
        const bool passOn = size_ < capacity_ && putWaiters_ > wakesPending_;
        if (passOn) ++wakesPending_;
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
    // A taker at work frees a place within microseconds: a putter that
    // looks again a few times before it sleeps takes that place itself and
    // spares the taker the system call of a wake-up (a steady producer
    // faster than the taker would otherwise cost the taker one for every
    // few items). The look needs no lock; the lock then decides.
    lock.unlock();
    for (int look = 0;
         look < kLooksBeforeSleeping && full_.load(std::memory_order_relaxed);
         ++look) {
      std::this_thread::yield();
    }
    lock.lock();
    if (size_ < capacity_) return;
    ++putWaiters_;
    while (size_ == capacity_ && (closed == nullptr || !closed->IsClosed())) {
      notFull_.wait(lock);
      // However it was woken, this putter has taken up one wake-up.
      if (wakesPending_ > 0) --wakesPending_;
    }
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
    if (++size_ == capacity_) full_.store(true, std::memory_order_relaxed);
    const bool wake = takerWaiting_;
    lock.unlock();
    if (wake) notEmpty_.notify_one();
  }

  T pop(std::unique_lock<std::mutex>& lock) {
    T item = std::move(slots_[head_]);
    slots_[head_] = T();  // drop what a moved-from item may still hold
    if (++head_ == capacity_) head_ = 0;
    if (size_-- == capacity_) full_.store(false, std::memory_order_relaxed);
    // The place just freed goes to a waiting putter at once: holding the
    // wake-up back (to batch a steady producer's puts) would keep a sender
    // waiting while the queue has room, and two peers that answer each
    // other from their handlers can need that one place to make progress.
    // A wake-up is sent only while more putters wait than wake-ups are on
    // their way: a taker that runs ahead of a woken putter does not wake it
    // again (a system call each time), and the woken putter, once it runs,
    // finds every place freed meanwhile (a steady producer fills them all
    // before it waits again).
    const bool wake = putWaiters_ > wakesPending_;
    if (wake) ++wakesPending_;
    lock.unlock();
    if (wake) notFull_.notify_one();
    return item;
  }

  const std::size_t capacity_;
  const std::unique_ptr<T[]> slots_;  // a ring; its items guarded by mutex_
  mutable std::mutex mutex_;
  std::condition_variable notFull_;   // putters wait here for room
  std::condition_variable notEmpty_;  // the taker waits here for an item
  std::size_t head_ = 0;        // guarded by mutex_; the oldest item's slot
  std::size_t size_ = 0;        // guarded by mutex_
  std::size_t putWaiters_ = 0;  // guarded by mutex_
  // Guarded by mutex_: wake-ups sent to putters that have not run since.
  std::size_t wakesPending_ = 0;
  bool takerWaiting_ = false;   // guarded by mutex_
  // Whether size_ == capacity_: written under mutex_, read without it by
  // a putter that looks for room before it sleeps (a hint only).
  std::atomic<bool> full_{false};
  static constexpr int kLooksBeforeSleeping = 32;
};

}  // namespace wirecore::platform::sync
