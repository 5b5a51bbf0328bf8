#include <windows.h>

#include <thread>

#include "wirecore/platform/sync/per_thread.h"

namespace wirecore::platform::sync {
namespace {

// The function to run; a fiber-local slot's value must be a data pointer.
struct Pending {
  void (*fn)();
};

void WINAPI runPending(void* pending) { static_cast<Pending*>(pending)->fn(); }

struct FirstOfTheProcess {};

}  // namespace

// A fiber-local slot allocated after the one whose callback destroys the
// thread's per-thread objects: Wine runs the callbacks at thread exit in
// slot order, so this one runs later.
void RunAfterThreadObjects(void (*fn)()) {
  static const DWORD slot = [] {
    // That slot comes with the process's first per-thread object.
    std::thread([] {
      static_cast<void>(PerThread<FirstOfTheProcess>::Get());
    }).join();
    return ::FlsAlloc(&runPending);
  }();
  static Pending pending;  // one test thread at a time
  pending.fn = fn;
  ::FlsSetValue(slot, &pending);
}

}  // namespace wirecore::platform::sync
