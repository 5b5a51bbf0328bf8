#include "wirecore/logging/log.h"

#include <utility>

namespace wirecore::logging {

void PublishLoggers(LoggerSet set) {
  // Never freed: an event may still be open on a replaced set's loggers.
  internal::currentLoggers.store(new LoggerSet(std::move(set)),
                                 std::memory_order_release);
}

const LoggerSet* CurrentLoggers() {
  return internal::currentLoggers.load(std::memory_order_acquire);
}

}  // namespace wirecore::logging
