// PerThread<T>::Get() returns the calling thread's own T: made, with T's
// default constructor, on the thread's first call, and destroyed when the
// thread exits. One T per thread for each type T.
//
// Use it in place of a function-local `thread_local T` whenever T has a
// destructor. With MinGW-w64, GCC emulates thread-local storage, and at
// thread exit the emulation may free a thread_local's storage before the
// object's destructor has run on it: the destructor then works on freed
// memory and corrupts the heap (GCC bug 80816), which shows as crashes of
// threads that end. Here the thread_local is a plain pointer, which has
// nothing to destroy, and the object lives on the heap until a thread-exit
// callback of the OS deletes it (fiber-local storage on Windows; on POSIX a
// thread_local destructor, which works there).
//
// The reference is valid on the calling thread until it exits. Code that
// runs after the thread's exit callbacks have begun must not call Get().
#pragma once

namespace wirecore::platform::sync {

namespace internal {

// Runs fn(arg) when the calling thread exits, after the callbacks that were
// registered later (last in, first out). Not run for the thread that ends
// the process.
void RunAtThreadExit(void (*fn)(void*), void* arg);

}  // namespace internal

template <class T>
class PerThread {
 public:
  PerThread() = delete;

  static T& Get() {
    thread_local T* object = nullptr;
    if (object == nullptr) {
      object = new T();
      internal::RunAtThreadExit(&destroy, object);
    }
    return *object;
  }

 private:
  static void destroy(void* object) { delete static_cast<T*>(object); }
};

}  // namespace wirecore::platform::sync
