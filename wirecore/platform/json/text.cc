#include "wirecore/platform/json/text.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "wirecore/platform/digits.h"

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

char shortEscape(unsigned char b) {
  switch (b) {
    case 0x08:
      return 'b';
    case 0x09:
      return 't';
    case 0x0A:
      return 'n';
    case 0x0C:
      return 'f';
    case 0x0D:
      return 'r';
    default:
      return static_cast<char>(b);  // the quotation mark and the backslash
  }
}

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// True iff one of the eight bytes of `v` needs attention. Exact for the
// question "is there one" (the borrow of the subtraction only runs on from
// a byte that already matched).
bool wordNeedsAttention(std::uint64_t v) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  auto hasZero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  const std::uint64_t below20 = (v - 0x20 * kOnes) & ~v & kHigh;
  const std::uint64_t from7f =
      ((v + kOnes) | v) & kHigh;  // 0x7F and every byte from 0x80
  return (below20 | from7f | hasZero(v ^ (0x22 * kOnes)) |
          hasZero(v ^ (0x5C * kOnes))) != 0;
}

template <class Buffer>
void append(Buffer& out, const char* data, std::size_t size) {
  out.append(data, data + size);
}

}  // namespace

std::size_t CleanPrefixLength(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time. As signed bytes, every byte from 0x80 up is
  // negative, so "less than 0x20" also catches them.
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8(0x22);
  const __m128i backslash = _mm_set1_epi8(0x5C);
  const __m128i del = _mm_set1_epi8(0x7F);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i bad = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, quote)),
        _mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, del)));
    if (const int mask = _mm_movemask_epi8(bad))
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (wordNeedsAttention(word)) break;
  }
  while (i < n && kClass[static_cast<unsigned char>(p[i])] == 0) ++i;
  return i;
}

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

template <class Buffer>
void AppendEscaped(Buffer& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t runStart = 0;
  std::size_t i = CleanPrefixLength(text);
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
    append(out, text.data() + runStart, i - runStart);
    if (cls == 1) {
      const char escape[2] = {'\\', shortEscape(p[i])};
      append(out, escape, 2);
    } else if (cls == 2) {
      const char escape[6] = {
          '\\', 'u', '0', '0', kHexDigits[p[i] >> 4], kHexDigits[p[i] & 0xF]};
      append(out, escape, 6);
    } else {
      append(out, "\\ufffd", 6);
    }
    ++i;
    runStart = i;
  }
  append(out, text.data() + runStart, n - runStart);
}

template <class Buffer>
void AppendString(Buffer& out, std::string_view text) {
  out.push_back('"');
  const std::size_t clean = CleanPrefixLength(text);
  append(out, text.data(), clean);
  if (clean != text.size()) AppendEscaped(out, text.substr(clean));
  out.push_back('"');
}

template void AppendString(std::string&, std::string_view);
template void AppendString(fmt::memory_buffer&, std::string_view);
template void AppendEscaped(std::string&, std::string_view);
template void AppendEscaped(fmt::memory_buffer&, std::string_view);

}  // namespace wirecore::platform::json
