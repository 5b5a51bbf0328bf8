#include "wirecore/platform/json/text.h"

#include <array>
#include <cstdint>

namespace wirecore::platform::json {
namespace {

// What a byte needs: 0 copy, 1 a two-character escape, 2 \u00XX, 3 UTF-8.
constexpr std::array<std::uint8_t, 256> kClass = [] {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[b] = 2;
  for (int b : {0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x22, 0x5C}) table[b] = 1;
  table[0x7F] = 2;
  for (int b = 0x80; b < 0x100; ++b) table[b] = 3;
  return table;
}();

constexpr char kHex[] = "0123456789abcdef";

char shortEscape(unsigned char b) {
  switch (b) {
    case 0x08: return 'b';
    case 0x09: return 't';
    case 0x0A: return 'n';
    case 0x0C: return 'f';
    case 0x0D: return 'r';
    default: return static_cast<char>(b);  // the quotation mark and the backslash
  }
}

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t left = text.size();
  const unsigned char b0 = p[0];
  // The ranges of well-formed sequences (Unicode, table 3-7): the second
  // byte's range depends on the first, which excludes overlong forms,
  // surrogates and values above U+10FFFF.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  std::size_t length = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (left < length || p[1] < lo || p[1] > hi) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!isContinuation(p[i])) return 0;
  }
  return length;
}

void AppendEscaped(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t runStart = 0;
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t cls = kClass[p[i]];
    if (cls == 0) {
      ++i;
      continue;
    }
    if (cls == 3) {
      const std::size_t length = Utf8SequenceLength(text.substr(i));
      if (length != 0) {
        i += length;  // copied with the run
        continue;
      }
    }
    out.append(text.data() + runStart, i - runStart);
    if (cls == 1) {
      const char escape[2] = {'\\', shortEscape(p[i])};
      out.append(escape, 2);
    } else if (cls == 2) {
      const char escape[6] = {'\\', 'u', '0', '0', kHex[p[i] >> 4], kHex[p[i] & 0xF]};
      out.append(escape, 6);
    } else {
      out.append("\\ufffd", 6);
    }
    ++i;
    runStart = i;
  }
  out.append(text.data() + runStart, n - runStart);
}

void AppendString(std::string& out, std::string_view text) {
  out.push_back('"');
  AppendEscaped(out, text);
  out.push_back('"');
}

}  // namespace wirecore::platform::json
