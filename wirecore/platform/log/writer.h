// Record writers: what a logger hands each completed record to.
//
// A LevelWriter takes a record's bytes together with its level; a plain
// io::Writer is wrapped so that it can (the level is then dropped). Every
// writer here may be called from several threads at once and takes no lock
// of its own: whether calls interleave at the output is the output's matter.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "wirecore/platform/io/io.h"
#include "wirecore/platform/log/level.h"

namespace wirecore::platform::log {

class LevelWriter : public io::Writer {
 public:
  // Writes one record at `level`. The default drops the level.
  virtual io::IoResult WriteLevel(Level level, std::string_view record) {
    (void)level;
    return Write(record);
  }
};

// A LevelWriter that hands every record to `writer`, which it does not own.
// REQUIRES: `writer` outlives the result and everything that holds it.
std::shared_ptr<LevelWriter> WrapWriter(io::Writer& writer);

// A LevelWriter that hands every record to `writer` and shares its ownership.
std::shared_ptr<LevelWriter> WrapWriter(std::shared_ptr<io::Writer> writer);

// Hands each record, with its level, to every writer of its list, in list
// order, also after one has failed. The result is the count and error of the
// first writer that failed (a count short of the record's length with no
// error counts as io::ErrShortWrite), else the record's length and no error.
class FanOutWriter final : public LevelWriter {
 public:
  explicit FanOutWriter(std::vector<std::shared_ptr<LevelWriter>> writers);

  io::IoResult Write(std::string_view record) override;
  io::IoResult WriteLevel(Level level, std::string_view record) override;

 private:
  const std::vector<std::shared_ptr<LevelWriter>> writers_;
};

}  // namespace wirecore::platform::log
