// Logging, digests and framing from a static destructor, after main() has
// returned: by then the main thread's per-thread objects (event pool, time
// text cache, console scratch buffers, digest context, frame buffer) may
// already have been destroyed, and the destructor must still work.
//
//   wirecore_at_exit_test <log>          main() logs, digests and frames once,
//                                        returns; a global's destructor does
//                                        it all again and checks the results
//   wirecore_at_exit_test --check <log>  checks that <log> holds the records
//                                        of both
//
// CTest runs the first and then the second; under the address sanitizer the
// first also shows that nothing freed was used.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wirecore/logging/log.h"
#include "wirecore/logging/setup.h"
#include "wirecore/messaging/codec/message.h"
#include "wirecore/messaging/connection/kinds.h"
#include "wirecore/messaging/connection/shared_codec.h"
#include "wirecore/messaging/digest/digest.h"
#include "wirecore/platform/io/file_writer.h"
#include "wirecore/platform/io/memory_stream.h"
#include "wirecore/platform/io/memory_writer.h"

namespace {

namespace io = wirecore::platform::io;
namespace logging = wirecore::logging;
namespace messaging = wirecore::messaging;

// SHA-256 of "wirecore2026".
constexpr std::string_view kDigest =
    "441d81036f0e922e1ae567f01e3296eef87ceae3a87b4e9f36743472d84e97ad";

[[noreturn]] void failAtExit(const char* what) {
  std::fprintf(stderr, "at exit: %s\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

std::string digest() { return messaging::ComputeDigest("wire", "core", 2026); }

// The frame of one message, as the shared codec writes it.
std::string frame(std::string_view when) {
  io::MemoryWriter out;
  const std::error_code error = messaging::SharedCodec().WriteMessage(
      out, messaging::Message::Make<messaging::MessageKind2>(
               "framed", std::string(when)));
  return error ? std::string() : out.Contents();
}

// Logs on every target, digests and frames; `when` tells main from exit.
void logDigestAndFrame(std::string_view when) {
  using logging::LogInfo;
  LogInfo(logging::TargetConsole).Str("when", when).Msg("console record");
  LogInfo(logging::TargetFile).Str("when", when).Msg("file record");
  LogInfo(logging::TargetBoth).Str("when", when).Msg("combined record");
  const std::string framed = frame(when);
  LogInfo(logging::TargetFile)
      .Str("when", when)
      .Str("digest", digest())
      .Uint("frameBytes", framed.size())
      .Msg("digest and frame");
}

// Owns the log file, which must outlive every record written into it; its
// destructor runs after main() has returned.
struct AtExit {
  AtExit() = default;
  AtExit(const AtExit&) = delete;
  AtExit& operator=(const AtExit&) = delete;
  ~AtExit() {
    if (log == nullptr) return;  // the --check run
    logDigestAndFrame("exit");
    if (digest() != kDigest) failAtExit("wrong digest");
    const std::string framed = frame("exit");
    if (framed.empty()) failAtExit("the message was not framed");
    io::MemoryStream stream(framed);
    const messaging::ReadResult read =
        messaging::SharedCodec().ReadMessage(stream);
    const auto record = read.message.As<messaging::MessageKind2>();
    if (read.error || record == nullptr || record->text1 != "framed" ||
        record->text2 != "exit") {
      failAtExit("the frame does not read back");
    }
  }

  std::unique_ptr<io::FileWriter> log;
};

AtExit atExit;

// The log's lines that hold `text`.
std::vector<std::string> linesWith(const std::vector<std::string>& lines,
                                   std::string_view text) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

// `line` without its colour escape sequences (ESC [ ... m).
std::string withoutColour(std::string_view line) {
  std::string plain;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b') {
      const std::size_t end = line.find('m', i);
      if (end == std::string_view::npos) break;
      i = end;
    } else {
      plain.push_back(line[i]);
    }
  }
  return plain;
}

int check(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(withoutColour(line));
  int failures = 0;
  const auto expect = [&](bool ok, std::string_view what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %.*s\n", path, static_cast<int>(what.size()),
                 what.data());
    ++failures;
  };
  expect(!lines.empty(), "no records at all");
  for (const std::string_view when : {"main", "exit"}) {
    // The records of one run: a JSON member or a console line's field.
    std::vector<std::string> of =
        linesWith(lines, "\"when\":\"" + std::string(when) + "\"");
    for (std::string& line : linesWith(lines, "when=" + std::string(when)))
      of.push_back(std::move(line));
    const std::string label = std::string(" (") + std::string(when) + ")";
    // Console mode is off, so the console logger's styled line is in the
    // file too, and is no JSON.
    const std::vector<std::string> console = linesWith(of, "console record");
    expect(console.size() == 1 && console[0][0] != '{',
           "one styled console line" + label);
    const std::vector<std::string> file = linesWith(of, "file record");
    expect(file.size() == 1 && file[0][0] == '{',
           "one JSON record of the file logger" + label);
    const std::vector<std::string> combined = linesWith(of, "combined record");
    expect(combined.size() == 1 && combined[0][0] == '{',
           "one JSON record of the combined logger" + label);
    const std::vector<std::string> digested = linesWith(of, "digest and frame");
    expect(digested.size() == 1 &&
               digested[0].find(std::string("\"digest\":\"") +
                                std::string(kDigest) + "\"") !=
                   std::string::npos &&
               digested[0].find("\"frameBytes\":0,") == std::string::npos,
           "the digest and a framed message" + label);
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--check")
    return check(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <log> | --check <log>\n", argv[0]);
    return 2;
  }
  std::error_code ignored;
  std::filesystem::remove(argv[1], ignored);  // the writer appends
  io::FileWriter::OpenResult opened = io::FileWriter::Open(argv[1]);
  if (opened.error) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1],
                 opened.error.message().c_str());
    return 1;
  }
  atExit.log = std::move(opened.writer);
  logging::SetupLogging(*atExit.log, /*consoleMode=*/false);
  messaging::InitSharedCodec();
  // Makes the main thread's per-thread objects, so that they exist, and may
  // be gone, when the destructor runs.
  logDigestAndFrame("main");
  return 0;
}
