/*
 * Builds each line in one reused buffer under the logger's mutex and hands it to the writer in a
 * single call. The clock and the atomic flags are read before the lock is taken, while prefix,
 * output and buffer are touched under it.
 */
#include "wirecore/platform/lines/lines.h"

#include "wirecore/platform/digits.h"
#include "wirecore/platform/log/time.h"
#include "wirecore/platform/sync/scratch.h"

namespace wirecore::platform::lines {
namespace {

void appendHeader(std::string& out, std::chrono::system_clock::time_point now,
                  std::uint32_t flags) {
  // kUtc alone shows nothing, so it gives no header.
  if ((flags & (kDate | kTime | kMicroseconds)) == 0) return;
  using namespace std::chrono;
  const std::int32_t offset = (flags & kUtc) != 0 ? 0 : log::LocalOffsetAt(now);
  const auto sinceEpoch = now.time_since_epoch();
  // Rounds down, not towards zero: 0.25 s before 1970 is second -1 plus 750000 microseconds, so
  // the fraction below stays within 0 to 999999.
  const std::int64_t seconds = floor<std::chrono::seconds>(sinceEpoch).count();
  const log::CivilTime c = log::CivilFromSeconds(seconds + offset);
  if ((flags & kDate) != 0) {
    AppendDigits(out, c.year, 4);
    out.push_back('/');
    AppendDigits(out, c.month, 2);
    out.push_back('/');
    AppendDigits(out, c.day, 2);
    out.push_back(' ');
  }
  if ((flags & (kTime | kMicroseconds)) != 0) {
    AppendDigits(out, c.hour, 2);
    out.push_back(':');
    AppendDigits(out, c.minute, 2);
    out.push_back(':');
    AppendDigits(out, c.second, 2);
    if ((flags & kMicroseconds) != 0) {
      const auto micros = floor<microseconds>(sinceEpoch) -
                          floor<std::chrono::seconds>(sinceEpoch);
      out.push_back('.');
      AppendDigits(out, micros.count(), 6);
    }
    out.push_back(' ');
  }
}

}  // namespace

// `out` must not be null, as Output calls it without a test.
LineLogger::LineLogger(std::shared_ptr<io::Writer> out, std::string prefix,
                       std::uint32_t flags, Clock clock)
    : clock_(clock),
      flags_(flags),
      out_(std::move(out)),
      prefix_(std::move(prefix)) {}

void LineLogger::SetOutput(std::shared_ptr<io::Writer> out) {
  std::lock_guard lock(mutex_);
  out_ = std::move(out);
}

void LineLogger::SetPrefix(std::string prefix) {
  std::lock_guard lock(mutex_);
  prefix_ = std::move(prefix);
}

// Returns a copy, since a reference would be read after the lock is released.
std::string LineLogger::Prefix() const {
  std::lock_guard lock(mutex_);
  return prefix_;
}

std::error_code LineLogger::Output(std::string_view message) {
  const auto now = clock_();
  const std::uint32_t flags = Flags();
  std::lock_guard lock(mutex_);
  line_.clear();
  line_.append(prefix_);
  appendHeader(line_, now, flags);
  line_.append(message);
  // The empty test guards back(): no prefix, no flags and an empty message still give a bare line
  // feed.
  if (line_.empty() || line_.back() != '\n') line_.push_back('\n');
  // The lock is held here, so the writer must not log through this same logger.
  const std::error_code error = out_->Write(line_).error;
  // One huge line does not keep its buffer for the rest of the process.
  sync::TrimKept(line_);
  return error;
}

LineLogger& Standard() {
  // The standard error writer lives for the whole process; the pointer only
  // borrows it.
  static LineLogger* const logger =
      new LineLogger(std::shared_ptr<io::Writer>(std::shared_ptr<void>(),
                                                 &io::StandardError()),
                     "", kStandardFlags);
  return *logger;
}

}  // namespace wirecore::platform::lines
