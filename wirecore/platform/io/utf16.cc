#include "wirecore/platform/io/internal/utf16.h"

#include <algorithm>

namespace wirecore::platform::io::internal {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  enum class Status : std::uint8_t {
    kCharacter,   // `value` is a character of `length` bytes
    kIllFormed,   // the first `length` bytes become one U+FFFD
    kIncomplete,  // the bytes end inside a character
  };
  Status status;
  char32_t value;
  std::size_t length;
};

// Decodes the character at the front of bytes[0, size), size > 0. An
// ill-formed sequence is as long as its maximal subpart: the longest start
// of it that some character begins with.
Decoded decodeOne(const unsigned char* bytes, std::size_t size) {
  const unsigned char lead = bytes[0];
  if (lead < 0x80) return {Decoded::Status::kCharacter, lead, 1};
  std::size_t more = 0;
  char32_t value = 0;
  // The second byte's range; the later ones are always 0x80 to 0xBF. The
  // narrower ranges keep out overlong forms (E0, F0), surrogates (ED) and
  // values above U+10FFFF (F4).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A continuation byte, C0, C1 (overlong two-byte forms) or F5 to FF.
    return {Decoded::Status::kIllFormed, kReplacement, 1};
  }
  for (std::size_t i = 1; i <= more; ++i) {
    if (i == size) return {Decoded::Status::kIncomplete, 0, i};
    const unsigned char next = bytes[i];
    if (next < low || next > high) {
      return {Decoded::Status::kIllFormed, kReplacement, i};
    }
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (next & 0x3F);
  }
  return {Decoded::Status::kCharacter, value, more + 1};
}

// Appends `value` as one unit, or two (a surrogate pair) above U+FFFF.
void appendUnits(char16_t* units, std::size_t& count, char32_t value) {
  if (value < 0x10000) {
    units[count++] = static_cast<char16_t>(value);
    return;
  }
  value -= 0x10000;
  units[count++] = static_cast<char16_t>(0xD800 + (value >> 10));
  units[count++] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
}

void keep(Utf8Carry& carry, const unsigned char* bytes, std::size_t size) {
  std::copy(bytes, bytes + size, carry.bytes);
  carry.size = static_cast<std::uint8_t>(size);
}

}  // namespace

Utf16Chunker::Utf16Chunker(std::string_view text, Utf8Carry& carry)
    : text_(text), carry_(carry), pending_(carry) {
  carry_.size = 0;
}

bool Utf16Chunker::Next(std::u16string_view& units) {
  taken_ = done_;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  const std::size_t size = text_.size();
  std::size_t count = 0;

  if (pending_.size > 0) {
    // The character the previous text ended inside, with as many of this
    // text's bytes as it can still take.
    unsigned char joined[sizeof pending_.bytes + 3];
    const std::size_t borrowed = std::min<std::size_t>(3, size);
    std::copy(pending_.bytes, pending_.bytes + pending_.size, joined);
    std::copy(bytes, bytes + borrowed, joined + pending_.size);
    const std::size_t held = pending_.size;
    pending_.size = 0;
    const Decoded decoded = decodeOne(joined, held + borrowed);
    if (decoded.status == Decoded::Status::kIncomplete) {
      // Still unfinished: this whole text joins the carry.
      keep(carry_, joined, held + borrowed);
      done_ = taken_ = size;
      return false;
    }
    appendUnits(units_, count, decoded.value);
    // The carry was a valid start, so even an ill-formed sequence takes all
    // of it, and perhaps some of this text's bytes after it.
    done_ = decoded.length - held;
  }

  while (done_ < size) {
    if (bytes[done_] < 0x80) {
      if (count == kUtf16ChunkUnits) break;
      units_[count++] = bytes[done_++];
      continue;
    }
    const Decoded decoded = decodeOne(bytes + done_, size - done_);
    if (decoded.status == Decoded::Status::kIncomplete) {
      keep(carry_, bytes + done_, size - done_);
      done_ = size;
      break;
    }
    // A surrogate pair goes whole into this chunk or the next.
    if (count + (decoded.value < 0x10000 ? 1 : 2) > kUtf16ChunkUnits) break;
    appendUnits(units_, count, decoded.value);
    done_ += decoded.length;
  }

  if (count == 0) {
    taken_ = size;
    return false;
  }
  units = {units_, count};
  return true;
}

}  // namespace wirecore::platform::io::internal
