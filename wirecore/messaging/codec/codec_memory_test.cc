// The codec when memory runs out: every allocation that a read, a decode or
// a write makes is failed in turn, and each failure must come back as the
// call's error, never as an exception.
//
// This file replaces the global operator new of the test program. The
// replacement only fails allocations while a FailingAllocations object lives
// on the calling thread; everywhere else it is plain malloc.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "wirecore/messaging/codec/codec.h"
#include "wirecore/platform/io/memory_stream.h"

namespace {

// Allocations the calling thread may still make before they fail; negative:
// no limit.
thread_local std::int64_t allocationsLeft = -1;
thread_local bool allocationFailed = false;

void* allocate(std::size_t size) {
  if (allocationsLeft == 0) {
    allocationFailed = true;
    throw std::bad_alloc();
  }
  if (allocationsLeft > 0) --allocationsLeft;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

// The whole family but the aligned forms, which stay the library's own (and
// keep their own matching deletes).
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace wirecore::messaging {
namespace {

using platform::io::IoResult;
using platform::io::MemoryStream;
using platform::json::RecordType;

// While it lives, the calling thread's allocations fail from the
// `allowed`+1st on.
class FailingAllocations {
 public:
  explicit FailingAllocations(std::int64_t allowed) {
    allocationsLeft = allowed;
    allocationFailed = false;
  }
  ~FailingAllocations() { allocationsLeft = -1; }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;

  // True iff an allocation has been failed.
  static bool Failed() { return allocationFailed; }
};

struct Triple {
  std::string a;
  std::string b;
};
BOOST_DESCRIBE_STRUCT(Triple, (), (a, b))

struct Heavy {
  std::string text;
  std::vector<Triple> list;
  std::map<std::string, std::string> map;
};
BOOST_DESCRIBE_STRUCT(Heavy, (), (text, list, map))

MessageCodec makeCodec() {
  MessageCodec::TypeTable typesById{{'h', &RecordType::Of<Heavy>()}};
  MessageCodec::IdTable idsByType{{&RecordType::Of<Heavy>(), 'h'}};
  return MessageCodec(std::move(typesById), std::move(idsByType), 1 << 20);
}

// A writer that keeps only the number of bytes it was given, so that writing
// allocates nothing of its own.
class CountingWriter final : public platform::io::Writer {
 public:
  IoResult Write(std::string_view bytes) override {
    written += bytes.size();
    return {bytes.size(), {}};
  }
  std::size_t written = 0;
};

Message heavyMessage(std::size_t textSize) {
  Heavy heavy;
  heavy.text = std::string(textSize, 't');
  for (int i = 0; i < 20; ++i) {
    heavy.list.push_back({std::string(40, 'a'), "b"});
    heavy.map[std::string(30, 'k') + std::to_string(i)] = std::string(20, 'v');
  }
  return Message::Make<Heavy>(std::move(heavy));
}

TEST(MessageCodecMemory, ReportsEachFailedAllocationOfAReadAsItsError) {
  const MessageCodec codec = makeCodec();
  MemoryStream out;
  // The text goes beyond the payload buffer's inline room.
  ASSERT_FALSE(codec.WriteMessage(out, heavyMessage(600)));
  const std::string frame = out.Written();
  for (std::int64_t allowed = 0;; ++allowed) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
    MemoryStream in(frame);
    MemoryStream intoStream(frame);
    auto destination = std::make_shared<Heavy>();
    const Message into(destination);
    ReadResult read;
    std::error_code intoError;
    bool failed = false;
    {
      FailingAllocations failing(allowed);
      read = codec.ReadMessage(in);
      failed = FailingAllocations::Failed();
    }
    {
      FailingAllocations failing(allowed);
      intoError = codec.ReadMessageInto(intoStream, into);
    }
    // Only a payload buffer that cannot be made leaves the payload unread.
    EXPECT_TRUE(in.Position() == frame.size() || in.Position() == 9u)
        << in.Position();
    if (!failed) {
      ASSERT_FALSE(read.error) << read.error.message();
      EXPECT_FALSE(intoError) << intoError.message();
      EXPECT_EQ(read.message.As<Heavy>()->map.size(), 20u);
      EXPECT_GT(allowed, 20) << "every allocation of the read was tried";
      break;
    }
    EXPECT_EQ(read.error, std::errc::not_enough_memory);
    EXPECT_FALSE(read.message);
    // Into a destination that exists, a read needs fewer allocations.
    if (intoError) {
      EXPECT_EQ(intoError, std::errc::not_enough_memory);
    } else {
      EXPECT_EQ(destination->map.size(), 20u);
    }
  }
}

TEST(MessageCodecMemory, ReportsEachFailedAllocationOfAWriteAsItsError) {
  const MessageCodec codec = makeCodec();
  // A frame beyond what the thread's frame buffer keeps between writes, so
  // that every write allocates its buffer anew.
  const Message message = heavyMessage(100000);
  {
    CountingWriter warm;  // the thread's buffer itself is made here
    ASSERT_FALSE(codec.WriteMessage(warm, message));
  }
  for (std::int64_t allowed = 0;; ++allowed) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
    CountingWriter writer;
    std::error_code error;
    bool failed = false;
    std::string frame = "stale";
    std::error_code encodeError;
    {
      FailingAllocations failing(allowed);
      error = codec.WriteMessage(writer, message);
      failed = FailingAllocations::Failed();
    }
    {
      std::string().swap(frame);
      FailingAllocations failing(allowed);
      encodeError = codec.encodeFrame(message, frame);
    }
    if (!failed) {
      EXPECT_FALSE(error) << error.message();
      EXPECT_GT(writer.written, 100000u);
      EXPECT_GT(allowed, 0) << "the write allocated its frame buffer";
      break;
    }
    EXPECT_EQ(error, std::errc::not_enough_memory);
    EXPECT_EQ(writer.written, 0u) << "nothing reaches the stream";
    if (encodeError) {
      EXPECT_EQ(encodeError, std::errc::not_enough_memory);
      EXPECT_TRUE(frame.empty());
    }
  }
}

}  // namespace
}  // namespace wirecore::messaging
