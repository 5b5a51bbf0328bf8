/*
 * Tests the fan-out and the wrapping with writers whose results are set in advance. Memory writers
 * stand for outputs that work or fail, LevelRecorder shows which level arrived, and ShortWriter
 * reports a partial write without an error. Each test compares the returned count and error, or
 * the levels recorded, with what the interface promises.
 */
#include "wirecore/platform/log/writer.h"

#include <gtest/gtest.h>

#include <memory>

#include "wirecore/platform/io/memory_writer.h"

namespace wirecore::platform::log {
namespace {

// Records the level it was handed.
class LevelRecorder final : public LevelWriter {
 public:
  io::IoResult Write(std::string_view record) override {
    return {record.size(), {}};
  }
  // Keeps the level before passing the bytes on, so a test can tell this call from a plain Write,
  // which records nothing.
  io::IoResult WriteLevel(Level level, std::string_view record) override {
    levels.push_back(level);
    return Write(record);
  }
  std::vector<Level> levels;
};

TEST(FanOutWriter, CallsEveryWriterAndKeepsTheFirstFailure) {
  const std::error_code full =
      std::make_error_code(std::errc::no_space_on_device);
  const std::error_code broken = std::make_error_code(std::errc::broken_pipe);
  struct Case {
    const char* why;
    std::error_code firstError;
    std::size_t firstCount;
    std::error_code secondError;
    io::IoResult want;
  };
  // The record used below is 6 bytes long: four characters and two newlines. That is the count
  // expected when both writers work; otherwise the count comes from the first writer that failed,
  // such as 2 with `full`.
  const Case cases[] = {
      {"both work", {}, 0, {}, {6, {}}},
      {"first fails", full, 2, {}, {2, full}},
      {"second fails", {}, 0, broken, {0, broken}},
      {"both fail: the first is kept", full, 1, broken, {1, full}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto first = std::make_shared<io::MemoryWriter>();
    auto second = std::make_shared<io::MemoryWriter>();
    if (c.firstError) first->FailWith(c.firstError, c.firstCount);
    if (c.secondError) second->FailWith(c.secondError);
    // The test keeps its own shared pointers, so it can still inspect both memory writers after
    // the fan-out has used them.
    FanOutWriter fanOut({WrapWriter(first), WrapWriter(second)});
    const io::IoResult got = fanOut.WriteLevel(Level::kInfo, "{..}\n\n");
    EXPECT_EQ(got.count, c.want.count);
    EXPECT_EQ(got.error, c.want.error);
    // Every writer that works still gets the record.
    EXPECT_EQ(first->Calls().size(), c.firstError ? 0u : 1u);
    EXPECT_EQ(second->Calls().size(), c.secondError ? 0u : 1u);
  }
}

// Says it took fewer bytes than it was given, without an error.
class ShortWriter final : public LevelWriter {
 public:
  // Needs a record of at least one byte, as the subtraction would wrap around on an empty one.
  io::IoResult Write(std::string_view record) override {
    return {record.size() - 1, {}};
  }
};

TEST(FanOutWriter, TreatsAShortCountAsAFailure) {
  auto recorder = std::make_shared<LevelRecorder>();
  // The short writer comes first, so the recorder's level proves that the fan-out went on after
  // the failure. For "abc" the count is 2.
  FanOutWriter fanOut({std::make_shared<ShortWriter>(), recorder});
  const io::IoResult got = fanOut.WriteLevel(Level::kWarn, "abc");
  EXPECT_EQ(got.count, 2u);
  EXPECT_EQ(got.error, io::ErrShortWrite);
  EXPECT_EQ(recorder->levels, std::vector<Level>{Level::kWarn});
}

TEST(WrapWriter, KeepsALevelWriterAsItIs) {
  LevelRecorder recorder;
  // The recorder lives on the stack, so the wrapped pointer must not delete it when it goes away.
  std::shared_ptr<LevelWriter> wrapped = WrapWriter(recorder);
  EXPECT_EQ(wrapped.get(), &recorder);
  wrapped->WriteLevel(Level::kError, "x");
  EXPECT_EQ(recorder.levels, std::vector<Level>{Level::kError});
}

}  // namespace
}  // namespace wirecore::platform::log
