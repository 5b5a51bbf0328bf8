/*
 * Puts the standard streams, appending files and OS error codes on top of Win32 calls. Each
 * standard stream write first looks up whether its handle is a console. If it is, the text is
 * converted chunk by chunk and sent with WriteConsoleW under the console mutex; if not, the bytes
 * go through the same WriteFile loop that file writes use. Both routes share a per-thread carry,
 * so a character begun on a console is completed even when the stream has since been redirected.
 */
#include <windows.h>

#include <mutex>
#include <string>

#include "wirecore/platform/io/file_writer.h"
#include "wirecore/platform/io/internal/chunk.h"
#include "wirecore/platform/io/internal/utf16.h"
#include "wirecore/platform/io/internal/windows_console.h"
#include "wirecore/platform/io/io.h"

namespace wirecore::platform::io {

namespace {

// Windows error numbers with their system messages. (MinGW's
// std::system_category() reads values as C library error numbers.)
class WindowsCategoryImpl final : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }
  std::string message(int value) const override {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer, hence the LocalFree below. IGNORE_INSERTS is needed because no arguments are passed
    // for placeholders such as %1 in a message.
    const DWORD size = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(value),
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = size == 0 ? "windows error " + std::to_string(value)
                                   : std::string(text, size);
    if (text != nullptr) ::LocalFree(text);
    // System messages usually end in a full stop and a line break: "Access is denied.\r\n" becomes
    // "Access is denied", which fits inside a longer line.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == '.')) {
      result.pop_back();
    }
    return result;
  }
};

}  // namespace

const std::error_category& OsCategory() noexcept {
  // Never destroyed: an error_code keeps a pointer to its category and may still be used during
  // exit.
  static const std::error_category* const category = new WindowsCategoryImpl;
  return *category;
}

std::error_code LastOsError() noexcept {
  // Call this straight after the failing call, since a later Win32 call may overwrite the thread's
  // last error.
  return {static_cast<int>(::GetLastError()), OsCategory()};
}

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t),
              "the console's wide characters are UTF-16 units");

// Writes all of `bytes` to `handle`, continuing after partial writes.
IoResult writeAllHandle(HANDLE handle, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data() + done,
                     internal::ChunkSize(bytes.size() - done), &written,
                     nullptr)) {
      return {done, LastOsError()};
    }
    // Without this check, a call that succeeds but writes nothing would repeat forever.
    if (written == 0) return {done, ErrShortWrite};
    done += written;
  }
  return {done, {}};
}

DWORD stdHandleOf(internal::Standard stream) {
  return stream == internal::Standard::kError ? STD_ERROR_HANDLE
                                              : STD_OUTPUT_HANDLE;
}

// Per thread and stream: the start of a character that the thread's last
// write to a console ended inside. Trivially destructible, so a write from
// a thread-exit callback or a static destructor still finds it.
thread_local internal::Utf8Carry threadCarry[2];

// The enumerator is the index: kOutput is 0 and kError is 1, so a further enumerator needs a
// larger array.
internal::Utf8Carry& carryOf(internal::Standard stream) {
  return threadCarry[static_cast<std::size_t>(stream)];
}

// Writes all of `units` to `console`, continuing after partial writes.
std::error_code writeAllUnits(HANDLE console, std::u16string_view units) {
  std::size_t done = 0;
  while (done < units.size()) {
    DWORD written = 0;
    if (!::WriteConsoleW(
            console, reinterpret_cast<const wchar_t*>(units.data() + done),
            static_cast<DWORD>(units.size() - done), &written, nullptr)) {
      return LastOsError();
    }
    if (written == 0) return ErrShortWrite;
    // Counts UTF-16 units, not bytes of the caller's text; WriteConsoleText reports bytes through
    // Taken().
    done += written;
  }
  return {};
}

// Standard output or standard error: UTF-16 to a console, the bytes
// unchanged to anything else.
class StdHandleWriter final : public Writer {
 public:
  explicit StdHandleWriter(internal::Standard stream) : stream_(stream) {}
  IoResult Write(std::string_view bytes) override {
    if (void* console = internal::ConsoleOf(stream_)) {
      std::lock_guard lock(internal::ConsoleMutex());
      return internal::WriteConsoleText(stream_, console, bytes);
    }
    HANDLE handle = ::GetStdHandle(stdHandleOf(stream_));
    internal::Utf8Carry& carry = carryOf(stream_);
    if (carry.size > 0) {
      // The stream was a console when this thread began the character:
      // its first bytes still belong in front of the rest.
      const std::string_view held(reinterpret_cast<const char*>(carry.bytes),
                                  carry.size);
      // Only the size is cleared, so `held` still views the bytes; after a failed write they are
      // not sent again.
      carry.size = 0;
      if (const IoResult result = writeAllHandle(handle, held); result.error) {
        // The held bytes were counted by the earlier write that left them, so they never count
        // here. If C3 was held and `bytes` is A9, both reach the file and the result is 1.
        return {0, result.error};
      }
    }
    return writeAllHandle(handle, bytes);
  }

 private:
  const internal::Standard stream_;
};

}  // namespace

namespace internal {

std::mutex& ConsoleMutex() {
  static std::mutex* const mutex = new std::mutex;
  return *mutex;
}

void* ConsoleOf(Standard stream) {
  HANDLE handle = ::GetStdHandle(stdHandleOf(stream));
  DWORD mode = 0;
  // GetConsoleMode fails for files and pipes, which makes it the console test; the mode itself is
  // not used.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !::GetConsoleMode(handle, &mode)) {
    return nullptr;
  }
  return handle;
}

IoResult WriteConsoleText(Standard stream, void* console,
                          std::string_view text) {
  Utf16Chunker chunker(text, carryOf(stream));
  std::u16string_view units;
  while (chunker.Next(units)) {
    if (const std::error_code error = writeAllUnits(console, units)) {
      return {chunker.Taken(), error};
    }
  }
  // Includes bytes now waiting in the carry: "a" followed by a lone C3 returns 2, though only "a"
  // has been shown.
  return {text.size(), {}};
}

}  // namespace internal

Writer& StandardError() {
  static Writer* const writer = new StdHandleWriter(internal::Standard::kError);
  return *writer;
}

Writer& StandardOutput() {
  static Writer* const writer =
      new StdHandleWriter(internal::Standard::kOutput);
  return *writer;
}

struct FileWriter::Handle {
  HANDLE file;
  std::mutex mutex;  // keeps each call's bytes together
};

FileWriter::OpenResult FileWriter::Open(const std::string& path) {
  // A length of -1 makes the count include the terminator, so "a.txt" gives 6 and zero can only
  // mean failure.
  const int wide =
      ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  if (wide <= 0) return {nullptr, LastOsError()};
  std::wstring widePath(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, widePath.data(), wide);
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the end of the file, and
  // OPEN_ALWAYS keeps existing content. The share flags let others read, write, rename or delete
  // the file while it is open.
  HANDLE file =
      ::CreateFileW(widePath.c_str(), FILE_APPEND_DATA,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {nullptr, LastOsError()};
  auto handle = std::make_unique<Handle>();
  handle->file = file;
  return {std::unique_ptr<FileWriter>(new FileWriter(std::move(handle))), {}};
}

FileWriter::FileWriter(std::unique_ptr<Handle> handle)
    : handle_(std::move(handle)) {}

FileWriter::~FileWriter() { ::CloseHandle(handle_->file); }

IoResult FileWriter::Write(std::string_view bytes) {
  // Held across the whole loop, as one call may need several WriteFile calls. It belongs to this
  // writer alone and does not order writes from another FileWriter on the same path.
  std::lock_guard lock(handle_->mutex);
  return writeAllHandle(handle_->file, bytes);
}

}  // namespace wirecore::platform::io
