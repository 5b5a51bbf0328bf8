// ReadMessage over arbitrary bytes, frame after frame, until an error.
//
// Besides the sanitizers' findings it checks one property of every message
// it reads: written again and read back, the message gives the same frame
// (what the codec reads, it can write, and it writes only what it reads
// back the same). The stream delivers at most 7 bytes per read and nothing
// on every third read, so frames arrive split across fields.
//
// Memory: readFrame creates a payload buffer at the announced length, which
// MaxMessageSize bounds (16 MiB); everything else grows with the bytes that
// are really there, and the record with at most 6 bytes for each payload
// byte. read_message_fuzz.options sets libFuzzer's per-allocation limit to
// 17 MiB, so an input that made the codec claim more than the limit plus a
// small constant would be reported, and a limit on the whole resident set
// that a frame whose record outgrows its payload many times over breaks (the
// seed empty_triples: 512 KiB of {} in a list once took 141 MiB). So that
// the resident set shows what the codec holds, AddressSanitizer keeps a
// small quarantine of freed memory here (16 MiB in place of 256 MiB); a
// use after free in the codec is caught all the same, since nothing it frees
// lives on beyond one call.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "wirecore/messaging/connection/shared_codec.h"
#include "wirecore/platform/io/memory_stream.h"

namespace {

using wirecore::messaging::Message;
using wirecore::messaging::ReadResult;
using wirecore::messaging::SharedCodec;
using wirecore::platform::io::MemoryStream;

std::string frameOf(const Message& message) {
  MemoryStream out;
  if (SharedCodec().WriteMessage(out, message)) std::abort();
  return out.Written();
}

void checkRewrite(const Message& message) {
  const std::string frame = frameOf(message);
  MemoryStream again(frame);
  const ReadResult back = SharedCodec().ReadMessage(again);
  if (back.error || !back.message) std::abort();
  if (back.message.Type() != message.Type()) std::abort();
  if (frameOf(back.message) != frame) std::abort();
}

}  // namespace

extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const bool initialised =
      (wirecore::messaging::InitSharedCodec(), true);
  (void)initialised;

  MemoryStream stream(
      std::string_view(reinterpret_cast<const char*>(data), size));
  stream.SetReadLimit(7);
  stream.SetEmptyReadEvery(3);
  for (;;) {
    const ReadResult r = SharedCodec().ReadMessage(stream);
    if (r.error) break;
    if (r.message) checkRewrite(r.message);
  }
  return 0;
}
