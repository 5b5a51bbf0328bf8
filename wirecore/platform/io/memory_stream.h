// A MemoryStream is a ByteStream over bytes held in memory, for tests and
// benchmarks. Its reads take from an input given up front (and added to with
// Append); its writes are kept, call by call. It can be told to misbehave in
// the ways real streams do:
//
//   MemoryStream stream(frameBytes);
//   stream.SetReadLimit(1);          // every read delivers at most one byte
//   stream.SetEmptyReadEvery(3);     // every third read delivers nothing
//   stream.SetErrorWithLastByte();   // the last byte comes with the end error
//   stream.SetEndError(someError);   // the input ends with this, not EOF
//   stream.FailWritesWith(ErrShortWrite, 4);  // writes take 4 bytes and fail
//
// By default the input is complete: once it is used up every read delivers
// nothing and reports the end error (ErrEndOfStream unless told otherwise).
// After HoldOpen() a read at the end of the input waits until Append() adds
// more or CloseInput() ends it, like a pipe whose peer has not written yet.
//
// Safe for concurrent use: one thread may read while others write, append or
// close, as a connection's reader and writer workers do.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "wirecore/platform/io/errors.h"
#include "wirecore/platform/io/io.h"

namespace wirecore::platform::io {

class MemoryStream final : public ByteStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::string_view input) : input_(input) {}
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  // --- Reading ---

  IoResult Read(std::span<char> buffer) override {
    std::unique_lock lock(mutex_);
    ++reads_;
    if (emptyEvery_ != 0 && reads_ % emptyEvery_ == 0) return {0, {}};
    if (buffer.empty()) return {0, {}};
    changed_.wait(lock,
                  [&] { return !holdOpen_ || position_ < input_.size(); });
    std::size_t n = std::min(buffer.size(), input_.size() - position_);
    if (readLimit_ != 0) n = std::min(n, readLimit_);
    if (n == 0) return {0, endError_};
    std::memcpy(buffer.data(), input_.data() + position_, n);
    position_ += n;
    const bool last = position_ == input_.size() && !holdOpen_;
    return {n, last && errorWithLastByte_ ? endError_ : std::error_code()};
  }

  // Every read delivers at most `n` bytes; 0 lifts the limit.
  void SetReadLimit(std::size_t n) {
    std::lock_guard lock(mutex_);
    readLimit_ = n;
  }

  // Every k-th read (counting from the first) delivers no byte and no error;
  // 0 stops it.
  void SetEmptyReadEvery(std::size_t k) {
    std::lock_guard lock(mutex_);
    emptyEvery_ = k;
  }

  // The read that delivers the input's last byte reports the end error
  // together with its bytes.
  void SetErrorWithLastByte(bool on = true) {
    std::lock_guard lock(mutex_);
    errorWithLastByte_ = on;
  }

  // The error that reads report once the input is used up, in place of
  // ErrEndOfStream: a stream that fails rather than ends.
  void SetEndError(std::error_code error) {
    std::lock_guard lock(mutex_);
    endError_ = error;
  }

  // Adds bytes to the end of the input and wakes a waiting read.
  void Append(std::string_view bytes) {
    {
      std::lock_guard lock(mutex_);
      input_.append(bytes);
    }
    changed_.notify_all();
  }

  // From now on a read at the end of the input waits for Append() or
  // CloseInput() instead of reporting the end error.
  void HoldOpen() {
    std::lock_guard lock(mutex_);
    holdOpen_ = true;
  }

  // Ends a held-open input: reads drain what is left, then report the end
  // error.
  void CloseInput() {
    {
      std::lock_guard lock(mutex_);
      holdOpen_ = false;
    }
    changed_.notify_all();
  }

  // Bytes taken from the input so far.
  std::size_t Position() const {
    std::lock_guard lock(mutex_);
    return position_;
  }

  // The input not read yet.
  std::string Remaining() const {
    std::lock_guard lock(mutex_);
    return input_.substr(position_);
  }

  // Read calls made so far, the empty ones included.
  std::size_t Reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }

  // --- Writing ---

  IoResult Write(std::string_view bytes) override {
    std::size_t taken = bytes.size();
    std::error_code error;
    {
      std::lock_guard lock(mutex_);
      if (writeError_) {
        taken = std::min(writeCount_, bytes.size());
        error = writeError_;
      }
      writes_.emplace_back(bytes.substr(0, taken));
    }
    changed_.notify_all();
    return {taken, error};
  }

  // From now on every write takes only its first `count` bytes (kept like
  // the bytes of a whole write) and reports `error`; an empty error makes
  // writes whole again.
  void FailWritesWith(std::error_code error, std::size_t count = 0) {
    std::lock_guard lock(mutex_);
    writeError_ = error;
    writeCount_ = count;
  }

  // The bytes that each write call took, in order (failed calls included).
  std::vector<std::string> Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }

  // Everything the writes took, joined.
  std::string Written() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const std::string& w : writes_) all += w;
    return all;
  }

  // Blocks until at least `calls` write calls have been made.
  void WaitForWrites(std::size_t calls) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return writes_.size() >= calls; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  // All guarded by mutex_.
  std::string input_;
  std::size_t position_ = 0;
  std::size_t reads_ = 0;
  std::size_t readLimit_ = 0;
  std::size_t emptyEvery_ = 0;
  bool errorWithLastByte_ = false;
  bool holdOpen_ = false;
  std::error_code endError_ = ErrEndOfStream;
  std::vector<std::string> writes_;
  std::error_code writeError_;
  std::size_t writeCount_ = 0;
};

}  // namespace wirecore::platform::io
