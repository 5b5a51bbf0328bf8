/*
 * Turns each arriving message into one printed line and one count. Handlers run on the
 * connection's reader, while another thread can block in WaitFor until enough messages have been
 * handled. Both handlers print before they count, so a waiter that wakes finds those lines already
 * delivered.
 */
#include "examples/demo_handlers.h"

#include <string_view>
#include <utility>

#include "wirecore/logging/log.h"
#include "wirecore/messaging/connection/kinds.h"
#include "wirecore/platform/json/text.h"

namespace wirecore_demo {
namespace {

using wirecore::messaging::Message;
using wirecore::messaging::MessageKind2;

// "MessageKind2" for "wirecore::messaging::MessageKind2"; "null" for an
// absent message.
std::string_view kindOf(const Message& message) {
  if (!message) return "null";
  std::string_view kind = message.Type()->Name();
  // For "wirecore::messaging::MessageKind2" rfind gives 20, so 21 characters go. Without a colon,
  // npos + 1 wraps to 0 and the whole name stays.
  kind.remove_prefix(kind.rfind(':') + 1);  // without the namespace
  return kind;
}

}  // namespace

void Arrivals::Add() {
  std::lock_guard lock(mutex_);
  ++count_;
  arrived_.notify_all();
}

void Arrivals::WaitFor(int count) {
  std::unique_lock lock(mutex_);
  // The count is tested before blocking, so earlier arrivals satisfy the wait too. It is never
  // reset: `count` is a total since construction.
  arrived_.wait(lock, [&] { return count_ >= count; });
}

std::string ShowArrival(const Message& message) {
  if (!message) return "null";
  std::string json;
  // A failed encoding still yields a line, with the error's text in place of the JSON.
  if (std::error_code error =
          message.Type()->Encode(message.Record().get(), json)) {
    return std::string(kindOf(message)) + " (no JSON form: " + error.message() +
           ")";
  }
  std::string shown(kindOf(message));
  shown += ' ';
  wirecore::platform::json::AppendShown(shown, json);
  return shown;
}

void RegisterHandlers(wirecore::messaging::MessageConnection& connection,
                      const std::string& name, Arrivals& arrivals,
                      Print print) {
  // The empty record only names the kind to handle. `print` is copied here because the default
  // handler below moves it; `arrivals` is held by reference and must outlive both handlers.
  connection.Handle(Message::Make<MessageKind2>(),
                    [name, &arrivals, print](Message message) {
                      // Only records of this kind come here, never an absent
                      // message.
                      const auto two = message.As<MessageKind2>();
                      print(name + ": MessageKind2 handler got {" + two->text1 +
                            ", " + two->text2 + "}");
                      arrivals.Add();
                    });
  connection.SetDefaultHandler(
      [name, &arrivals, print = std::move(print)](Message message) {
        print(name + ": got " + ShowArrival(message));
        wirecore::logging::LogInfo(wirecore::logging::TargetFile)
            .Str("at", name)
            .Str("kind", kindOf(message))
            .Msg("arrived");
        arrivals.Add();
      });
}

}  // namespace wirecore_demo
