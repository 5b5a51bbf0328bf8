// The demo's handlers, apart from its main() so that a test can run them.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "wirecore/messaging/codec/message.h"
#include "wirecore/messaging/connection/message_connection.h"

namespace wirecore_demo {

// Counts arriving records, so the demo can wait for all of them.
class Arrivals {
 public:
  void Add();
  void WaitFor(int count);

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  int count_ = 0;  // guarded by mutex_
};

// Where the handlers print their lines (one call a line, without the line
// break): standard output in the demo.
using Print = std::function<void(const std::string& line)>;

// What the demo shows of an arriving record: its kind without the
// namespaces and its JSON form, `MessageKind6 {"text1":"a","text2":"b"}`,
// or `null` for an absent message (a frame whose payload is null). The JSON
// form is the one meant for people (nothing in it drives a terminal).
std::string ShowArrival(const wirecore::messaging::Message& message);

// Registers a handler for MessageKind2 and a default handler for the rest
// on `connection`. Each prints a line "<name>: ..." through `print`, counts
// the arrival in `arrivals`, and the default handler also logs it at info
// level to the log file. An absent message has no handler of its own, so it
// reaches the default handler, which shows it as null.
void RegisterHandlers(wirecore::messaging::MessageConnection& connection,
                      const std::string& name, Arrivals& arrivals, Print print);

}  // namespace wirecore_demo
