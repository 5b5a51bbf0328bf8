// UTF-8 to UTF-16 in chunks, for text written to a Windows console, which
// takes UTF-16 (WriteConsoleW) and would read UTF-8 bytes in its own code
// page.
//
//   Utf8Carry& carry = ...;  // the bytes an earlier write ended inside
//   Utf16Chunker chunker(text, carry);
//   std::u16string_view units;
//   while (chunker.Next(units)) {
//     if (!writeAll(units)) return {chunker.Taken(), error};
//   }
//
// Every chunk ends at a character boundary: a surrogate pair is never split
// between two chunks. Each maximal ill-formed subsequence of the input (a
// byte that starts no character, a character cut short by a byte that cannot
// continue it, an overlong form, a surrogate, a value above U+10FFFF)
// becomes one U+FFFD, as the Unicode standard recommends.
//
// A write may end inside a character, when its caller writes one text in
// pieces: those bytes wait in the carry, and the next text written with the
// same carry completes the character (or, if it does not continue it, turns
// them into U+FFFD). Bytes left in the carry when nothing more is written
// never show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wirecore::platform::io::internal {

// The first bytes of a character that a text ended inside.
struct Utf8Carry {
  unsigned char bytes[3] = {};
  std::uint8_t size = 0;
};

// The most UTF-16 code units in one chunk: 8 KiB, well under the 64 KiB that
// some consoles take in one call.
inline constexpr std::size_t kUtf16ChunkUnits = 4096;

// Converts one text, a chunk at a time. Not copyable: the chunk lives in the
// object. The carry must outlive it.
class Utf16Chunker {
 public:
  // Converts `carry`'s bytes followed by `text`. On return from the Next()
  // that returns false, `carry` holds the bytes that `text` ended inside, if
  // any, and is empty otherwise.
  Utf16Chunker(std::string_view text, Utf8Carry& carry);
  Utf16Chunker(const Utf16Chunker&) = delete;
  Utf16Chunker& operator=(const Utf16Chunker&) = delete;

  // Converts the next chunk, 1 to kUtf16ChunkUnits units, into `units`
  // (valid until the next call); false once the text is used up.
  bool Next(std::u16string_view& units);

  // The bytes of `text` that the chunks before the last one returned by
  // Next() stand for: what was written, when writing that chunk failed.
  // After Next() has returned false, the whole text.
  [[nodiscard]] std::size_t Taken() const { return taken_; }

 private:
  std::string_view text_;
  Utf8Carry& carry_;
  Utf8Carry pending_;      // the carry as the text found it
  std::size_t done_ = 0;   // bytes of text_ converted so far
  std::size_t taken_ = 0;  // bytes of text_ behind the chunks written
  char16_t units_[kUtf16ChunkUnits];
};

}  // namespace wirecore::platform::io::internal
