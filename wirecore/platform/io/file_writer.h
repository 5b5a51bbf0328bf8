// A FileWriter appends to a file. It is the writer a program hands to the
// logging set-up as its log file: many threads may call Write at once, and
// the bytes of each call stay together in the file.
#pragma once

#include <memory>
#include <string>
#include <system_error>

#include "wirecore/platform/io/io.h"

namespace wirecore::platform::io {

class FileWriter final : public Writer {
 public:
  struct OpenResult;

  // Opens `path` for appending, creating it when it does not exist.
  static OpenResult Open(const std::string& path);

  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter() override;  // closes the file

  IoResult Write(std::string_view bytes) override;

 private:
  struct Handle;
  explicit FileWriter(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

struct FileWriter::OpenResult {
  std::unique_ptr<FileWriter> writer;  // null on error
  std::error_code error;
};

}  // namespace wirecore::platform::io
