#include "wirecore/logging/log.h"

#include <utility>

#include "wirecore/platform/log/retired.h"

namespace wirecore::logging {

void PublishLoggers(LoggerSet set) {
  // Never freed: an event may still be open on a replaced set's loggers.
  const LoggerSet* fresh = new LoggerSet(std::move(set));
  if (const LoggerSet* old =
          internal::currentLoggers.exchange(fresh, std::memory_order_acq_rel)) {
    platform::log::KeepForever(old);
  }
}

const LoggerSet* CurrentLoggers() {
  return internal::currentLoggers.load(std::memory_order_acquire);
}

}  // namespace wirecore::logging
