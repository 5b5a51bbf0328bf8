// Text to a Windows console. The Windows build alone defines these (in
// io_windows.cc): the standard stream writers use them, and so does the
// console wrapper, which writes a line's text between its colour changes.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "wirecore/platform/io/io.h"

namespace wirecore::platform::io::internal {

enum class Standard : std::uint8_t { kOutput, kError };

// The lock that every write this process makes to a console holds for the
// whole of one call, so that the chunks of one call stay together and a
// line's colour changes and its text are never mixed with another thread's.
// One lock for both streams: they often show on one console. Never
// destroyed, so it serves at exit too.
std::mutex& ConsoleMutex();

// The console that `stream` shows on (a Windows HANDLE), or null when the
// stream is a file, a pipe or absent. Looked up on every call: the program
// may redirect its standard handles.
void* ConsoleOf(Standard stream);

// Writes UTF-8 `text` to `console` as UTF-16 (WriteConsoleW), so that it
// shows right whatever the console's code page, in chunks that never split
// a character (see utf16.h). A character that the calling thread's previous
// write to `stream` ended inside is completed first; one that `text` ends
// inside waits for that thread's next write. Returns text.size(), or the
// bytes written before the first failure and its error.
// REQUIRES: ConsoleMutex() held; `console` is ConsoleOf(stream).
IoResult WriteConsoleText(Standard stream, void* console,
                          std::string_view text);

}  // namespace wirecore::platform::io::internal
