// The process-wide plain line logger: one line per print, with an optional
// prefix and a date and time header, for code that just wants to say
// something.
//
//   lines::Printf("cache warmed in {} ms", ms);
//
// writes, with the standard flags, in one write call,
//
//   2026/12/21 15:30:00 cache warmed in 4 ms
//
// The logger serialises its own writes: each line reaches the output in one
// write call, under the logger's lock, so lines from several threads never
// interleave.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "wirecore/platform/io/io.h"
#include "wirecore/platform/log/format.h"

namespace wirecore::platform::lines {

// What the header of each line shows, in this order after the prefix.
enum Flag : std::uint32_t {
  kDate = 1u << 0,          // 2026/12/21
  kTime = 1u << 1,          // 15:30:00
  kMicroseconds = 1u << 2,  // 15:30:00.123456; implies kTime
  kUtc = 1u << 3,  // the date and time in UTC instead of the local zone
  kStandardFlags = kDate | kTime,
};

class LineLogger {
 public:
  using Clock = std::chrono::system_clock::time_point (*)();

  // A logger on `out` with `prefix` and `flags`, reading the time from
  // `clock` (tests pass a fixed one).
  LineLogger(std::shared_ptr<io::Writer> out, std::string prefix,
             std::uint32_t flags,
             Clock clock = &std::chrono::system_clock::now);
  LineLogger(const LineLogger&) = delete;
  LineLogger& operator=(const LineLogger&) = delete;

  // Replaces the output, under the logger's lock: a line being written
  // still goes to the old one.
  void SetOutput(std::shared_ptr<io::Writer> out);

  // Replaces the flags, in one step.
  void SetFlags(std::uint32_t flags) {
    flags_.store(flags, std::memory_order_relaxed);
  }
  [[nodiscard]] std::uint32_t Flags() const {
    return flags_.load(std::memory_order_relaxed);
  }

  void SetPrefix(std::string prefix);
  [[nodiscard]] std::string Prefix() const;

  // Writes one line: the prefix, the header (the date "yyyy/mm/dd" and a
  // space with kDate; the time "hh:mm:ss", its microseconds with
  // kMicroseconds, and a space with kTime), `message` unchanged, and a line
  // feed unless the line already ends with one. The time is taken as the
  // call starts. Returns the error of the write call.
  std::error_code Output(std::string_view message);

  // Like Output, for callers with nobody to tell of a failure.
  void Print(std::string_view message) { (void)Output(message); }

  template <class... Args>
  void Printf(fmt::format_string<Args...> format, Args&&... args) {
    fmt::memory_buffer text;
    fmt::format_to(std::back_inserter(text), format,
                   std::forward<Args>(args)...);
    (void)Output({text.data(), text.size()});
  }

 private:
  const Clock clock_;
  std::atomic<std::uint32_t> flags_;
  mutable std::mutex mutex_;
  std::shared_ptr<io::Writer> out_;  // guarded by mutex_
  std::string prefix_;               // guarded by mutex_
  std::string line_;                 // guarded by mutex_; reused for every line
};

// The process-wide line logger. Until its output is set it writes to
// standard error, with no prefix and kStandardFlags. Never destroyed.
LineLogger& Standard();

// Shorthands for the process-wide logger.
inline void SetOutput(std::shared_ptr<io::Writer> out) {
  Standard().SetOutput(std::move(out));
}
inline void SetFlags(std::uint32_t flags) { Standard().SetFlags(flags); }
inline void SetPrefix(std::string prefix) {
  Standard().SetPrefix(std::move(prefix));
}
inline void Print(std::string_view message) { Standard().Print(message); }
template <class... Args>
void Printf(fmt::format_string<Args...> format, Args&&... args) {
  Standard().Printf(format, std::forward<Args>(args)...);
}

}  // namespace wirecore::platform::lines
