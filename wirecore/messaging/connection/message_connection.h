// A MessageConnection exchanges message records with one peer over one byte
// stream that the caller has opened.
//
//   MessageConnection connection(stream);
//   connection.Handle(Message::Make<MessageKind2>(), [](Message m) { ... });
//   connection.SetDefaultHandler([](Message m) { ... });   // optional
//   connection.Start();
//   connection.Send(Message::Make<MessageKind2>("a", "b"));
//   ...
//   stream.Shutdown();            // the caller ends the stream...
//   connection.Closed().Wait();   // ...and so the connection
//
// Each connection runs two workers. The reader worker reads one frame after
// another with the shared codec and hands each arriving record to the
// handler registered for the record's type, else to the default handler,
// else reports it at info level. The writer worker takes the records that
// senders queue and writes each as one frame. Every report goes through the
// level helpers with TargetBoth: a failed read at error level
// (readErrorFormat, with the error), an arriving record that no handler took
// at info level (unhandledMessageFormat, with the record), a record that
// failed to encode or to write at error level (writeErrorFormat, with the
// error). A record in a report is shown as its kind and its JSON form, e.g.
// `MessageKind2 {"text1":"a","text2":"b"}`, or `null` for an absent message.
// The JSON form shown there escapes every control character (C0, DEL and
// C1), the line and paragraph separators and the bidirectional overrides
// and isolates as \uXXXX (platform/json/text.h, AppendShown), so text from
// a peer can neither break a console line nor reach a terminal as an escape
// sequence, and the report stays valid JSON; frames on the wire carry the
// record's texts as they are.
//
// A connection ends when its stream does. It has no operation that stops
// it: it ends at its first failed read, when the peer ends or breaks the
// stream, when the caller shuts the stream down (SocketStream::Shutdown,
// HandleStream::Shutdown), or when a frame is malformed. The reader worker
// then reports the error (even a clean end of the stream, which is
// ErrEndOfStream), closes Closed() as its last act and stops. The writer
// worker first writes the records already queued, then stops. The stream
// belongs to the caller and nothing here closes it.
//
// Where both are ready at once, the waits choose the same way every time:
// Send() returns ErrEndOfStream once Closed() is closed, even while the
// queue has room, so nothing new is queued behind an ended connection; the
// writer worker takes a queued record before it takes the closed signal, so
// a record that a Send() before the end queued is still written (if the
// stream still takes it).
//
// Threads: Handle() and SetDefaultHandler() only before Start(), which is
// called once, after InitSharedCodec(). Then Send(), Outgoing() and Closed()
// from any thread. Handlers run on the reader worker, one at a time, in the
// order their frames arrived; the stream is not read while a handler runs,
// so a handler that blocks holds up reading (not writing). Handlers are
// called unguarded: a handler that throws ends the process (the exception
// leaves the reader worker's thread, and std::terminate runs). The stream
// must allow one read and one write in progress at once.
//
// Destruction waits for both workers: the reader worker until a read fails,
// the writer worker until its write in progress and the queued records are
// written. Destroy a started connection only once its stream has ended (or
// will end). Shutting the stream down is enough, whatever the peer does: a
// shut-down SocketStream or HandleStream fails every read and write at
// once, a write blocked on a peer that does not read included, so the
// writer worker fails through what is left in the queue and stops.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "wirecore/messaging/codec/message.h"
#include "wirecore/platform/io/io.h"
#include "wirecore/platform/json/record_type.h"
#include "wirecore/platform/sync/queue.h"
#include "wirecore/platform/sync/signal.h"

namespace wirecore::messaging {

// Receives one arriving record: a new record made for this frame alone (the
// handler may keep it), or an absent message for a frame whose payload is
// the JSON literal null.
using MessageHandler = std::function<void(Message message)>;

// The three report formats, each completed with exactly one argument.
inline constexpr char readErrorFormat[] =
    "connection ended: failed to read message: {}";
inline constexpr char unhandledMessageFormat[] =
    "connection: no handler for the message: {}";
inline constexpr char writeErrorFormat[] = "writing a message: {}";
static_assert(sizeof readErrorFormat - 1 == 44);
static_assert(sizeof unhandledMessageFormat - 1 == 42);
static_assert(sizeof writeErrorFormat - 1 == 21);

class MessageConnection {
 public:
  // How many records may wait for the writer worker before Send() waits.
  static constexpr std::size_t kDefaultQueueCapacity = 256;

  // A connection over `stream`, which must stay usable for reading and
  // writing, and alive, until the connection is destroyed.
  // REQUIRES: queueCapacity >= 1.
  explicit MessageConnection(platform::io::ByteStream& stream,
                             std::size_t queueCapacity = kDefaultQueueCapacity);
  MessageConnection(const MessageConnection&) = delete;
  MessageConnection& operator=(const MessageConnection&) = delete;

  // Waits for both workers (see the top of this file).
  ~MessageConnection();

  // Launches the reader worker, then the writer worker, and returns at once.
  // REQUIRES: called once, after InitSharedCodec() and after every Handle()
  // and SetDefaultHandler().
  void Start();

  // Waits, with no time limit, until the queue takes `message` (returns no
  // error) or the connection has ended (returns ErrEndOfStream, and the
  // record is not queued). No error means only that the record is queued:
  // the writer worker encodes it later, so the sender must leave the record
  // unchanged. A record of an unregistered kind is queued all the same; the
  // writer worker reports it. A Send that waits on a full queue returns as
  // soon as the writer worker has taken a record and so freed a place. Any
  // thread may call it, handlers included (a handler that sends on its own
  // connection waits while the queue is full).
  // REQUIRES: `message` refers to a record.
  std::error_code Send(Message message);

  // The queue that Send() fills and the writer worker empties. A record put
  // into it directly is written in its turn, but the put waits only for
  // room: it does not end when the connection ends. Never closed.
  platform::sync::Queue<Message>& Outgoing() { return outgoing_; }

  // Closed by the reader worker, as its last act, when a read has failed
  // and been reported. Wait on it to learn that the connection has ended.
  const platform::sync::Signal& Closed() const { return closed_; }

  // Routes every arriving record of `prototype`'s type to `handler`, in
  // place of an earlier handler for that type. Only the prototype's type is
  // used; an absent prototype routes the absent messages (frames whose
  // payload is null). A prototype of a type that is no registered kind is
  // stored but never called.
  // REQUIRES: before Start(); `handler` is not empty.
  void Handle(const Message& prototype, MessageHandler handler);

  // Receives every arriving record whose type has no handler; an empty
  // handler removes it, so those records are reported at info level again.
  // REQUIRES: before Start().
  void SetDefaultHandler(MessageHandler handler);

 private:
  void runReader();
  void runWriter();
  void dispatch(Message message);

  platform::io::ByteStream& stream_;
  platform::sync::Queue<Message> outgoing_;
  platform::sync::Signal closed_;
  // Written only before Start(), then read by the reader worker alone:
  // launching the worker makes the writes visible to it, so no lock. A few
  // entries at most, so a flat table searched in order.
  std::vector<std::pair<const platform::json::RecordType*, MessageHandler>>
      handlers_;
  MessageHandler defaultHandler_;
  std::thread reader_;
  std::thread writer_;
};

}  // namespace wirecore::messaging
