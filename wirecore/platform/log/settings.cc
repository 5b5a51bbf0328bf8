#include "wirecore/platform/log/settings.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "wirecore/platform/io/io.h"
#include "wirecore/platform/log/internal/report.h"
#include "wirecore/platform/log/retired.h"

namespace wirecore::platform::log {
namespace {

// Every setting is a pointer to an object that is never destroyed, so a
// reader never sees a setting freed under it.
std::atomic<Level> globalLevel{Level::kTrace};
std::atomic<const TimestampSource*> timestampSource{nullptr};
std::atomic<const std::string*> timeFieldFormat{nullptr};
std::atomic<WriteErrorHandler> writeErrorHandler{nullptr};
std::atomic<const Logger*> defaultLogger{nullptr};

constexpr std::string_view kDefaultTimeFieldFormat = "%Y-%m-%dT%H:%M:%S%z";

// Publishes `fresh` in `setting`; the object it replaces is kept for ever.
template <class T>
void publish(std::atomic<const T*>& setting, const T* fresh) {
  if (const T* old = setting.exchange(fresh, std::memory_order_acq_rel))
    KeepForever(old);
}

}  // namespace

void KeepForever(const void* object) {
  static std::mutex* const mutex = new std::mutex;
  static auto* const kept = new std::vector<const void*>;
  std::lock_guard lock(*mutex);
  kept->push_back(object);
}

void SetGlobalLevel(Level minimum) {
  globalLevel.store(minimum, std::memory_order_relaxed);
}

Level GlobalLevel() { return globalLevel.load(std::memory_order_relaxed); }

void SetTimestampSource(TimestampSource source) {
  timestampSource.store(new TimestampSource(std::move(source)),
                        std::memory_order_release);
}

ZonedTime Now() {
  const TimestampSource* source =
      timestampSource.load(std::memory_order_acquire);
  if (source == nullptr || !*source)
    return {std::chrono::system_clock::now(), 0};
  return (*source)();
}

void SetTimeFieldFormat(std::string layout) {
  timeFieldFormat.store(new std::string(std::move(layout)),
                        std::memory_order_release);
}

std::string_view TimeFieldFormat() {
  const std::string* layout = timeFieldFormat.load(std::memory_order_acquire);
  return layout == nullptr ? kDefaultTimeFieldFormat
                           : std::string_view(*layout);
}

void TimestampHook(LogEvent& event, Level) { event.Time(kTimestampKey, Now()); }

void SetWriteErrorHandler(WriteErrorHandler handler) {
  writeErrorHandler.store(handler, std::memory_order_release);
}

const Logger& DefaultLogger() {
  const Logger* logger = defaultLogger.load(std::memory_order_acquire);
  if (logger != nullptr) return *logger;
  // Built on first use; a thread that loses the race frees its own copy.
  auto* initial = new Logger(
      Logger(WrapWriter(io::StandardError())).WithHook(TimestampHook));
  const Logger* expected = nullptr;
  if (defaultLogger.compare_exchange_strong(expected, initial,
                                            std::memory_order_acq_rel)) {
    return *initial;
  }
  delete initial;
  return *expected;
}

void SetDefaultLogger(Logger logger) {
  // The first default logger may not have been built yet; either way the
  // one replaced is kept.
  publish(defaultLogger,
          static_cast<const Logger*>(new Logger(std::move(logger))));
}

namespace internal {

void ReportWriteError(const std::error_code& error) {
  if (WriteErrorHandler handler =
          writeErrorHandler.load(std::memory_order_acquire)) {
    handler(error);
    return;
  }
  fmt::memory_buffer line;
  fmt::format_to(std::back_inserter(line),
                 "log: failed to write the event: {}\n", error);
  io::StandardError().Write({line.data(), line.size()});
}

}  // namespace internal
}  // namespace wirecore::platform::log
