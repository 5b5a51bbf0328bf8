// A Signal is a one-shot event that any number of threads can wait for.
// Close() may be called once, by its owner; every wait that begins after it
// returns at once. Safe for concurrent use. Destroy it only after every
// waiter has returned.
//
// A wait on a signal and on something else at once (a queue, see queue.h)
// holds a Signal::Watch for as long as it may block: while the watch lives,
// Close() also wakes the watcher's condition variable.
//
// Memory ordering: Close() happens before every wait that it ends and before
// every IsClosed() that returns true, so whatever the closing thread wrote
// before Close() is visible to a thread that has seen the signal closed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace wirecore::platform::sync {

class Signal {
 public:
  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  ~Signal() = default;

  // Marks the signal closed and wakes every waiter and every watcher.
  // REQUIRES: not closed yet.
  void Close();

  // Returns true iff Close() has been called. Never blocks.
  [[nodiscard]] bool IsClosed() const {
    return closed_.load(std::memory_order_acquire);
  }

  // Blocks until Close() has been called.
  void Wait() const;

  // Registers a condition variable that Close() notifies, for a wait on
  // this signal and on a condition of the watcher's own at once:
  //
  //   Signal::Watch watch(signal, mutex_, cv_);   // mutex_ NOT held here
  //   std::unique_lock lock(mutex_);
  //   while (!ready() && !signal.IsClosed()) cv_.wait(lock);
  //
  // Close() sets the signal and then locks `mutex` before it notifies `cv`,
  // so a watcher that tested IsClosed() under `mutex` and then waits on
  // `cv` cannot miss the close. Lock order: the signal's own mutex before
  // `mutex`; hence `mutex` must not be held while a Watch is made or
  // destroyed. A Watch is used by the thread that made it, and the signal
  // must outlive it.
  class Watch {
   public:
    Watch(const Signal& signal, std::mutex& mutex, std::condition_variable& cv);
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch();

   private:
    friend class Signal;
    const Signal& signal_;
    std::mutex& mutex_;
    std::condition_variable& cv_;
    Watch* prev_ = nullptr;  // guarded by signal_.mutex_
    Watch* next_ = nullptr;  // guarded by signal_.mutex_
    bool listed_ = false;    // guarded by signal_.mutex_
  };

 private:
  // Set once, with release order, while mutex_ is held; read without the
  // lock by IsClosed() (acquire) and under it by Wait().
  std::atomic<bool> closed_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable closedCv_;
  mutable Watch* watches_ = nullptr;  // guarded by mutex_; the live watches
};

}  // namespace wirecore::platform::sync
