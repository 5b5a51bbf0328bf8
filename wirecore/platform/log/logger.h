// The structured logging facility: loggers that write one JSON object per
// record, and the events that build those records.
//
//   logger.Info().Str("peer", name).Int("port", 8080).Msgf("connected in {} ms", ms);
//
// writes, in one write call to the logger's writer,
//
//   {"level":"info","peer":"a","port":8080,"time":"2026-12-21 15:30:00","message":"connected in 4 ms"}
//
// (the time member comes from the timestamp hook, when the logger has it).
// Members appear in the order they were added, keys as given (a repeated key
// gives two members); there is no space anywhere and one line feed at the end.
#pragma once

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "wirecore/platform/json/encode.h"
#include "wirecore/platform/log/format.h"
#include "wirecore/platform/log/level.h"
#include "wirecore/platform/log/time.h"
#include "wirecore/platform/log/writer.h"

namespace wirecore::platform::log {

class LogEvent;

// Runs when an event is completed, before the message member is added.
using Hook = void (*)(LogEvent& event, Level level);

namespace internal {
struct EventState;
}  // namespace internal

// A record under construction. It is empty when its level was disabled:
// then every operation does nothing, and completing it neither formats its
// arguments nor writes anything. A non-empty event belongs to the thread that
// started it until that thread completes it, once, with Msgf, Msg or Send;
// an event dropped without completion writes nothing.
class LogEvent {
 public:
  LogEvent() = default;  // an empty event
  LogEvent(LogEvent&& other) noexcept
      : state_(std::exchange(other.state_, nullptr)) {}
  LogEvent& operator=(LogEvent&& other) noexcept;
  LogEvent(const LogEvent&) = delete;
  LogEvent& operator=(const LogEvent&) = delete;
  ~LogEvent() {
    if (state_ != nullptr) release();
  }

  // Returns true iff the event will write a record when completed.
  [[nodiscard]] bool Enabled() const { return state_ != nullptr; }

  // Members; each appends "key":value.
  LogEvent& Str(std::string_view key, std::string_view value);
  LogEvent& Int(std::string_view key, std::int64_t value);
  LogEvent& Uint(std::string_view key, std::uint64_t value);
  LogEvent& Bool(std::string_view key, bool value);
  LogEvent& Strs(std::string_view key, std::span<const std::string> values);
  LogEvent& Strs(std::string_view key,
                 std::initializer_list<std::string_view> values);
  // The time in the process-wide time-field format, as a JSON string.
  LogEvent& Time(std::string_view key, const ZonedTime& time);
  // "error":"<message>" under the error key; an absent error adds nothing.
  LogEvent& Err(const std::error_code& error);
  // Any other value, through the JSON coder. A value the coder cannot encode
  // is replaced by a JSON string that tells the coder's error.
  template <class T>
  LogEvent& Any(std::string_view key, const T& value);

  // Completes the event with a message built from `format` and `args`; the
  // arguments are formatted only when the event is not empty.
  template <class... Args>
  void Msgf(fmt::format_string<Args...> format, Args&&... args);
  // Completes the event with `message` (none when empty).
  void Msg(std::string_view message);
  // Completes the event with no message.
  void Send() { Msg({}); }

 private:
  friend class Logger;
  explicit LogEvent(internal::EventState* state) : state_(state) {}

  // Appends the separator and the key; returns the buffer to append a value to.
  fmt::memory_buffer& beginMember(std::string_view key);
  // A reusable buffer for the JSON text of Any().
  std::string& valueScratch();
  // Appends "key":json, or the coder's failure text when `error` is set.
  void appendValue(std::string_view key, std::string_view json,
                   std::error_code error);
  // Completion: runs the hooks and opens the message member; the caller
  // appends the raw message text to the returned buffer and then calls
  // endMessage, which encodes it in place, closes and writes the record.
  fmt::memory_buffer& beginMessage();
  void endMessage();
  // Gives the state back to the facility without writing.
  void release();

  internal::EventState* state_ = nullptr;
};

// A logger: a writer, its own minimum level and its hooks. A small value
// type, cheap to copy; copies share the writer. Safe for concurrent use.
class Logger {
 public:
  static constexpr std::size_t kMaxHooks = 4;

  // A logger with no writer: every event it starts is empty.
  Logger() = default;
  // A logger on `writer` with trace as its own minimum and no hooks.
  explicit Logger(std::shared_ptr<LevelWriter> writer)
      : writer_(std::move(writer)) {}

  // Copies of this logger that differ in one respect.
  [[nodiscard]] Logger WithWriter(std::shared_ptr<LevelWriter> writer) const;
  [[nodiscard]] Logger WithLevel(Level minimum) const;
  // The hooks run in the order they were added.
  // REQUIRES: fewer than kMaxHooks hooks so far; a further hook aborts the
  // process with a message on standard error.
  [[nodiscard]] Logger WithHook(Hook hook) const;

  [[nodiscard]] const std::shared_ptr<LevelWriter>& Writer() const {
    return writer_;
  }
  [[nodiscard]] Level MinLevel() const { return minLevel_; }
  [[nodiscard]] std::size_t HookCount() const { return hookCount_; }

  // Starts an event at `level`: empty unless the logger has a writer and the
  // level passes both the logger's minimum and the process-wide minimum.
  // The event uses this logger's writer and hooks; the writer must stay
  // alive until the event is completed.
  [[nodiscard]] LogEvent Log(Level level) const;
  [[nodiscard]] LogEvent Trace() const { return Log(Level::kTrace); }
  [[nodiscard]] LogEvent Debug() const { return Log(Level::kDebug); }
  [[nodiscard]] LogEvent Info() const { return Log(Level::kInfo); }
  [[nodiscard]] LogEvent Warn() const { return Log(Level::kWarn); }
  [[nodiscard]] LogEvent Error() const { return Log(Level::kError); }

 private:
  std::shared_ptr<LevelWriter> writer_;
  Level minLevel_ = Level::kTrace;
  std::array<Hook, kMaxHooks> hooks_{};
  std::uint8_t hookCount_ = 0;
};

template <class T>
LogEvent& LogEvent::Any(std::string_view key, const T& value) {
  if (state_ == nullptr) return *this;
  std::string& text = valueScratch();
  text.clear();
  const std::error_code error = json::Encode(text, value);
  appendValue(key, text, error);
  return *this;
}

template <class... Args>
void LogEvent::Msgf(fmt::format_string<Args...> format, Args&&... args) {
  if (state_ == nullptr) return;
  // Formatted straight into the record, then escaped in place if need be.
  fmt::format_to(fmt::appender(beginMessage()), format,
                 std::forward<Args>(args)...);
  endMessage();
}

}  // namespace wirecore::platform::log
