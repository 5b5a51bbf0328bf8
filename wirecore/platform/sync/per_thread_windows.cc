// Per-thread objects kept apart from the C++ runtime's emulated thread-local
// storage (see per_thread.h). A TLS slot holds the thread's table: the OS
// keeps TLS slots for as long as the thread runs, through every thread-exit
// callback. A fiber-local slot holds the same table for its callback, which
// Windows calls when the thread exits: it destroys the objects, then points
// the TLS slot at a table that keeps nothing, so code that runs later on the
// thread (C++ thread_local destructors, DLL detach) finds no object.
//
// The thread that ends the process runs its static destructors and atexit
// handlers before any of this, with its objects still there.
#include <windows.h>

#include <new>

#include "wirecore/platform/sync/internal/thread_objects.h"
#include "wirecore/platform/sync/per_thread.h"

namespace wirecore::platform::sync::internal {
namespace {

// What a thread sees once its objects are gone; it keeps nothing and so is
// never written.
ThreadObjects gone = ThreadObjects::Gone();

void WINAPI destroyThreadObjects(void* table);

// The slots, allocated on first use and never freed (freeing the fiber-local
// slot would run every thread's callback at once).
DWORD tlsSlot() {
  static const DWORD slot = ::TlsAlloc();
  return slot;
}
DWORD flsSlot() {
  static const DWORD slot = ::FlsAlloc(&destroyThreadObjects);
  return slot;
}

// TlsGetValue and the other slot calls reset the thread's last error; code
// that logs between a failed call and its GetLastError() must not see that.
class KeepLastError {
 public:
  KeepLastError() : saved_(::GetLastError()) {}
  KeepLastError(const KeepLastError&) = delete;
  KeepLastError& operator=(const KeepLastError&) = delete;
  ~KeepLastError() { ::SetLastError(saved_); }

 private:
  const DWORD saved_;
};

ThreadObjects* currentTable() {
  const DWORD slot = tlsSlot();
  if (slot == TLS_OUT_OF_INDEXES) return &gone;
  return static_cast<ThreadObjects*>(::TlsGetValue(slot));
}

void WINAPI destroyThreadObjects(void* table) {
  const KeepLastError keep;
  auto* objects = static_cast<ThreadObjects*>(table);
  // Only a thread's own table is destroyed on it (a fiber deleted on another
  // thread than the one that made the table leaves it alone).
  if (currentTable() != objects) return;
  objects->DestroyAll();
  ::TlsSetValue(tlsSlot(), &gone);
  delete objects;
}

}  // namespace

void* PerThreadObject(std::size_t slot) {
  const KeepLastError keep;
  const ThreadObjects* objects = currentTable();
  return objects != nullptr ? objects->Find(slot) : nullptr;
}

bool ThreadKeepsObjects() {
  const KeepLastError keep;
  const ThreadObjects* objects = currentTable();
  return objects == nullptr || !objects->Destroying();
}

bool KeepPerThreadObject(std::size_t slot, void* object) {
  const KeepLastError keep;
  ThreadObjects* objects = currentTable();
  if (objects == nullptr) {
    // The thread's first object: its table, and the callback that ends it.
    if (flsSlot() == FLS_OUT_OF_INDEXES) return false;
    objects = new (std::nothrow) ThreadObjects();
    if (objects == nullptr) return false;
    if (!::FlsSetValue(flsSlot(), objects) ||
        !::TlsSetValue(tlsSlot(), objects)) {
      ::FlsSetValue(flsSlot(), nullptr);
      delete objects;
      return false;
    }
  }
  return objects->Keep(slot, object);
}

}  // namespace wirecore::platform::sync::internal
