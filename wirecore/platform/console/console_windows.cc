#include <windows.h>

#include <mutex>

#include "wirecore/platform/console/console.h"
#include "wirecore/platform/io/internal/windows_console.h"

namespace wirecore::platform::console {

io::IoResult WriteStandard(StandardStream stream, std::string_view line) {
  const bool error = stream == StandardStream::kError;
  const io::internal::Standard which =
      error ? io::internal::Standard::kError : io::internal::Standard::kOutput;
  void* console = io::internal::ConsoleOf(which);
  if (console == nullptr) {
    // A file or a pipe: the escape sequences stay for whatever reads it.
    return (error ? io::StandardError() : io::StandardOutput()).Write(line);
  }

  // The colours this line starts from are read, changed and restored under
  // the lock, so that no other line's colours are taken for them.
  std::lock_guard lock(io::internal::ConsoleMutex());
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleMode(console, &mode) ||
      (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
      !::GetConsoleScreenBufferInfo(console, &info)) {
    // The console shows escape sequences as colours itself.
    return io::internal::WriteConsoleText(which, console, line);
  }

  const std::uint16_t initial = info.wAttributes;
  std::uint16_t current = initial;
  SgrSplitter splitter(line);
  Segment segment;
  io::IoResult result{line.size(), {}};
  while (splitter.Next(segment)) {
    if (segment.kind == Segment::Kind::kText) {
      const io::IoResult written =
          io::internal::WriteConsoleText(which, console, segment.bytes);
      if (written.error) {
        const auto before =
            static_cast<std::size_t>(segment.bytes.data() - line.data());
        result = {before + written.count, written.error};
        break;
      }
      continue;
    }
    const std::uint16_t next = ApplySgr(current, initial, segment.bytes);
    if (next != current) {
      ::SetConsoleTextAttribute(console, next);
      current = next;
    }
  }
  // The next line starts from the colours this one found.
  if (current != initial) ::SetConsoleTextAttribute(console, initial);
  return result;
}

}  // namespace wirecore::platform::console
