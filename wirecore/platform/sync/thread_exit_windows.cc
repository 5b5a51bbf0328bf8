// Thread-exit callbacks through fiber-local storage: Windows calls an FLS
// slot's callback with the slot's value when a thread exits, independently
// of the C++ runtime's emulated thread-local storage (see per_thread.h).
#include <windows.h>

#include "wirecore/platform/sync/per_thread.h"

namespace wirecore::platform::sync::internal {
namespace {

// One registered callback; a thread's callbacks form a list, newest first,
// held in the FLS slot.
struct ExitCallback {
  void (*fn)(void*);
  void* arg;
  ExitCallback* next;
};

void WINAPI runExitCallbacks(void* first) {
  for (auto* callback = static_cast<ExitCallback*>(first);
       callback != nullptr;) {
    ExitCallback* next = callback->next;
    callback->fn(callback->arg);
    delete callback;
    callback = next;
  }
}

// The slot, allocated on first use and never freed (freeing it would run
// every thread's callbacks at once).
DWORD exitSlot() {
  static const DWORD slot = ::FlsAlloc(&runExitCallbacks);
  return slot;
}

}  // namespace

void RunAtThreadExit(void (*fn)(void*), void* arg) {
  const DWORD slot = exitSlot();
  if (slot == FLS_OUT_OF_INDEXES) return;  // then the object is never freed
  auto* first = static_cast<ExitCallback*>(::FlsGetValue(slot));
  ::FlsSetValue(slot, new ExitCallback{fn, arg, first});
}

}  // namespace wirecore::platform::sync::internal
