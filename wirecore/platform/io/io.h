// Byte streams: the Reader, Writer and ByteStream interfaces every other part
// of the library reads and writes through.
//
// A write hands over one span of bytes and reports how many were taken; a
// write that takes fewer bytes than it was given always reports an error
// (ErrShortWrite when the OS gave no other). A read delivers 0..n bytes and an
// error; the bytes it delivers count even beside an error, and it reports
// ErrEndOfStream when no more data will come.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <system_error>

#include "wirecore/platform/io/errors.h"

namespace wirecore::platform::io {

struct IoResult {
  std::size_t count = 0;
  std::error_code error;
};

class Writer {
 public:
  virtual ~Writer() = default;

  // Writes all of `bytes` in one call, or reports why not.
  virtual IoResult Write(std::string_view bytes) = 0;
};

class Reader {
 public:
  virtual ~Reader() = default;

  // Reads at most buffer.size() bytes into `buffer`.
  virtual IoResult Read(std::span<char> buffer) = 0;
};

// A stream that can be read and written; one read and one write may be in
// progress at once.
class ByteStream : public Reader, public Writer {};

// The process's standard error as a Writer. Never destroyed; safe for
// concurrent use (each call is handed to the OS whole). On Windows, when
// the stream is a console, the UTF-8 text goes to it as UTF-16, so that it
// shows right whatever the console's code page: invalid UTF-8 shows as
// U+FFFD, and a character that one write ends inside waits for the same
// thread's next write. A file or a pipe gets the bytes unchanged.
Writer& StandardError();

// Standard output, likewise.
Writer& StandardOutput();

}  // namespace wirecore::platform::io
