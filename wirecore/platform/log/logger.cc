#include "wirecore/platform/log/logger.h"

#include <atomic>
#include <vector>

#include "wirecore/platform/io/io.h"
#include "wirecore/platform/log/internal/report.h"
#include "wirecore/platform/log/settings.h"

namespace wirecore::platform::log {
namespace internal {

// The storage of one non-empty event. Events come from a per-thread free
// list and go back to it on completion, so a thread that keeps logging
// allocates nothing once its buffers have grown to its records' size.
struct EventState {
  std::string buffer;          // the record so far
  fmt::memory_buffer message;  // the formatted message, before encoding
  LevelWriter* writer = nullptr;
  Level level = Level::kInfo;
  std::array<Hook, Logger::kMaxHooks> hooks{};
  std::uint8_t hookCount = 0;
};

namespace {

// Buffers that grew beyond this are not kept for reuse.
constexpr std::size_t kMaxPooledBuffer = 64 * 1024;

class EventPool {
 public:
  EventPool() = default;
  EventPool(const EventPool&) = delete;
  EventPool& operator=(const EventPool&) = delete;
  ~EventPool() {
    for (EventState* state : free_) delete state;
  }

  EventState* Take() {
    if (free_.empty()) return new EventState;
    EventState* state = free_.back();
    free_.pop_back();
    return state;
  }

  void Return(EventState* state) {
    if (state->buffer.capacity() > kMaxPooledBuffer || free_.size() >= 8) {
      delete state;
      return;
    }
    state->buffer.clear();
    free_.push_back(state);
  }

 private:
  std::vector<EventState*> free_;
};

EventPool& pool() {
  thread_local EventPool events;
  return events;
}

}  // namespace
}  // namespace internal

LogEvent& LogEvent::operator=(LogEvent&& other) noexcept {
  if (this != &other) {
    if (state_ != nullptr) internal::pool().Return(state_);
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}

LogEvent::~LogEvent() {
  if (state_ != nullptr) internal::pool().Return(state_);
}

std::string& LogEvent::beginMember(std::string_view key) {
  std::string& out = state_->buffer;
  if (out.back() != '{') out.push_back(',');
  json::AppendString(out, key);
  out.push_back(':');
  return out;
}

LogEvent& LogEvent::Str(std::string_view key, std::string_view value) {
  if (state_ != nullptr) json::AppendString(beginMember(key), value);
  return *this;
}

LogEvent& LogEvent::Int(std::string_view key, std::int64_t value) {
  if (state_ != nullptr) json::AppendInteger(beginMember(key), value);
  return *this;
}

LogEvent& LogEvent::Uint(std::string_view key, std::uint64_t value) {
  if (state_ != nullptr) json::AppendInteger(beginMember(key), value);
  return *this;
}

LogEvent& LogEvent::Bool(std::string_view key, bool value) {
  if (state_ != nullptr) beginMember(key).append(value ? "true" : "false");
  return *this;
}

LogEvent& LogEvent::Strs(std::string_view key, std::span<const std::string> values) {
  if (state_ == nullptr) return *this;
  std::string& out = beginMember(key);
  out.push_back('[');
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out.push_back(',');
    json::AppendString(out, values[i]);
  }
  out.push_back(']');
  return *this;
}

LogEvent& LogEvent::Strs(std::string_view key, std::initializer_list<std::string_view> values) {
  if (state_ == nullptr) return *this;
  std::string& out = beginMember(key);
  out.push_back('[');
  bool first = true;
  for (std::string_view value : values) {
    if (!first) out.push_back(',');
    first = false;
    json::AppendString(out, value);
  }
  out.push_back(']');
  return *this;
}

LogEvent& LogEvent::Time(std::string_view key, const ZonedTime& time) {
  if (state_ == nullptr) return *this;
  std::string& out = beginMember(key);
  // Layout texts carry no byte that needs escaping, so the time is written
  // between quotation marks as it is.
  out.push_back('"');
  AppendTime(out, time, TimeFieldFormat());
  out.push_back('"');
  return *this;
}

LogEvent& LogEvent::Err(const std::error_code& error) {
  if (state_ != nullptr && error) json::AppendString(beginMember(kErrorKey), error.message());
  return *this;
}

void LogEvent::appendEncodeFailure(std::error_code error) {
  // A buffer of its own: the scratch buffer may hold the message being completed.
  fmt::memory_buffer text;
  fmt::format_to(std::back_inserter(text), "json: encode err: {}", error);
  json::AppendString(state_->buffer, {text.data(), text.size()});
}

fmt::memory_buffer& LogEvent::scratch() { return state_->message; }

void LogEvent::Msg(std::string_view message) {
  if (state_ != nullptr) finish(message);
}

void LogEvent::finish(std::string_view message) {
  internal::EventState* state = std::exchange(state_, nullptr);
  LogEvent self(state);  // gives the state back to the pool when done
  for (std::uint8_t i = 0; i < state->hookCount; ++i) state->hooks[i](self, state->level, message);
  if (state->level == Level::kDisabled) return;
  std::string& out = state->buffer;
  if (!message.empty()) json::AppendString(self.beginMember(kMessageKey), message);
  out.append("}\n", 2);
  const io::IoResult result = state->writer->WriteLevel(state->level, out);
  if (result.error) internal::ReportWriteError(result.error);
}

Logger Logger::WithWriter(std::shared_ptr<LevelWriter> writer) const {
  Logger copy = *this;
  copy.writer_ = std::move(writer);
  return copy;
}

Logger Logger::WithLevel(Level minimum) const {
  Logger copy = *this;
  copy.minLevel_ = minimum;
  return copy;
}

Logger Logger::WithHook(Hook hook) const {
  Logger copy = *this;
  copy.hooks_[copy.hookCount_++] = hook;
  return copy;
}

LogEvent Logger::Log(Level level) const {
  if (writer_ == nullptr || !Passes(level, minLevel_) || !Passes(level, GlobalLevel())) {
    return LogEvent();
  }
  internal::EventState* state = internal::pool().Take();
  state->writer = writer_.get();
  state->level = level;
  state->hooks = hooks_;
  state->hookCount = hookCount_;
  state->buffer.push_back('{');
  if (level != Level::kNoLevel && !kLevelKey.empty()) {
    json::AppendString(state->buffer, kLevelKey);
    state->buffer.push_back(':');
    json::AppendString(state->buffer, LevelText(level));
  }
  return LogEvent(state);
}

}  // namespace wirecore::platform::log
