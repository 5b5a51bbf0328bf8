// Per-thread objects in plain thread-local storage, which the C library
// keeps until the thread is gone. A thread_local destructor destroys the
// objects: at thread exit on every thread, and, on the thread that ends the
// process, in exit() before the static destructors and atexit handlers run.
#include "wirecore/platform/sync/internal/thread_objects.h"
#include "wirecore/platform/sync/per_thread.h"

namespace wirecore::platform::sync::internal {
namespace {

// Zero-initialised and trivially destructible: it has no destructor of its
// own to run, so it stays readable until the thread's storage is freed.
thread_local ThreadObjects objects;

class ExitDestroyer {
 public:
  ExitDestroyer() = default;
  ExitDestroyer(const ExitDestroyer&) = delete;
  ExitDestroyer& operator=(const ExitDestroyer&) = delete;
  ~ExitDestroyer() { objects.DestroyAll(); }
};

}  // namespace

void* PerThreadObject(std::size_t slot) { return objects.Find(slot); }

bool ThreadKeepsObjects() { return !objects.Destroying(); }

bool KeepPerThreadObject(std::size_t slot, void* object) {
  if (!objects.Keep(slot, object)) return false;
  // Made with the thread's first object; a thread_local destructor that
  // registers later runs earlier and still finds the objects.
  thread_local ExitDestroyer destroyer;
  static_cast<void>(destroyer);
  return true;
}

}  // namespace wirecore::platform::sync::internal
