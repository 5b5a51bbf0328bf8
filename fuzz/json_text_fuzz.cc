// The shared JSON text encoding over arbitrary bytes.
//
// Checks, for every input:
//   - AppendString's output is one JSON string that boost::json::parse
//     accepts (which also means valid UTF-8 and no raw control byte);
//   - the string it reads back is the input with each byte that does not
//     begin a well-formed UTF-8 sequence replaced by U+FFFD, as worked out
//     here by a decoder of its own; so valid UTF-8 comes back byte for byte;
//   - std::string and fmt::memory_buffer get the same bytes, and
//     AppendEscaped gives them without the quotation marks;
//   - CleanPrefixLength and Utf8SequenceLength agree with that decoder.
#include <fmt/format.h>

#include <boost/json/parse.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include "wirecore/platform/json/text.h"

namespace {

namespace json = wirecore::platform::json;

// The length of the well-formed UTF-8 sequence of two to four bytes at the
// start of `s` (RFC 3629: no overlong form, no surrogate, at most
// U+10FFFF), or 0.
std::size_t wellFormedLength(std::string_view s) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(s[i]);
  };
  const auto continuation = [&](std::size_t i) {
    return i < s.size() && (byte(i) & 0xC0) == 0x80;
  };
  if (s.empty()) return 0;
  const unsigned b = byte(0);
  std::size_t length = 0;
  std::uint32_t cp = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    cp = b & 0x07;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (!continuation(i)) return 0;
    cp = cp << 6 | (byte(i) & 0x3F);
  }
  if (length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  if (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
  return length;
}

bool needsEscape(unsigned char b) {
  return b < 0x20 || b == '"' || b == '\\' || b >= 0x7F;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  std::string expected;
  for (std::size_t i = 0; i < input.size();) {
    const auto b = static_cast<unsigned char>(input[i]);
    const std::size_t length = wellFormedLength(input.substr(i));
    if (json::Utf8SequenceLength(input.substr(i)) != length) std::abort();
    if (b < 0x80) {
      expected.push_back(input[i]);
      ++i;
    } else if (length != 0) {
      expected.append(input.substr(i, length));
      i += length;
    } else {
      expected.append("\xef\xbf\xbd");
      ++i;
    }
  }

  std::string quoted;
  json::AppendString(quoted, input);
  std::error_code error;
  const boost::json::value parsed = boost::json::parse(quoted, error);
  if (error || !parsed.is_string()) std::abort();
  const boost::json::string& back = parsed.get_string();
  if (std::string_view(back.data(), back.size()) != expected) std::abort();
  if (expected == input && std::string_view(back.data(), back.size()) != input)
    std::abort();

  fmt::memory_buffer buffer;
  json::AppendString(buffer, input);
  if (std::string_view(buffer.data(), buffer.size()) != quoted) std::abort();
  std::string escaped;
  json::AppendEscaped(escaped, input);
  if ('"' + escaped + '"' != quoted) std::abort();

  const std::size_t clean = json::CleanPrefixLength(input);
  if (clean > input.size()) std::abort();
  for (std::size_t i = 0; i < clean; ++i) {
    if (needsEscape(static_cast<unsigned char>(input[i]))) std::abort();
  }
  if (clean < input.size() &&
      !needsEscape(static_cast<unsigned char>(input[clean])))
    std::abort();
  return 0;
}
