#include "wirecore/platform/log/logger.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wirecore/platform/io/io.h"
#include "wirecore/platform/log/internal/report.h"
#include "wirecore/platform/log/settings.h"
#include "wirecore/platform/sync/per_thread.h"
#include "wirecore/platform/sync/scratch.h"

namespace wirecore::platform::log {
namespace internal {

// The last time text written through one event storage, so that the
// records of one second format their time once (a thread that has one event
// open at a time reuses one storage for all its records). A layout is known
// by its address: replaced layouts are never freed, so an address is never
// reused for another.
struct TimeTextCache {
  std::int64_t second = INT64_MIN;
  std::int32_t offsetSeconds = 0;
  const char* layout = nullptr;
  std::size_t layoutSize = 0;
  std::string key;
  std::string text;
  std::string member;  // ,"key":"text", encoded
};

// The storage of one non-empty event. Events come from a per-thread free
// list and go back to it on completion, so a thread that keeps logging
// allocates nothing once its buffers have grown to its records' size.
struct EventState {
  fmt::memory_buffer buffer;  // the record so far
  std::string value;  // the JSON text of an Any() value; raw message text
  std::size_t messageStart = 0;  // where the message text begins in `buffer`
  std::size_t messageOpening =
      0;  // the length of what opens the message member
  LevelWriter* writer = nullptr;
  Level level = Level::kInfo;
  std::array<Hook, Logger::kMaxHooks> hooks{};
  std::uint8_t hookCount = 0;
  TimeTextCache timeCache;  // kept with the storage for its next record
};

namespace {

class EventPool {
 public:
  EventPool() = default;
  EventPool(const EventPool&) = delete;
  EventPool& operator=(const EventPool&) = delete;
  ~EventPool() {
    delete spare_;
    for (EventState* state : free_) delete state;
  }

  EventState* Take() {
    // Most threads have one event open at a time: that one is kept aside.
    if (EventState* state = std::exchange(spare_, nullptr)) return state;
    if (free_.empty()) return new EventState;
    EventState* state = free_.back();
    free_.pop_back();
    return state;
  }

  void Return(EventState* state) {
    if (state->buffer.capacity() > sync::kMaxKeptBuffer) {
      delete state;
      return;
    }
    state->buffer.clear();
    if (spare_ == nullptr) {
      spare_ = state;
    } else if (free_.size() < 8) {
      free_.push_back(state);
    } else {
      delete state;
    }
  }

 private:
  EventState* spare_ = nullptr;
  std::vector<EventState*> free_;
};

// The storage of a new event: from the thread's pool, or made for this one
// event once the thread's pool is gone (a record written at thread or
// process exit).
EventState* takeState() {
  if (EventPool* pool = sync::PerThread<EventPool>::Get()) return pool->Take();
  return new EventState;
}

// Gives back what takeState gave, on the thread that took it.
void returnState(EventState* state) {
  if (EventPool* pool = sync::PerThread<EventPool>::Get()) {
    pool->Return(state);
  } else {
    delete state;
  }
}

// The fixed opening of a record at each level: the brace and the level
// member, encoded once.
const std::array<std::string, 256>& recordOpenings() {
  static const auto* const openings = [] {
    auto* texts = new std::array<std::string, 256>;
    for (int n = -128; n < 128; ++n) {
      const auto level = static_cast<Level>(n);
      std::string& text = (*texts)[static_cast<std::uint8_t>(n)];
      text = "{";
      if (level != Level::kNoLevel && !kLevelKey.empty()) {
        json::AppendString(text, kLevelKey);
        text += ':';
        json::AppendString(text, LevelText(level));
      }
    }
    return texts;
  }();
  return *openings;
}

// What precedes a message text: the comma, the message key, the colon and
// the opening quotation mark.
const std::string& messageMemberStart() {
  static const std::string* const start = [] {
    auto* text = new std::string(",");
    json::AppendString(*text, kMessageKey);
    *text += ":\"";
    return text;
  }();
  return *start;
}

void appendText(fmt::memory_buffer& out, std::string_view text) {
  if (text.empty()) return;
  const std::size_t at = out.size();
  out.resize(at + text.size());
  std::memcpy(out.data() + at, text.data(), text.size());
}

}  // namespace
}  // namespace internal

LogEvent& LogEvent::operator=(LogEvent&& other) noexcept {
  if (this != &other) {
    if (state_ != nullptr) internal::returnState(state_);
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}

void LogEvent::release() {
  internal::returnState(std::exchange(state_, nullptr));
}

fmt::memory_buffer& LogEvent::beginMember(std::string_view key) {
  fmt::memory_buffer& out = state_->buffer;
  if (out[out.size() - 1] != '{') out.push_back(',');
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
  if (state_ != nullptr) {
    const std::string_view text = value ? "true" : "false";
    beginMember(key).append(text.begin(), text.end());
  }
  return *this;
}

LogEvent& LogEvent::Strs(std::string_view key,
                         std::span<const std::string> values) {
  if (state_ == nullptr) return *this;
  fmt::memory_buffer& out = beginMember(key);
  out.push_back('[');
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out.push_back(',');
    json::AppendString(out, values[i]);
  }
  out.push_back(']');
  return *this;
}

LogEvent& LogEvent::Strs(std::string_view key,
                         std::initializer_list<std::string_view> values) {
  if (state_ == nullptr) return *this;
  fmt::memory_buffer& out = beginMember(key);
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
  internal::TimeTextCache& cache = state_->timeCache;
  const std::string_view layout = TimeFieldFormat();
  const std::int64_t second =
      std::chrono::floor<std::chrono::seconds>(time.instant.time_since_epoch())
          .count();
  if (second != cache.second || time.offsetSeconds != cache.offsetSeconds ||
      layout.data() != cache.layout || layout.size() != cache.layoutSize ||
      key != cache.key) {
    cache.text.clear();
    AppendTime(cache.text, time, layout);
    cache.key.assign(key);
    cache.member.assign(1, ',');
    json::AppendString(cache.member, key);
    cache.member += ':';
    json::AppendString(cache.member, cache.text);
    cache.second = second;
    cache.offsetSeconds = time.offsetSeconds;
    cache.layout = layout.data();
    cache.layoutSize = layout.size();
  }
  fmt::memory_buffer& out = state_->buffer;
  // The comma is left out directly after the opening brace.
  const std::string_view member(cache.member);
  internal::appendText(out,
                       out[out.size() - 1] == '{' ? member.substr(1) : member);
  return *this;
}

LogEvent& LogEvent::Err(const std::error_code& error) {
  if (state_ != nullptr && error)
    json::AppendString(beginMember(kErrorKey), error.message());
  return *this;
}

std::string& LogEvent::valueScratch() { return state_->value; }

void LogEvent::appendValue(std::string_view key, std::string_view json,
                           std::error_code error) {
  fmt::memory_buffer& out = beginMember(key);
  if (!error) {
    out.append(json.data(), json.data() + json.size());
    return;
  }
  fmt::memory_buffer text;
  fmt::format_to(fmt::appender(text), "json: encode err: {}", error);
  json::AppendString(out, {text.data(), text.size()});
}

void LogEvent::Msg(std::string_view message) {
  if (state_ == nullptr) return;
  internal::appendText(beginMessage(), message);
  endMessage();
}

fmt::memory_buffer& LogEvent::beginMessage() {
  internal::EventState& state = *state_;
  for (std::uint8_t i = 0; i < state.hookCount; ++i)
    state.hooks[i](*this, state.level);
  fmt::memory_buffer& out = state.buffer;
  const std::string& start = internal::messageMemberStart();
  // After the opening brace alone the comma is left out.
  const std::string_view opening =
      out.size() == 1 ? std::string_view(start).substr(1) : start;
  state.messageStart = out.size() + opening.size();
  state.messageOpening = opening.size();
  internal::appendText(out, opening);
  return out;
}

void LogEvent::endMessage() {
  internal::EventState* state = std::exchange(state_, nullptr);
  LogEvent self(state);  // gives the state back to the pool when done
  if (state->level == Level::kDisabled) return;
  fmt::memory_buffer& out = state->buffer;
  const std::size_t start = state->messageStart;
  if (out.size() == start) {
    // An empty message adds no member.
    out.resize(start - state->messageOpening);
    internal::appendText(out, "}\n");
  } else {
    const std::string_view text(out.data() + start, out.size() - start);
    const std::size_t clean = json::CleanPrefixLength(text);
    if (clean != text.size()) {
      std::string& raw = state->value;
      raw.assign(text.substr(clean));
      out.resize(start + clean);
      json::AppendEscaped(out, raw);
    }
    internal::appendText(out, "\"}\n");
  }
  const io::IoResult result =
      state->writer->WriteLevel(state->level, {out.data(), out.size()});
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
  if (hookCount_ >= kMaxHooks) {
    // A logger's hooks are fixed when it is built: one too many is a fault of
    // the program, never of its input.
    fmt::print(stderr,
               "wirecore: Logger::WithHook: a logger holds at most {} hooks\n",
               kMaxHooks);
    std::abort();
  }
  Logger copy = *this;
  copy.hooks_[copy.hookCount_++] = hook;
  return copy;
}

LogEvent Logger::Log(Level level) const {
  if (writer_ == nullptr || !Passes(level, minLevel_) ||
      !Passes(level, GlobalLevel())) {
    return LogEvent();
  }
  internal::EventState* state = internal::takeState();
  state->writer = writer_.get();
  state->level = level;
  state->hooks = hooks_;
  state->hookCount = hookCount_;
  internal::appendText(
      state->buffer,
      internal::recordOpenings()[static_cast<std::uint8_t>(level)]);
  return LogEvent(state);
}

}  // namespace wirecore::platform::log
