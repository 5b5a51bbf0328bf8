#include "wirecore/messaging/connection/message_connection.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/describe.hpp>
#include <boost/json.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "wirecore/logging/log.h"
#include "wirecore/messaging/codec/errors.h"
#include "wirecore/messaging/connection/kinds.h"
#include "wirecore/messaging/connection/shared_codec.h"
#include "wirecore/platform/io/errors.h"
#include "wirecore/platform/io/handle_stream.h"
#include "wirecore/platform/io/memory_stream.h"
#include "wirecore/platform/io/memory_writer.h"
#include "wirecore/platform/io/socket_stream.h"
#include "wirecore/platform/log/settings.h"

namespace wirecore::messaging {

// A record type that no kind registers: the codec refuses to frame it.
struct Unregistered {
  std::string text;
};
// Boost.Describe looks this description up through the struct's own namespace, so it stands here
// beside the struct and outside the unnamed namespace below. The empty parentheses mean there are
// no base classes.
BOOST_DESCRIBE_STRUCT(Unregistered, (), (text))

namespace {

namespace plog = platform::log;
using platform::io::ErrEndOfStream;
using platform::io::IoResult;
using platform::io::MemoryStream;
using platform::io::MemoryWriter;
using platform::io::SocketStream;
using platform::json::RecordType;

template <class T>
MessageTypeId idOf() {
  // The map is keyed by the address of the type's descriptor, so this relies on Of<T>() yielding
  // the same object here as it did when the codec was built. T must be a registered kind.
  return SharedCodec().idsByType().at(&RecordType::Of<T>());
}

// One frame with any identifier and payload, for frames the codec would
// never write.
std::string rawFrame(MessageTypeId id, std::string_view payload) {
  std::string frame(kFrameHeaderSize, '\0');
  frame[0] = static_cast<char>(id);
  // The identifier takes byte 0 and the length starts at byte 1. The true payload size is written
  // here; the cases that need a false length overwrite those eight bytes afterwards.
  PutFrameLength(frame.data() + 1, static_cast<std::int64_t>(payload.size()));
  frame += payload;
  return frame;
}

std::string frameOf(const Message& message) {
  std::string frame;
  // An error code converts to true when it holds an error, so EXPECT_FALSE means success here and
  // throughout these tests. A failed encoding marks the test as failed, but the function still
  // returns whatever is in the string.
  EXPECT_FALSE(SharedCodec().encodeFrame(message, frame));
  return frame;
}

Message kind2(std::string a, std::string b) {
  return Message::Make<MessageKind2>(std::move(a), std::move(b));
}

// What the report of an error value reads like.
std::string shown(std::error_code error) { return error.message(); }

struct Report {
  std::string level;
  std::string message;
  bool operator==(const Report&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and uses it to print both vectors
// when a comparison of reports fails.
std::ostream& operator<<(std::ostream& out, const Report& r) {
  return out << r.level << ": " << r.message;
}

// Collects what the handlers of a connection receive, from the reader
// worker, for the test thread to wait on.
class Inbox {
 public:
  // The returned handler keeps a pointer to this Inbox, so the Inbox must outlive the connection
  // that may call it. That is why the tests declare the Inbox before the connection. Several
  // handlers with different tags can share one Inbox, and their records then stay in a single
  // arrival order.
  MessageHandler Handler(std::string tag) {
    return [this, tag = std::move(tag)](Message message) {
      std::lock_guard lock(mutex_);
      got_.emplace_back(tag, std::move(message));
      changed_.notify_all();
    };
  }

  // Blocks until `count` records have arrived; returns them all.
  std::vector<std::pair<std::string, Message>> WaitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    // There is no time limit: if fewer than `count` records ever arrive, the test hangs here
    // instead of failing. More than `count` may be returned, so callers check the size themselves.
    changed_.wait(lock, [&] { return got_.size() >= count; });
    return got_;
  }

  // Does not wait, so it gives a full answer only once the reader has finished, after
  // Closed().Wait() or the connection's destructor, or after a WaitFor call.
  std::vector<std::string> Tags() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> tags;
    for (const auto& [tag, message] : got_) tags.push_back(tag);
    return tags;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, Message>> got_;
};

// Builds the shared codec and publishes loggers that write to memory, so a
// test can read every report a connection makes.
class Connection : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSharedCodec();
    // Trace level lets the info reports about unhandled records through as well as the errors. The
    // level and the published loggers are global, so each test sets them again, with the new
    // writers of its own fixture object.
    plog::SetGlobalLevel(plog::Level::kTrace);
    logging::PublishLoggers({logging::Logger(plog::WrapWriter(file_)),
                             logging::Logger(plog::WrapWriter(console_)),
                             logging::Logger(plog::WrapWriter(combined_))});
  }

  // The reports so far, in order. Each must have gone to the combined
  // logger (TargetBoth) alone, as one JSON record per write.
  std::vector<Report> reports() {
    EXPECT_TRUE(file_->Calls().empty());
    EXPECT_TRUE(console_->Calls().empty());
    std::vector<Report> out;
    for (const std::string& call : combined_->Calls()) {
      // A write that is not one complete JSON document makes parse throw, which fails the test. A
      // missing member does the same: operator[] inserts a null for it, and as_string throws on a
      // null.
      boost::json::object record = boost::json::parse(call).as_object();
      out.push_back({std::string(record["level"].as_string()),
                     std::string(record["message"].as_string())});
    }
    return out;
  }

  // Blocks until the connection has made `count` reports in all.
  void waitForReports(std::size_t count) { combined_->WaitForCalls(count); }

  std::shared_ptr<MemoryWriter> file_ = std::make_shared<MemoryWriter>();
  std::shared_ptr<MemoryWriter> console_ = std::make_shared<MemoryWriter>();
  std::shared_ptr<MemoryWriter> combined_ = std::make_shared<MemoryWriter>();
};

// The three helpers from here on spell the report texts out instead of using the format constants,
// so a changed wording in the connection makes the comparisons fail.
Report readError(std::error_code error) {
  return {"error", "connection ended: failed to read message: " + shown(error)};
}
Report unhandled(std::string shownRecord) {
  return {"info", "connection: no handler for the message: " + shownRecord};
}
Report writeError(std::error_code error) {
  return {"error", "writing a message: " + shown(error)};
}

TEST(ReportFormats, HaveTheirFixedLengthsAndOnePlaceholder) {
  const std::pair<std::string_view, std::size_t> formats[] = {
      {readErrorFormat, 44},
      {unhandledMessageFormat, 42},
      {writeErrorFormat, 21}};
  // The lengths include the two characters of the placeholder. For the read error, "connection
  // ended: " is 18 characters and "failed to read message: " is 24, which with "{}" gives 44.
  for (const auto& [format, length] : formats) {
    SCOPED_TRACE(format);
    EXPECT_EQ(format.size(), length);
    // Equal first and last positions mean that there is at most one placeholder. They are also
    // equal when there is none, as both are then npos, so the next check is needed to rule that
    // out.
    EXPECT_EQ(format.find("{}"), format.rfind("{}"));
    EXPECT_NE(format.find("{}"), std::string_view::npos);
  }
}

TEST_F(Connection, ACleanEndIsReportedOnceAndClosesTheSignal) {
  // The stream is not held open, so the reader meets the end of the input directly after the
  // second frame, on a frame boundary. That is what makes this a clean end and not an unexpected
  // one.
  MemoryStream stream(frameOf(kind2("a", "1")) + frameOf(kind2("b", "2")));
  Inbox inbox;
  {
    MessageConnection connection(stream);
    connection.Handle(Message::Make<MessageKind2>(), inbox.Handler("two"));
    connection.Start();
    connection.Closed().Wait();
    // The report comes before the close.
    EXPECT_EQ(reports(), std::vector<Report>{readError(ErrEndOfStream)});
    EXPECT_EQ(connection.Send(kind2("late", "")), ErrEndOfStream);
  }  // the writer worker ends too: the destructor returns
  auto got = inbox.WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(*got[0].second.As<MessageKind2>(), (MessageKind2{"a", "1"}));
  EXPECT_EQ(*got[1].second.As<MessageKind2>(), (MessageKind2{"b", "2"}));
  EXPECT_EQ(stream.Written(), "") << "nothing sent after the end is written";
}

TEST_F(Connection, EndsAtTheFirstBadFrameAndReadsNothingAfterIt) {
  const std::string after = frameOf(kind2("never", "read"));
  struct Case {
    const char* why;
    std::string frame;
    std::error_code want;   // empty: the JSON coder's error, whatever it is
    std::string rest = "";  // what follows the bad frame on the stream
  };
  // The length is stored with its highest byte first. Starting it with 0x7f gives a huge positive
  // number, while seven 0xff bytes and 0xfe give -2. The explicit count of 8 in replace is needed
  // because the first literal contains zero bytes. Cutting a frame to 14 bytes keeps the
  // identifier, the eight length bytes and five bytes of payload; cutting it to 1 keeps the
  // identifier alone.
  const Case cases[] = {
      {"an unregistered identifier", rawFrame(0x00, "{}"),
       ErrUnknownMessageType, after},
      {"a payload that is no JSON",
       rawFrame(idOf<MessageKind2>(), "{nope"),
       {},
       after},
      {"a member that does not fit its field",
       rawFrame(idOf<MessageKind2>(), R"({"text1":5})"),
       {},
       after},
      {"a length above the limit",
       rawFrame(idOf<MessageKind3>(), "{}")
           .replace(1, 8, "\x7f\0\0\0\0\0\0\0", 8),
       ErrMessageTooLarge, after},
      {"a negative length",
       rawFrame(idOf<MessageKind3>(), "{}")
           .replace(1, 8, "\xff\xff\xff\xff\xff\xff\xff\xfe", 8),
       ErrInvalidLength, after},
      {"a stream that ends inside a payload",
       frameOf(kind2("cut", "short")).substr(0, 14),
       platform::io::ErrUnexpectedEndOfStream},
      {"a stream that ends right after an identifier",
       frameOf(kind2("cut", "short")).substr(0, 1),
       platform::io::ErrUnexpectedEndOfStream},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The fixture's writer lives through the whole loop, so without this the reports of earlier
    // cases would be counted against the current one.
    combined_->Clear();
    MemoryStream stream(frameOf(kind2("first", "")) + c.frame + c.rest);
    Inbox inbox;
    {
      MessageConnection connection(stream);
      connection.SetDefaultHandler(inbox.Handler("any"));
      connection.Start();
      connection.Closed().Wait();
    }
    EXPECT_EQ(inbox.Tags(), std::vector<std::string>{"any"})
        << "only the good first frame";
    std::vector<Report> got = reports();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].level, "error");
    EXPECT_TRUE(got[0].message.starts_with(
        "connection ended: failed to read message: "))
        << got[0].message;
    // An empty error code converts to false, so for the JSON cases only the level and the fixed
    // beginning of the message are checked.
    if (c.want) {
      EXPECT_EQ(got[0], readError(c.want));
    }
    // Comparing only the tail allows for bytes of the bad frame itself that were left unread
    // before it. In the two cut-off cases `rest` is empty and the check holds trivially.
    EXPECT_TRUE(stream.Remaining().ends_with(c.rest))
        << "what follows stays unread";
  }
}

TEST_F(Connection, ReportsEveryUnhandledRecordAtInfoAndReadsOn) {
  const Message ping = Message(std::make_shared<MessageKind9>(
      MessageKind9{"x", "y", 7, "", "", 1, 2, "z"}));
  MemoryStream stream(frameOf(ping) + frameOf(Message::Make<MessageKind3>()) +
                      frameOf(Message::Make<MessageKind10>("bare")) +
                      frameOf(kind2("handled", "")));
  Inbox inbox;
  {
    MessageConnection connection(stream);
    connection.Handle(Message::Make<MessageKind2>(), inbox.Handler("two"));
    connection.Start();
    connection.Closed().Wait();
  }
  // The handled record is the last of four, so its arrival shows that the three unhandled ones
  // before it did not stop the reading.
  EXPECT_EQ(inbox.Tags(), std::vector<std::string>{"two"});
  EXPECT_EQ(
      reports(),
      (std::vector<Report>{
          unhandled(
              R"(MessageKind9 {"text1":"x","text2":"y","number":7,"text3":"","text4":"","short1":1,"short2":2,"text5":"z"})"),
          unhandled("MessageKind3 {}"),
          unhandled(R"(MessageKind10 "bare")"),
          readError(ErrEndOfStream),
      }));
}

TEST_F(Connection, ShowsPeerTextWithItsControlBytesEscaped) {
  // A peer's text that would end the console line and recolour the
  // terminal reaches the report only as JSON escapes.
  MemoryStream stream(frameOf(kind2("\x1b[31mred\nfake line\r", "\x7f\x07")));
  {
    MessageConnection connection(stream);
    connection.Start();
    connection.Closed().Wait();
  }
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(
      got[0],
      unhandled(
          R"(MessageKind2 {"text1":"\u001b[31mred\nfake line\r","text2":"\u007f\u0007"})"));
  // The cast matters where plain char is signed: bytes from 0x80 up would otherwise be negative
  // and fail the comparison. The byte 0x7f would pass this loop, so its escaping is covered only
  // by the exact comparison above.
  for (char c : got[0].message) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
}

// The UTF-8 form of one character.
std::string utf8(char32_t c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  if (c < 0x800) {
    return {static_cast<char>(0xC0 | (c >> 6)),
            static_cast<char>(0x80 | (c & 0x3F))};
  }
  return {static_cast<char>(0xE0 | (c >> 12)),
          static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F))};
}

TEST_F(Connection, ShowsNoCharacterThatATerminalActsOnRaw) {
  // Well-formed UTF-8 that the wire form keeps as it is, but that a
  // terminal acts on: every C1 control (U+009B starts an escape sequence,
  // U+0085 ends a line), the line and paragraph separators, and the
  // bidirectional overrides and isolates. The report shows each as an
  // escape and stays JSON of the same text.
  std::vector<char32_t> characters;
  for (char32_t c = 0x80; c <= 0x9F; ++c) characters.push_back(c);
  for (char32_t c = 0x2028; c <= 0x202E; ++c) characters.push_back(c);
  for (char32_t c = 0x2066; c <= 0x2069; ++c) characters.push_back(c);
  std::string frames;
  for (char32_t c : characters) {
    const std::string frame =
        frameOf(Message::Make<MessageKind6>("a" + utf8(c) + "b", utf8(c)));
    EXPECT_NE(frame.find(utf8(c)), std::string::npos)
        << "the wire carries the text as it is";
    frames += frame;
  }
  MemoryStream stream(frames);
  {
    MessageConnection connection(stream);
    connection.Start();
    connection.Closed().Wait();
  }
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), characters.size() + 1);
  const std::vector<std::string> records = combined_->Calls();
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const unsigned code = static_cast<unsigned>(characters[i]);
    SCOPED_TRACE(code);
    const std::string escape = fmt::format("\\u{:04x}", code);
    EXPECT_EQ(got[i], unhandled(R"(MessageKind6 {"text1":"a)" + escape +
                                R"(b","text2":")" + escape + R"("})"));
    // Neither the report's record nor its message holds the bytes.
    EXPECT_EQ(records[i].find(utf8(characters[i])), std::string::npos);
    EXPECT_EQ(got[i].message.find(utf8(characters[i])), std::string::npos);
    const std::string_view json =
        std::string_view(got[i].message).substr(got[i].message.find('{'));
    boost::json::object shownRecord = boost::json::parse(json).as_object();
    EXPECT_EQ(shownRecord["text1"].as_string(),
              "a" + utf8(characters[i]) + "b");
  }
  EXPECT_EQ(got.back(), readError(ErrEndOfStream));
}

TEST_F(Connection, RoutesByTypeWithTheLaterHandlerAndTheAbsentPrototype) {
  MemoryStream stream(frameOf(kind2("a", "")) +
                      rawFrame(idOf<MessageKind2>(), "null") +
                      frameOf(Message::Make<MessageKind6>("six", "")) +
                      frameOf(Message::Make<MessageKind8>()) +
                      rawFrame(idOf<MessageKind9>(), "null"));
  Inbox inbox;
  {
    MessageConnection connection(stream);
    connection.Handle(Message::Make<MessageKind2>(),
                      inbox.Handler("first two"));
    // A second registration for the same type replaces the first. Only the prototype's type
    // counts, so its field values have no influence on which records match.
    connection.Handle(Message::Make<MessageKind2>("ignored", "content"),
                      inbox.Handler("two"));
    // A prototype without a record registers the handler for null payloads, whatever identifier
    // the frame carries. Here it receives the null frames of both MessageKind2 and MessageKind9,
    // though the first of these has a handler for its own kind.
    connection.Handle(Message(), inbox.Handler("absent"));
    connection.Handle(Message::Make<MessageKind6>(), inbox.Handler("six"));
    // Registering a type that has no identifier is accepted, but no frame can decode to it, so the
    // handler stays idle.
    connection.Handle(Message::Make<Unregistered>(),
                      inbox.Handler("never called"));
    connection.Start();
    connection.Closed().Wait();
  }
  // Five frames arrive but only four are delivered: the MessageKind8 frame has no handler and
  // shows up in the reports instead.
  auto got = inbox.WaitFor(4);
  EXPECT_EQ(inbox.Tags(),
            (std::vector<std::string>{"two", "absent", "six", "absent"}));
  EXPECT_FALSE(got[1].second) << "a null payload arrives as an absent message";
  EXPECT_EQ(got[1].second.Type(), nullptr);
  EXPECT_EQ(reports(), (std::vector<Report>{
                           unhandled(R"(MessageKind8 {"text1":"","text2":""})"),
                           readError(ErrEndOfStream)}));
}

TEST_F(Connection, ReportsAnAbsentMessageWithoutAHandlerAsNull) {
  MemoryStream stream(rawFrame(idOf<MessageKind2>(), "null") +
                      frameOf(kind2("after", "")));
  Inbox inbox;
  {
    MessageConnection connection(stream);
    connection.Handle(Message::Make<MessageKind2>(), inbox.Handler("two"));
    connection.Start();
    connection.Closed().Wait();
  }
  // Only the second frame is delivered. The null payload carries the identifier of MessageKind2
  // but does not go to that kind's handler, and with no absent or default handler it is reported
  // as a bare "null", without a type name.
  EXPECT_EQ(inbox.Tags(), std::vector<std::string>{"two"});
  EXPECT_EQ(reports(), (std::vector<Report>{unhandled("null"),
                                            readError(ErrEndOfStream)}));
}

TEST_F(Connection, AnEmptyDefaultHandlerRemovesTheEarlierOne) {
  MemoryStream stream(frameOf(Message::Make<MessageKind12>()));
  Inbox inbox;
  {
    MessageConnection connection(stream);
    connection.SetDefaultHandler(inbox.Handler("default"));
    // Passing nullptr puts the connection back in the state without a default handler, so the
    // record is reported as unhandled instead of being dropped silently.
    connection.SetDefaultHandler(nullptr);
    connection.Start();
    connection.Closed().Wait();
  }
  EXPECT_TRUE(inbox.Tags().empty());
  EXPECT_EQ(reports(), (std::vector<Report>{unhandled("MessageKind12 {}"),
                                            readError(ErrEndOfStream)}));
}

TEST_F(Connection, ABlockingHandlerHoldsReadingButNotWriting) {
  MemoryStream stream(frameOf(kind2("blocks", "")) +
                      frameOf(kind2("waits", "")));
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool release = false;
  Inbox inbox;
  MessageConnection connection(stream);
  connection.Handle(Message::Make<MessageKind2>(), [&](Message message) {
    std::unique_lock lock(mutex);
    // Only the first record blocks. The second finds `entered` already set and goes straight to
    // the Inbox, so one release is enough for the reader to finish.
    if (!entered) {
      entered = true;
      changed.notify_all();
      // Waiting gives up the mutex, which lets the test thread see `entered` and later set
      // `release`. The locals captured by reference are declared before the connection, so they
      // outlive its reader.
      changed.wait(lock, [&] { return release; });
    }
    inbox.Handler("two")(std::move(message));
  });
  connection.Start();
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return entered; });
  }
  // Sampled only after the handler has reported that it is running. The reader is then inside the
  // handler, so a later change in either number would mean that it read ahead.
  const std::size_t readsWhileBlocked = stream.Reads();
  const std::size_t position = stream.Position();
  EXPECT_FALSE(connection.Send(Message::Make<MessageKind3>()));
  EXPECT_FALSE(connection.Send(Message::Make<MessageKind12>()));
  stream.WaitForWrites(2);  // written while the handler still blocks
  EXPECT_EQ(stream.Written(), frameOf(Message::Make<MessageKind3>()) +
                                  frameOf(Message::Make<MessageKind12>()));
  EXPECT_EQ(stream.Reads(), readsWhileBlocked)
      << "no read while a handler runs";
  EXPECT_EQ(stream.Position(), position);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  connection.Closed().Wait();
  EXPECT_EQ(inbox.Tags(), (std::vector<std::string>{"two", "two"}));
}

TEST_F(Connection, ReportsARecordOfNoRegisteredKindAndWritesTheNext) {
  MemoryStream stream;
  // An empty stream would otherwise be at its end at once, and the connection could close before
  // the writer had done its work. CloseInput later supplies that end, so that the destructor can
  // return.
  stream.HoldOpen();
  {
    MessageConnection connection(stream);
    // Send succeeds even for a record that cannot be framed, since it only queues it. The refusal
    // comes up in the writer and is seen as a report. Both sends come before Start, so records may
    // be queued before the workers run.
    EXPECT_FALSE(connection.Send(Message::Make<Unregistered>("x")));
    EXPECT_FALSE(connection.Send(kind2("next", "")));
    connection.Start();
    stream.WaitForWrites(1);
    stream.CloseInput();
  }
  EXPECT_EQ(stream.Writes(),
            std::vector<std::string>{frameOf(kind2("next", ""))});
  EXPECT_EQ(reports(), (std::vector<Report>{writeError(ErrUnknownMessageType),
                                            readError(ErrEndOfStream)}));
}

TEST_F(Connection, FailedWritesLoseTheirRecordsButTheConnectionReadsOn) {
  const std::error_code broken = std::make_error_code(std::errc::broken_pipe);
  MemoryStream stream;
  stream.HoldOpen();
  stream.FailWritesWith(broken, 3);
  Inbox inbox;
  {
    MessageConnection connection(stream);
    connection.Handle(Message::Make<MessageKind2>(), inbox.Handler("two"));
    connection.Start();
    for (int i = 0; i < 3; ++i)
      EXPECT_FALSE(connection.Send(Message::Make<MessageKind3>()));
    // The writer worker reports each failure after its write returns: wait
    // for the reports themselves before the reader worker may make its own.
    waitForReports(3);
    stream.Append(frameOf(kind2("still", "reading")));
    inbox.WaitFor(1);
    EXPECT_FALSE(connection.Closed().IsClosed());
    stream.CloseInput();
  }
  EXPECT_EQ(reports(), (std::vector<Report>{
                           writeError(broken), writeError(broken),
                           writeError(broken), readError(ErrEndOfStream)}));
}

// A stream whose writes wait at a gate until the test lets them through,
// one at a time or all at once; reads come from a MemoryStream.
class GatedStream final : public platform::io::ByteStream {
 public:
  explicit GatedStream(MemoryStream& inner) : inner_(inner) {}
  IoResult Read(std::span<char> buffer) override { return inner_.Read(buffer); }
  IoResult Write(std::string_view bytes) override {
    std::unique_lock lock(mutex_);
    const int mine = arrived_++;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_ || mine < passes_; });
    lock.unlock();
    return inner_.Write(bytes);
  }
  // Blocks until `count` writes have reached the gate.
  void WaitUntilWritesArrived(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return arrived_ >= count; });
  }
  void WaitUntilAWriteWaits() { WaitUntilWritesArrived(1); }
  // Lets the next write through.
  void PassOne() {
    std::lock_guard lock(mutex_);
    ++passes_;
    changed_.notify_all();
  }
  // Lets every write through, from now on.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  MemoryStream& inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;  // all guarded by mutex_
  int passes_ = 0;
  bool open_ = false;
};

// A one-shot event that a test can wait for with a bound, so that a fault
// fails the test instead of hanging it.
class Event {
 public:
  void Set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  [[nodiscard]] bool WaitUpTo(std::chrono::seconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;  // guarded by mutex_
};

TEST_F(Connection, AWaitingSendReturnsAsSoonAsTheWriterFreesOnePlace) {
  // Capacity 4: the writer worker holds one record at the gate and four
  // fill the queue, so the next Send waits. The gate lets one write
  // through; the writer takes the next record (three of four places used)
  // and waits at the gate again. The waiting Send must return now, not
  // once the queue has drained further.
  MemoryStream inner;
  inner.HoldOpen();
  GatedStream stream(inner);
  std::vector<Message> records;
  for (int i = 0; i < 6; ++i) records.push_back(kind2(std::to_string(i), ""));
  {
    MessageConnection connection(stream, /*queueCapacity=*/4);
    connection.Start();
    EXPECT_FALSE(connection.Send(records[0]));
    stream.WaitUntilWritesArrived(1);  // the writer holds records[0]
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(connection.Send(records[i]));
    Event returned;
    std::error_code sendError = platform::io::ErrShortWrite;
    std::thread sender([&] {
      sendError = connection.Send(records[5]);
      returned.Set();
    });
    // Send waits on the full queue before a place frees.
    while (connection.Outgoing().WaitingPutters() == 0)
      std::this_thread::yield();
    stream.PassOne();
    stream.WaitUntilWritesArrived(2);  // the writer took records[1]
    EXPECT_TRUE(returned.WaitUpTo(std::chrono::seconds(20)))
        << "Send still waits with a place free";
    stream.Open();  // lets everything through, so a waiting Send returns
    sender.join();
    EXPECT_FALSE(sendError);
    inner.CloseInput();
  }
  std::string all;
  for (const Message& m : records) all += frameOf(m);
  EXPECT_EQ(inner.Written(), all);
  EXPECT_EQ(reports(), std::vector<Report>{readError(ErrEndOfStream)});
}

TEST_F(Connection,
       ShutdownEndsAWriteBlockedOnAFullPipeAndTheDestructorReturns) {
  // The peer never reads: the writer worker's first write fills the pipe
  // and waits for room that never comes. Shutting this end down must fail
  // that write and the one queued behind it and end the reader, so the
  // destructor returns whatever the peer does.
  auto pair = platform::io::HandleStream::PipePair();
  ASSERT_FALSE(pair.error) << pair.error.message();
  const Message big = Message::Make<MessageKind10>(std::string(4 << 20, 'x'));
  {
    MessageConnection connection(*pair.first);
    connection.Start();
    EXPECT_FALSE(connection.Send(big));
    EXPECT_FALSE(connection.Send(big));
    char first[1];
    ASSERT_FALSE(pair.second->Read(first).error) << "the write is under way";
    pair.first->Shutdown();
  }
  // The reader's report and the writer's two come from two workers, in
  // either order.
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(std::count(got.begin(), got.end(), readError(ErrEndOfStream)), 1);
  EXPECT_EQ(std::count_if(got.begin(), got.end(),
                          [](const Report& r) {
                            return r.level == "error" &&
                                   r.message.starts_with("writing a message: ");
                          }),
            2);
}

TEST_F(Connection,
       SendAfterTheEndReturnsEndOfStreamAndQueuedRecordsAreStillWritten) {
  MemoryStream inner;
  inner.HoldOpen();
  GatedStream stream(inner);
  const Message a = kind2("a", ""), b = kind2("b", "");
  {
    MessageConnection connection(stream, /*queueCapacity=*/1);
    connection.Start();
    EXPECT_FALSE(connection.Send(a));
    stream.WaitUntilAWriteWaits();     // the writer holds `a` at the gate
    EXPECT_FALSE(connection.Send(b));  // the queue is full now
    inner.CloseInput();
    // The signal closes although the writer is still stuck at the gate, because it depends on the
    // reader alone.
    connection.Closed().Wait();
    // Full queue or free, after the end Send returns at once.
    EXPECT_EQ(connection.Send(kind2("c", "")), ErrEndOfStream);
    // The one queued record is `b`: `a` has already been taken by the writer, and the refused "c"
    // was not added.
    EXPECT_EQ(connection.Outgoing().Size(), 1u);
    // Must come before the connection goes out of scope, as its destructor waits for the writer,
    // which cannot finish while the gate is shut.
    stream.Open();
  }
  // `b` was queued before the end: the writer took it before the signal.
  EXPECT_EQ(inner.Written(), frameOf(a) + frameOf(b));
  EXPECT_EQ(reports(), std::vector<Report>{readError(ErrEndOfStream)});
}

TEST_F(Connection, EveryWaiterSeesTheEndAlsoLongAfter) {
  MemoryStream stream;
  stream.HoldOpen();
  MessageConnection connection(stream);
  connection.Start();
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] { connection.Closed().Wait(); });
  stream.CloseInput();
  for (std::thread& t : waiters) t.join();
  EXPECT_TRUE(connection.Closed().IsClosed());
  // Starts waiting only after the end is known, which shows that the signal stays closed and does
  // not merely wake those already waiting.
  std::thread late([&] { connection.Closed().Wait(); });
  late.join();
}

// Every kind, with every field set where it has fields.
std::vector<Message> oneOfEachKind() {
  // The values include the limits of the integer fields, such as INT64_MIN, INT64_MAX, 65535 and
  // 0, and a non-ASCII letter, so that a loss of range or a damaged encoding shows up in the round
  // trip.
  return {
      Message::Make<MessageKind1>("a", "b", "c", "d", "e", "f", "g", -5, "h",
                                  "i", "j"),
      kind2("two", "2"),
      Message::Make<MessageKind3>(),
      Message::Make<MessageKind4>("a", "b", INT64_MIN, "c"),
      Message::Make<MessageKind5>("a", "b", "c", INT64_MAX),
      Message::Make<MessageKind6>("six", "6"),
      Message::Make<MessageKind7>(
          "seven", std::vector<TextTriple>{{"x", "y", "z"}},
          std::map<std::string, std::string>{{"k", "v"}}),
      Message::Make<MessageKind8>("eight", "8"),
      Message(std::make_shared<MessageKind9>(
          MessageKind9{"a", "b", 9, "c", "d", 65535, 0, "é"})),
      Message::Make<MessageKind10>("ten"),
      Message::Make<MessageKind11>("eleven", "11"),
      Message::Make<MessageKind12>(),
      Message::Make<MessageKind13>("a", "b", "c", "d", "e"),
  };
}

// Two connections over the two ends of `first` and `second`, each sending a
// record of every kind; `end` then ends the streams.
void exchangeEveryKind(platform::io::ByteStream& first,
                       platform::io::ByteStream& second,
                       const std::function<void()>& end) {
  const std::vector<Message> sent = oneOfEachKind();
  // The order of these locals matters on the way out: `ender` goes first and ends the streams,
  // then the connections join their workers, and the inboxes that those workers fill go last.
  Inbox atFirst, atSecond;
  MessageConnection a(first);
  MessageConnection b(second);
  a.SetDefaultHandler(atFirst.Handler("first"));
  b.SetDefaultHandler(atSecond.Handler("second"));
  // Ends the streams however this returns, so that the connections'
  // destructors find their workers ending.
  struct Ender {
    const std::function<void()>& end;
    ~Ender() { end(); }
  } ender{end};
  a.Start();
  b.Start();
  for (const Message& m : sent) {
    EXPECT_FALSE(a.Send(m));
    EXPECT_FALSE(b.Send(m));
  }
  for (Inbox* inbox : {&atFirst, &atSecond}) {
    auto got = inbox->WaitFor(sent.size());
    ASSERT_EQ(got.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      SCOPED_TRACE(sent[i].Type()->Name());
      ASSERT_EQ(got[i].second.Type(), sent[i].Type());
      EXPECT_NE(got[i].second.Record(), sent[i].Record())
          << "a new record per frame";
      std::string want, have;
      // The records are held without their static types here, so both are encoded through their
      // type descriptor and compared as text.
      ASSERT_FALSE(sent[i].Type()->Encode(sent[i].Record().get(), want));
      ASSERT_FALSE(
          got[i].second.Type()->Encode(got[i].second.Record().get(), have));
      EXPECT_EQ(have, want);
    }
  }
}

TEST_F(Connection, ExchangesEveryKindBothWaysOverALoopbackSocket) {
  auto pair = SocketStream::LoopbackPair();
  ASSERT_FALSE(pair.error) << pair.error.message();
  // Shutting one end down ends both connections: the other one at the clean
  // end of its stream.
  exchangeEveryKind(*pair.first, *pair.second, [&] { pair.first->Shutdown(); });
  EXPECT_EQ(reports(), (std::vector<Report>{readError(ErrEndOfStream),
                                            readError(ErrEndOfStream)}));
}

TEST_F(Connection, ExchangesEveryKindBothWaysOverPipes) {
  auto pair = platform::io::HandleStream::PipePair();
  ASSERT_FALSE(pair.error) << pair.error.message();
  // A pipe's peer sees the end only when the handles close, so both ends
  // are shut down here.
  exchangeEveryKind(*pair.first, *pair.second, [&] {
    pair.first->Shutdown();
    pair.second->Shutdown();
  });
  EXPECT_EQ(reports(), (std::vector<Report>{readError(ErrEndOfStream),
                                            readError(ErrEndOfStream)}));
}

TEST_F(Connection, ManySendersOverASocketArriveOnceInEachSendersOrder) {
  constexpr int kSenders = 4;
  constexpr int kEach = 2000;
  auto pair = SocketStream::LoopbackPair();
  ASSERT_FALSE(pair.error) << pair.error.message();
  std::vector<std::int64_t> next(kSenders, 0);
  std::int64_t total = 0;
  std::mutex mutex;
  std::condition_variable done;
  bool inOrder = true;
  {
    // With 8000 records passing through 16 places, the senders can find the queue full, so
    // blocking in Send is exercised as well as ordering.
    MessageConnection sender(*pair.first, /*queueCapacity=*/16);
    MessageConnection receiver(*pair.second);
    receiver.Handle(Message::Make<MessageKind4>(), [&](Message message) {
      auto record = message.As<MessageKind4>();
      const int who = std::stoi(record->text1);
      std::lock_guard lock(mutex);
      // The range tests come first so that `next` is not indexed out of bounds. If sender 2 is
      // expected to send 5, then a 5 moves its entry to 6; a repeated 5 or an early 7 clears
      // `inOrder`.
      if (who < 0 || who >= kSenders || record->number != next[who])
        inOrder = false;
      if (who >= 0 && who < kSenders) next[who] = record->number + 1;
      if (++total == kSenders * kEach) done.notify_all();
    });
    sender.Start();
    receiver.Start();
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
      senders.emplace_back([&, s] {
        for (int i = 0; i < kEach; ++i) {
          ASSERT_FALSE(sender.Send(
              Message::Make<MessageKind4>(std::to_string(s), "stress", i, "")));
        }
      });
    }
    for (std::thread& t : senders) t.join();
    {
      std::unique_lock lock(mutex);
      // Joining the senders shows only that everything was queued. Shutting the socket down before
      // the receiver has counted all 8000 could cut off records still on their way.
      done.wait(lock, [&] { return total == kSenders * kEach; });
    }
    pair.first->Shutdown();
    sender.Closed().Wait();
    receiver.Closed().Wait();
  }
  // Read without the mutex, which is fine because both connections are destroyed by now and no
  // handler can still be running.
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(total, kSenders * kEach);
  // Each sender's last number is 1999, so its entry must end at 2000. Together with the total of
  // 8000 and the order flag, this rules out lost and repeated records.
  for (int s = 0; s < kSenders; ++s)
    EXPECT_EQ(next[s], kEach) << "sender " << s;
  EXPECT_EQ(reports().size(), 2u) << "the two ends, nothing else";
}

}  // namespace
}  // namespace wirecore::messaging
