/*
 * Adapts plain writers to the level-taking interface and spreads one record over several writers.
 * Both WrapWriter overloads first look for a LevelWriter behind the pointer or reference, since
 * wrapping one again would lose its level. Otherwise they add a thin adapter that differs only in
 * whether it owns its target.
 */
#include "wirecore/platform/log/writer.h"

#include <utility>

namespace wirecore::platform::log {
namespace {

// Overrides Write alone, so the inherited WriteLevel drops the level and ends up here.
class BorrowedWriter final : public LevelWriter {
 public:
  explicit BorrowedWriter(io::Writer& writer) : writer_(writer) {}
  io::IoResult Write(std::string_view record) override {
    return writer_.Write(record);
  }

 private:
  io::Writer& writer_;
};

class SharedWriter final : public LevelWriter {
 public:
  explicit SharedWriter(std::shared_ptr<io::Writer> writer)
      : writer_(std::move(writer)) {}
  io::IoResult Write(std::string_view record) override {
    return writer_->Write(record);
  }

 private:
  const std::shared_ptr<io::Writer> writer_;
};

}  // namespace

std::shared_ptr<LevelWriter> WrapWriter(io::Writer& writer) {
  // The result shares an empty owner: it points at the caller's object but never deletes it,
  // however many copies are made.
  if (auto* levelWriter = dynamic_cast<LevelWriter*>(&writer)) {
    // Already takes levels; borrow it as it is.
    return std::shared_ptr<LevelWriter>(std::shared_ptr<void>(), levelWriter);
  }
  return std::make_shared<BorrowedWriter>(writer);
}

std::shared_ptr<LevelWriter> WrapWriter(std::shared_ptr<io::Writer> writer) {
  if (auto levelWriter = std::dynamic_pointer_cast<LevelWriter>(writer))
    return levelWriter;
  return std::make_shared<SharedWriter>(std::move(writer));
}

FanOutWriter::FanOutWriter(std::vector<std::shared_ptr<LevelWriter>> writers)
    : writers_(std::move(writers)) {}

io::IoResult FanOutWriter::Write(std::string_view record) {
  return WriteLevel(Level::kNoLevel, record);
}

io::IoResult FanOutWriter::WriteLevel(Level level, std::string_view record) {
  // Starts out as success, so an empty list reports the whole record as written.
  io::IoResult first{record.size(), {}};
  bool failed = false;
  for (const std::shared_ptr<LevelWriter>& writer : writers_) {
    io::IoResult result = writer->WriteLevel(level, record);
    // Done before the failure test below, so that a short count can be the first failure kept.
    if (!result.error && result.count != record.size())
      result.error = io::ErrShortWrite;
    if (result.error && !failed) {
      first = result;
      failed = true;
    }
  }
  return first;
}

}  // namespace wirecore::platform::log
