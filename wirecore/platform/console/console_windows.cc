/*
 * Writes a line to a standard stream, carrying out its colour sequences as console attributes
 * where the console does not process them itself. WriteStandard() first decides whether the bytes
 * can go out unchanged; otherwise SgrSplitter cuts the line, writeText() shows the text and
 * ApplySgr() turns each sequence into attributes. The attributes found at the start are put back
 * at the end.
 */
#include <windows.h>

#include <string>

#include "wirecore/platform/console/console.h"
#include "wirecore/platform/io/errors.h"

namespace wirecore::platform::console {
namespace {

// Writes UTF-8 `text` to the console `handle` as UTF-16, so that it shows
// right whatever the console's code page.
io::IoResult writeText(HANDLE handle, std::string_view text) {
  const int size = static_cast<int>(text.size());
  // With no buffer given, the call only returns the number of UTF-16 units needed. It fails for a
  // length of 0, but SgrSplitter yields no empty text.
  const int wide =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (wide <= 0) return {0, io::LastOsError()};
  std::wstring buffer(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, buffer.data(), wide);
  std::size_t done = 0;
  while (done < buffer.size()) {
    DWORD written = 0;
    if (!::WriteConsoleW(handle, buffer.data() + done,
                         static_cast<DWORD>(buffer.size() - done), &written,
                         nullptr)) {
      return {0, io::LastOsError()};
    }
    // A successful call that wrote nothing would otherwise keep this loop running forever.
    if (written == 0) return {0, io::ErrShortWrite};
    done += written;
  }
  return {text.size(), {}};
}

}  // namespace

io::IoResult WriteStandard(StandardStream stream, std::string_view line) {
  const bool error = stream == StandardStream::kError;
  io::Writer& plain = error ? io::StandardError() : io::StandardOutput();
  HANDLE handle = ::GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // The order matters: GetConsoleMode() fails for a file or a pipe, and the mode is tested only
  // after it has been filled in.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !::GetConsoleMode(handle, &mode) ||
      (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
      !::GetConsoleScreenBufferInfo(handle, &info)) {
    // A file, a pipe, or a console that shows escape sequences as colours.
    return plain.Write(line);
  }

  const std::uint16_t initial = info.wAttributes;
  std::uint16_t current = initial;
  SgrSplitter splitter(line);
  Segment segment;
  io::IoResult result{line.size(), {}};
  while (splitter.Next(segment)) {
    if (segment.kind == Segment::Kind::kText) {
      const io::IoResult written = writeText(handle, segment.bytes);
      if (written.error) {
        result = {0, written.error};
        // Leaves the loop instead of returning, so that the colours are still restored below.
        break;
      }
      continue;
    }
    const std::uint16_t next = ApplySgr(current, initial, segment.bytes);
    if (next != current) {
      ::SetConsoleTextAttribute(handle, next);
      current = next;
    }
  }
  // The next line starts from the colours this one found.
  if (current != initial) ::SetConsoleTextAttribute(handle, initial);
  return result;
}

}  // namespace wirecore::platform::console
