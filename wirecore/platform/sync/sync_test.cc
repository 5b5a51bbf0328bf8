#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "wirecore/platform/sync/per_thread.h"
#include "wirecore/platform/sync/queue.h"
#include "wirecore/platform/sync/scratch.h"
#include "wirecore/platform/sync/signal.h"

namespace wirecore::platform::sync {
namespace {

TEST(Signal, StaysClosedForLaterWaiters) {
  Signal signal;
  EXPECT_FALSE(signal.IsClosed());
  signal.Close();
  EXPECT_TRUE(signal.IsClosed());
  signal.Wait();  // returns at once
  std::thread late([&] { signal.Wait(); });
  late.join();
}

TEST(Signal, WakesEveryWaiter) {
  constexpr int kWaiters = 16;
  Signal signal;
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      signal.Wait();
      woken.fetch_add(1);
    });
  }
  signal.Close();
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(woken.load(), kWaiters);
}

TEST(Signal, PublishesWhatWasWrittenBeforeTheClose) {
  // Plain data written before Close() is read without a lock after Wait();
  // the thread sanitizer checks the ordering.
  for (int round = 0; round < 100; ++round) {
    Signal signal;
    std::string note;
    std::thread reader([&] {
      signal.Wait();
      EXPECT_EQ(note, "written");
    });
    note = "written";
    signal.Close();
    reader.join();
  }
}

TEST(Queue, KeepsFirstInFirstOutAroundTheRing) {
  Queue<int> queue(3);
  EXPECT_EQ(queue.Capacity(), 3u);
  int next = 0;
  int expect = 0;
  // Wraps the ring several times with the queue at different fill levels.
  for (int round = 0; round < 10; ++round) {
    while (queue.Size() < queue.Capacity()) queue.Put(next++);
    int extra = next;
    EXPECT_FALSE(queue.TryPut(extra));
    EXPECT_EQ(extra, next);  // a refused TryPut leaves the item alone
    for (int i = 0; i <= round % 3; ++i) EXPECT_EQ(queue.Take(), expect++);
  }
  while (std::optional<int> item = queue.TryTake()) EXPECT_EQ(*item, expect++);
  EXPECT_EQ(expect, next);
  EXPECT_EQ(queue.TryTake(), std::nullopt);
}

TEST(Queue, CarriesMoveOnlyItemsAndReleasesTakenOnes) {
  Queue<std::shared_ptr<int>> queue(2);
  auto item = std::make_shared<int>(7);
  std::weak_ptr<int> watch = item;
  queue.Put(std::move(item));
  {
    std::shared_ptr<int> taken = queue.Take();
    EXPECT_EQ(*taken, 7);
  }
  EXPECT_TRUE(watch.expired());  // the queue keeps no copy in its slot
  Queue<std::unique_ptr<int>> owned(1);
  owned.Put(std::make_unique<int>(8));
  EXPECT_EQ(*owned.Take(), 8);
}

TEST(Queue, PutOrClosedTakesTheSignalEvenWithRoom) {
  Queue<int> queue(4);
  Signal closed;
  EXPECT_TRUE(queue.PutOrClosed(1, closed));
  closed.Close();
  EXPECT_FALSE(queue.PutOrClosed(2, closed));
  EXPECT_EQ(queue.Size(), 1u);
  // Put and TryPut do not look at any signal.
  int three = 3;
  EXPECT_TRUE(queue.TryPut(three));
  queue.Put(4);
  EXPECT_EQ(queue.Size(), 3u);
}

TEST(Queue, TakeOrClosedDrainsQueuedItemsBeforeTheSignal) {
  Queue<int> queue(4);
  Signal closed;
  queue.Put(1);
  queue.Put(2);
  closed.Close();
  EXPECT_EQ(queue.TakeOrClosed(closed), 1);
  EXPECT_EQ(queue.TakeOrClosed(closed), 2);
  EXPECT_EQ(queue.TakeOrClosed(closed), std::nullopt);
  EXPECT_EQ(queue.TakeOrClosed(closed), std::nullopt);
}

TEST(Queue, CloseReleasesBlockedPuttersAndTaker) {
  // Repeated with fresh objects so the close lands at every point of the
  // waits: before, during and after a watch is made.
  for (int round = 0; round < 100; ++round) {
    Queue<int> full(1);
    full.Put(0);
    Queue<int> empty(1);
    Signal closed;
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int i = 0; i < 3; ++i) {
      threads.emplace_back([&] {
        if (!full.PutOrClosed(1, closed)) refused.fetch_add(1);
      });
    }
    std::optional<int> taken = 5;
    threads.emplace_back([&] { taken = empty.TakeOrClosed(closed); });
    closed.Close();
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(refused.load(), 3);
    EXPECT_EQ(full.Size(), 1u);
    EXPECT_EQ(taken, std::nullopt);
  }
}

TEST(Queue, AClosedWaiterDoesNotStrandAPlainPut) {
  // A plain Put and a PutOrClosed wait for room on a full queue; the signal
  // closes and one slot frees. Whoever gets the wake-up, the plain Put must
  // finish (PutOrClosed passes on a wake-up it cannot use).
  for (int round = 0; round < 100; ++round) {
    Queue<int> queue(1);
    queue.Put(0);
    Signal closed;
    std::thread plain([&] { queue.Put(1); });
    std::thread watched([&] { EXPECT_FALSE(queue.PutOrClosed(2, closed)); });
    closed.Close();
    EXPECT_EQ(queue.Take(), 0);
    plain.join();
    watched.join();
    EXPECT_EQ(queue.TryTake(), 1);
  }
}

TEST(Queue, AWaitingPutReturnsAsSoonAsOnePlaceIsFree) {
  // A full queue of four: one take leaves three places used, and the put
  // that waits must take the free place then, not once the queue has
  // drained further. The same for the plain wait and the wait on both.
  for (const bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "PutOrClosed" : "Put");
    Queue<int> queue(4);
    Signal closed;
    for (int i = 0; i < 4; ++i) queue.Put(i);
    std::mutex mutex;
    std::condition_variable changed;
    bool returned = false;  // guarded by mutex
    std::thread putter([&] {
      if (watched) {
        EXPECT_TRUE(queue.PutOrClosed(4, closed));
      } else {
        queue.Put(4);
      }
      std::lock_guard lock(mutex);
      returned = true;
      changed.notify_all();
    });
    while (queue.WaitingPutters() == 0) std::this_thread::yield();
    EXPECT_EQ(queue.Take(), 0);
    {
      // Bounded, so that a put left waiting fails the test, not hangs it.
      std::unique_lock lock(mutex);
      EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] {
        return returned;
      })) << "the put still waits with a place free";
    }
    // Drains the queue, so that a put left waiting returns and is joined.
    std::vector<int> rest;
    while (rest.size() < 4) rest.push_back(queue.Take());
    putter.join();
    EXPECT_EQ(rest, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(queue.WaitingPutters(), 0u);
  }
}

TEST(Queue, ManyPuttersOneTakerKeepEachPuttersOrder) {
  constexpr int kPutters = 6;
  constexpr int kEach = 2000;
  Queue<std::pair<int, int>> queue(8);
  Signal closed;
  std::vector<std::thread> putters;
  for (int p = 0; p < kPutters; ++p) {
    putters.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        // Half the putters use the plain wait, half the wait on both.
        if (p % 2 == 0) {
          queue.Put({p, i});
        } else {
          ASSERT_TRUE(queue.PutOrClosed({p, i}, closed));
        }
      }
    });
  }
  std::vector<int> next(kPutters, 0);
  for (int n = 0; n < kPutters * kEach; ++n) {
    std::optional<std::pair<int, int>> item =
        n % 2 == 0 ? std::optional(queue.Take()) : queue.TakeOrClosed(closed);
    ASSERT_TRUE(item.has_value());
    auto [p, i] = *item;
    ASSERT_EQ(i, next[p]) << "putter " << p;
    ++next[p];
  }
  for (std::thread& t : putters) t.join();
  EXPECT_EQ(queue.Size(), 0u);
  for (int p = 0; p < kPutters; ++p) EXPECT_EQ(next[p], kEach);
}

TEST(Queue, ATakerWokenByTheCloseStillGetsItemsQueuedBeforeIt) {
  // Items put before the close and the close itself race with a taker that
  // drains until TakeOrClosed reports the signal: every item the putter
  // queued before closing must come out.
  for (int round = 0; round < 100; ++round) {
    Queue<int> queue(4);
    Signal closed;
    int got = 0;
    std::thread taker([&] {
      while (queue.TakeOrClosed(closed)) ++got;
    });
    for (int i = 0; i < 3; ++i) queue.Put(i);
    closed.Close();
    taker.join();
    EXPECT_EQ(got, 3);
  }
}

// Counts the objects alive, and which thread made each.
struct Tracked {
  static inline std::atomic<int> alive{0};
  Tracked() { alive.fetch_add(1); }
  ~Tracked() { alive.fetch_sub(1); }
  std::thread::id maker = std::this_thread::get_id();
  std::string grown = std::string(1000, 'x');  // owns heap memory
  int owner = -1;
  void Trim() {}  // as a scratch object: kept whole
};

TEST(PerThread, GivesEachThreadItsOwnObjectAndDestroysItAtExit) {
  Tracked* mine = PerThread<Tracked>::Get();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(PerThread<Tracked>::Get(), mine);
  mine->owner = 100;
  const int before = Tracked::alive.load();
  constexpr int kThreads = 8;
  // Every thread marks its object, waits until all have marked theirs, then
  // looks again: an object shared by two threads would carry the other's
  // mark.
  std::latch marked(kThreads);
  std::vector<std::thread> threads;
  std::vector<int> seen(kThreads, -1);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      Tracked* own = PerThread<Tracked>::Get();
      ASSERT_NE(own, nullptr);
      EXPECT_EQ(PerThread<Tracked>::Get(), own);
      EXPECT_EQ(own->maker, std::this_thread::get_id());
      own->owner = i;
      own->grown += "y";  // used, and freed at exit, on this thread
      marked.arrive_and_wait();
      seen[i] = PerThread<Tracked>::Get()->owner;
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(seen[i], i) << "thread " << i;
  // Every thread's object was destroyed when the thread exited; ours lives.
  EXPECT_EQ(Tracked::alive.load(), before);
  EXPECT_EQ(mine->owner, 100);
  EXPECT_EQ(mine->maker, std::this_thread::get_id());
}

}  // namespace

// Has `fn` run on the calling thread after its per-thread objects were
// destroyed, as other libraries' thread-exit code may: one definition per OS
// (per_thread_posix_test.cc, per_thread_windows_test.cc).
// REQUIRES: the thread has no per-thread object yet.
void RunAfterThreadObjects(void (*fn)());

namespace {

struct NeverMadeBefore {};

// What code that ran on a thread once its objects were destroyed found.
struct AfterTheObjects {
  bool ran = false;
  bool trackedAbsent = false;
  bool unusedTypeAbsent = false;
  int aliveInLease = 0;
  std::string leased;
};
AfterTheObjects afterTheObjects;

void lookForTheObjects() {
  AfterTheObjects& found = afterTheObjects;
  found.trackedAbsent = PerThread<Tracked>::Get() == nullptr;
  found.unusedTypeAbsent = PerThread<NeverMadeBefore>::Get() == nullptr;
  {
    const ScratchLease<Tracked> lease;  // one of its own, that works
    lease->grown += "z";
    found.aliveInLease = Tracked::alive.load();
  }
  const ScratchLease<std::string> text;
  text->assign("written at exit");
  found.leased = *text;
  found.ran = true;
}

// Runs `body` on a thread of its own and checks what lookForTheObjects,
// arranged by `arrange` before anything else on that thread, found.
void expectNothingFoundAtExit(void (*arrange)()) {
  const int before = Tracked::alive.load();
  afterTheObjects = {};
  std::thread thread([arrange] {
    arrange();
    PerThread<Tracked>::Get()->grown += "y";
    const ScratchLease<std::string> text;
    text->assign("kept");
  });
  thread.join();
  EXPECT_TRUE(afterTheObjects.ran);
  EXPECT_TRUE(afterTheObjects.trackedAbsent);
  EXPECT_TRUE(afterTheObjects.unusedTypeAbsent);
  // The lease's own object was the only one alive besides other threads'.
  EXPECT_EQ(afterTheObjects.aliveInLease, before + 1);
  EXPECT_EQ(afterTheObjects.leased, "written at exit");
  EXPECT_EQ(Tracked::alive.load(), before);
}

// A per-thread object kept first, so destroyed last: its destructor runs
// while the thread's objects are being destroyed.
struct KeptFirst {
  KeptFirst() = default;
  KeptFirst(const KeptFirst&) = delete;
  KeptFirst& operator=(const KeptFirst&) = delete;
  ~KeptFirst() { lookForTheObjects(); }
};

TEST(PerThread, GivesNothingWhileTheThreadsObjectsAreDestroyed) {
  expectNothingFoundAtExit(
      [] { ASSERT_NE(PerThread<KeptFirst>::Get(), nullptr); });
}

TEST(PerThread, GivesNothingOnceTheThreadsObjectsAreGone) {
  expectNothingFoundAtExit([] { RunAfterThreadObjects(&lookForTheObjects); });
}

// Counts the trims of the thread's object.
struct Trimmed {
  int trims = 0;
  void Trim() { ++trims; }
};

TEST(ScratchLease, LendsTheThreadsObjectOnceAtATime) {
  const Trimmed* first = nullptr;
  {
    const ScratchLease<Trimmed> outer;
    first = &*outer;
    const int trimsBefore = outer->trims;
    {
      // A nested use on the same thread gets an object of its own.
      const ScratchLease<Trimmed> inner;
      EXPECT_NE(&*inner, first);
      EXPECT_EQ(inner->trims, 0);
    }
    EXPECT_EQ(outer->trims, trimsBefore);  // the nested one trimmed nothing
  }
  const ScratchLease<Trimmed> again;
  EXPECT_EQ(&*again, first);  // given back, and lent again
  EXPECT_GE(again->trims, 1);
}

TEST(ScratchLease, KeepsAStringUpToTheLimit) {
  const char* kept = nullptr;
  {
    const ScratchLease<std::string> text;
    text->clear();
    text->shrink_to_fit();              // whatever an earlier use left
    text->assign(kMaxKeptBuffer, 'a');  // at the limit: kept
    ASSERT_EQ(text->capacity(), kMaxKeptBuffer);
    kept = text->data();
  }
  {
    const ScratchLease<std::string> text;
    EXPECT_EQ(text->data(), kept);
    EXPECT_EQ(text->size(), kMaxKeptBuffer);  // contents are the user's
    text->assign(kMaxKeptBuffer * 2, 'b');    // beyond it: given back
  }
  const ScratchLease<std::string> text;
  EXPECT_TRUE(text->empty());
  EXPECT_LE(text->capacity(), kMaxKeptBuffer);
}

}  // namespace
}  // namespace wirecore::platform::sync
