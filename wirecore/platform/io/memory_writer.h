// A MemoryWriter keeps every write call it receives, in order, and can be
// told to fail. For tests and examples. Safe for concurrent use.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "wirecore/platform/io/io.h"

namespace wirecore::platform::io {

class MemoryWriter final : public Writer {
 public:
  IoResult Write(std::string_view bytes) override {
    {
      std::lock_guard lock(mutex_);
      if (failure_) return {std::min(failCount_, bytes.size()), failure_};
      calls_.emplace_back(bytes);
    }
    changed_.notify_all();
    return {bytes.size(), {}};
  }

  // Blocks until at least `count` write calls have succeeded (since the
  // last Clear()).
  void WaitForCalls(std::size_t count) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return calls_.size() >= count; });
  }

  // From now on every write takes nothing (or `count` bytes) and reports
  // `error`; an empty error makes writes work again.
  void FailWith(std::error_code error, std::size_t count = 0) {
    std::lock_guard lock(mutex_);
    failure_ = error;
    failCount_ = count;
  }

  // The bytes of each successful write call, in order.
  std::vector<std::string> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // Everything written, joined.
  std::string Contents() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const std::string& call : calls_) all += call;
    return all;
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> calls_;  // guarded by mutex_
  std::error_code failure_;         // guarded by mutex_
  std::size_t failCount_ = 0;       // guarded by mutex_
};

}  // namespace wirecore::platform::io
