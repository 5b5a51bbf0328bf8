#include <utility>
#include <vector>

#include "wirecore/platform/sync/per_thread.h"

namespace wirecore::platform::sync::internal {
namespace {

// The callbacks of one thread, run by the destructor of a thread_local (on
// POSIX the C library runs those reliably at thread exit).
class ExitCallbacks {
 public:
  ~ExitCallbacks() {
    while (!callbacks_.empty()) {
      const auto [fn, arg] = callbacks_.back();
      callbacks_.pop_back();
      fn(arg);
    }
  }
  void Add(void (*fn)(void*), void* arg) { callbacks_.emplace_back(fn, arg); }

 private:
  std::vector<std::pair<void (*)(void*), void*>> callbacks_;
};

}  // namespace

void RunAtThreadExit(void (*fn)(void*), void* arg) {
  thread_local ExitCallbacks callbacks;
  callbacks.Add(fn, arg);
}

}  // namespace wirecore::platform::sync::internal
