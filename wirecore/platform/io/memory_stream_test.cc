/*
 * Checks MemoryStream from the side of its caller: how input is split over reads, how each kind of
 * misbehaviour shows up, what failing writes keep, and how a held-open read waits. The reading
 * tests share drain, which reads until an error and can record each call's result for closer
 * checks.
 */
#include "wirecore/platform/io/memory_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace wirecore::platform::io {
namespace {

// Reads until an error, one call with a buffer of `room` bytes at a time,
// and returns what arrived; `calls` gets each read's count and error.
std::string drain(MemoryStream& stream, std::size_t room,
                  std::vector<IoResult>* calls = nullptr) {
  std::string all;
  // The cap ends the test if a stream never reports an error, instead of looping forever.
  for (int guard = 0; guard < 1000; ++guard) {
    std::string buffer(room, '\0');
    IoResult r = stream.Read(buffer);
    // Bytes are kept before the error is looked at, because one read may deliver both.
    all.append(buffer, 0, r.count);
    if (calls) calls->push_back(r);
    if (r.error) break;
  }
  return all;
}

TEST(MemoryStream, DeliversItsInputThenTheEndError) {
  MemoryStream stream("hello");
  std::vector<IoResult> calls;
  EXPECT_EQ(drain(stream, 3, &calls), "hello");
  // With room for 3 bytes the reads deliver "hel", "lo" and then nothing with the end error.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].count, 3u);
  EXPECT_EQ(calls[1].count, 2u);
  EXPECT_FALSE(calls[1].error);
  EXPECT_EQ(calls[2].count, 0u);
  EXPECT_EQ(calls[2].error, ErrEndOfStream);
  EXPECT_EQ(stream.Position(), 5u);
}

TEST(MemoryStream, MisbehavesOnDemand) {
  {
    SCOPED_TRACE("a read limit of one byte");
    MemoryStream stream("abc");
    stream.SetReadLimit(1);
    std::vector<IoResult> calls;
    EXPECT_EQ(drain(stream, 10, &calls), "abc");
    // Three reads of one byte each, and a fourth that finds the input used up.
    EXPECT_EQ(calls.size(), 4u);
  }
  {
    SCOPED_TRACE("every second read delivers nothing and no error");
    MemoryStream stream("abcd");
    stream.SetReadLimit(2);
    stream.SetEmptyReadEvery(2);
    std::vector<IoResult> calls;
    EXPECT_EQ(drain(stream, 10, &calls), "abcd");
    // The reads give "ab", nothing, "cd", nothing and then the end error. The size is asserted
    // first because the checks below index into calls.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[1].count, 0u);
    EXPECT_FALSE(calls[1].error);
    EXPECT_EQ(calls[2].count, 2u);
  }
  {
    SCOPED_TRACE("the last byte comes with the end error");
    MemoryStream stream("ab");
    stream.SetErrorWithLastByte();
    std::vector<IoResult> calls;
    EXPECT_EQ(drain(stream, 10, &calls), "ab");
    // The single read empties the input and carries the end error, so drain stops without a second
    // call.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].count, 2u);
    EXPECT_EQ(calls[0].error, ErrEndOfStream);
  }
  {
    SCOPED_TRACE("the input ends in a failure");
    MemoryStream stream("ab");
    stream.SetEndError(std::make_error_code(std::errc::connection_reset));
    std::vector<IoResult> calls;
    EXPECT_EQ(drain(stream, 10, &calls), "ab");
    EXPECT_EQ(calls.back().error, std::errc::connection_reset);
  }
}

TEST(MemoryStream, KeepsWritesAndFailsThemOnDemand) {
  MemoryStream stream;
  EXPECT_EQ(stream.Write("one").count, 3u);
  // From here a write keeps at most 2 bytes, so "three" is stored as "th" and still counts as a
  // call.
  stream.FailWritesWith(ErrShortWrite, 2);
  IoResult r = stream.Write("three");
  EXPECT_EQ(r.count, 2u);
  EXPECT_EQ(r.error, ErrShortWrite);
  stream.FailWritesWith({});
  EXPECT_FALSE(stream.Write("!").error);
  EXPECT_EQ(stream.Writes(), (std::vector<std::string>{"one", "th", "!"}));
  EXPECT_EQ(stream.Written(), "oneth!");
}

TEST(MemoryStream, HeldOpenReadWaitsForMoreInput) {
  MemoryStream stream("a");
  stream.HoldOpen();
  std::string got;
  std::thread reader([&] { got = drain(stream, 10); });
  // The reader may run before, between or after these two calls; the total is "abc" in each case,
  // though the split over reads can differ.
  stream.Append("bc");
  // Without this the reader would wait for more input after "abc", and join would never return.
  stream.CloseInput();
  reader.join();
  // Reading got needs no lock here, since join has ended the thread that wrote it.
  EXPECT_EQ(got, "abc");
}

}  // namespace
}  // namespace wirecore::platform::io
