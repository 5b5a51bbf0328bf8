/*
 * Implements the error, standard stream and file writing calls on Windows handles. Both writer
 * classes go through writeAllHandle, which repeats WriteFile until everything is taken or a call
 * fails. FileWriter holds a lock around that loop, while the standard stream writers look up their
 * handle per call and take no lock.
 */
#include <windows.h>

#include <mutex>
#include <string>

#include "wirecore/platform/io/file_writer.h"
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
    // With ALLOCATE_BUFFER the function stores the address of a new buffer in text, hence the
    // cast, and LocalFree must release it. IGNORE_INSERTS leaves placeholders such as %1 alone, as
    // no arguments are passed for them.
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
    // "Access is denied".
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == '.')) {
      result.pop_back();
    }
    return result;
  }
};

}  // namespace

const std::error_category& OsCategory() noexcept {
  // An error_code keeps a pointer to its category, so the object is never deleted and codes stay
  // usable during exit.
  static const std::error_category* const category = new WindowsCategoryImpl;
  return *category;
}

std::error_code LastOsError() noexcept {
  return {static_cast<int>(::GetLastError()), OsCategory()};
}

namespace {

// Writes all of `bytes` to `handle`, continuing after partial writes.
IoResult writeAllHandle(HANDLE handle, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    // WriteFile takes a 32-bit count, so a larger span goes out in pieces of at most 1 GiB: 2.5
    // GiB takes writes of 1, 1 and 0.5 GiB.
    const DWORD chunk =
        left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data() + done, chunk, &written, nullptr)) {
      return {done, LastOsError()};
    }
    if (written == 0) return {done, ErrShortWrite};
    done += written;
  }
  return {done, {}};
}

class StdHandleWriter final : public Writer {
 public:
  explicit StdHandleWriter(DWORD which) : which_(which) {}
  IoResult Write(std::string_view bytes) override {
    // Looked up on every call: the program may redirect its standard handles.
    return writeAllHandle(::GetStdHandle(which_), bytes);
  }

 private:
  const DWORD which_;
};

}  // namespace

Writer& StandardError() {
  static Writer* const writer = new StdHandleWriter(STD_ERROR_HANDLE);
  return *writer;
}

Writer& StandardOutput() {
  static Writer* const writer = new StdHandleWriter(STD_OUTPUT_HANDLE);
  return *writer;
}

struct FileWriter::Handle {
  HANDLE file;
  std::mutex mutex;  // keeps each call's bytes together
};

FileWriter::OpenResult FileWriter::Open(const std::string& path) {
  // The first call only measures. Given length -1 it counts the closing null too, so "a.log"
  // yields 6 and even an empty path yields 1; 0 means the conversion failed.
  const int wide =
      ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  if (wide <= 0) return {nullptr, LastOsError()};
  std::wstring widePath(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, widePath.data(), wide);
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes each write land at the end of the file.
  // OPEN_ALWAYS creates a missing file and keeps the content of an existing one.
  HANDLE file =
      ::CreateFileW(widePath.c_str(), FILE_APPEND_DATA,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileW reports failure with this value, not with null.
  if (file == INVALID_HANDLE_VALUE) return {nullptr, LastOsError()};
  auto handle = std::make_unique<Handle>();
  handle->file = file;
  return {std::unique_ptr<FileWriter>(new FileWriter(std::move(handle))), {}};
}

FileWriter::FileWriter(std::unique_ptr<Handle> handle)
    : handle_(std::move(handle)) {}

FileWriter::~FileWriter() { ::CloseHandle(handle_->file); }

IoResult FileWriter::Write(std::string_view bytes) {
  // Held across all the pieces of a large write, so another thread's call cannot land between
  // them.
  std::lock_guard lock(handle_->mutex);
  return writeAllHandle(handle_->file, bytes);
}

}  // namespace wirecore::platform::io
