// PerThread<T>::Get() returns the calling thread's own T: made, with T's
// default constructor, on the thread's first call, and destroyed when the
// thread exits. One T per thread for each type T.
//
// Once a thread has begun to destroy its objects, Get() returns null on
// that thread, for every T, and makes nothing. Code that may run after that
// point must then make do with an object of its own for that one use:
// static destructors and atexit handlers (on POSIX, exit() destroys the
// ending thread's objects before them), thread_local destructors and other
// libraries' thread-exit callbacks. So Get() never hands out a freed object;
// its pointer stays valid until the thread's objects are destroyed, so use
// it within the call that got it rather than keep it. ScratchLease
// (scratch.h) wraps the usual pattern.
//
// Why not a function-local `thread_local T`: with MinGW-w64, GCC emulates
// thread-local storage, and at thread exit the emulation frees a
// thread_local's storage before the object's destructor has run on it (GCC
// bug 80816); the destructor then works on freed memory and corrupts the
// heap. The same emulation gives fresh storage to a thread_local read after
// that point, so not even a plain pointer in a thread_local could tell that
// the thread's objects are gone. The pointers are therefore kept apart from
// the C++ runtime, in per-thread storage of the OS that lasts as long as the
// thread itself (a TLS slot on Windows, with a fiber-local slot's callback
// to destroy the objects at thread exit; plain thread-local storage on
// POSIX, whose objects a thread_local destructor destroys). The objects
// themselves live on the heap.
//
// At most internal::kMaxPerThreadTypes types can have per-thread objects;
// Get() for a type beyond those returns null on every call.
#pragma once

#include <cstddef>

namespace wirecore::platform::sync {

namespace internal {

inline constexpr std::size_t kMaxPerThreadTypes = 32;

// Reserves the slot of one type in every thread's table, whose objects
// `destroy` frees. Returns kMaxPerThreadTypes when every slot is taken.
// Safe for concurrent use.
std::size_t NewPerThreadSlot(void (*destroy)(void*));

// The calling thread's object in `slot`, or null when it has none (also
// once the thread's objects have been destroyed).
void* PerThreadObject(std::size_t slot);

// Keeps `object` as the calling thread's object in `slot`, to be destroyed
// by the slot's function when the thread exits, after the objects kept
// later (last in, first out). Returns false and keeps nothing once the
// thread has begun to destroy its objects, or for an unreserved slot.
// REQUIRES: the thread has no object in `slot`.
bool KeepPerThreadObject(std::size_t slot, void* object);

// True until the calling thread begins to destroy its objects.
bool ThreadKeepsObjects();

}  // namespace internal

template <class T>
class PerThread {
 public:
  PerThread() = delete;

  // The calling thread's T, or null once the thread's objects are gone.
  [[nodiscard]] static T* Get() {
    static const std::size_t slot = internal::NewPerThreadSlot(&destroy);
    if (void* object = internal::PerThreadObject(slot)) [[likely]]
      return static_cast<T*>(object);
    return make(slot);
  }

 private:
  static T* make(std::size_t slot) {
    if (slot >= internal::kMaxPerThreadTypes || !internal::ThreadKeepsObjects())
      return nullptr;
    auto* object = new T();
    if (internal::KeepPerThreadObject(slot, object)) return object;
    delete object;
    return nullptr;
  }
  static void destroy(void* object) { delete static_cast<T*>(object); }
};

}  // namespace wirecore::platform::sync
