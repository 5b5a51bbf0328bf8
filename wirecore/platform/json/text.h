// The one JSON text encoding shared by log records and message payloads.
//
// AppendString appends `text` as a JSON string: printable ASCII is copied,
// the quotation mark and backslash are escaped, the control bytes 0x08 0x09
// 0x0A 0x0C 0x0D become \b \t \n \f \r, every other byte below 0x20 and 0x7F
// becomes \u00XX (lower-case hex), well-formed UTF-8 sequences are copied
// unchanged, and every byte from 0x80 up that does not begin a well-formed
// sequence becomes \ufffd, so the result is always valid JSON. Runs of bytes
// that need no attention are copied in one piece.
//
// AppendShown is the form for people, not for peers: it copies a JSON text
// that AppendString (or Encode) wrote, with the characters that a terminal
// or a line reader acts on, which the wire form keeps as they are, also
// escaped as \uXXXX: the C1 controls U+0080..U+009F (U+009B introduces an
// escape sequence, U+0085 ends a line), the line and paragraph separators
// U+2028 and U+2029, and the bidirectional overrides and isolates
// U+202A..U+202E and U+2066..U+2069. Outside ASCII a JSON text holds
// characters only inside strings, where the escape stands for the same
// character, so the result is valid JSON of the same value. The normal
// encoding does not pay for it.
//
// The buffer is a std::string or an fmt::memory_buffer.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace wirecore::platform::json {

// Appends `text` between quotation marks, escaped as above.
template <class Buffer>
void AppendString(Buffer& out, std::string_view text);

// Appends the escaped form of `text` without the quotation marks.
template <class Buffer>
void AppendEscaped(Buffer& out, std::string_view text);

// Appends `json`, a JSON text in well-formed UTF-8, with the characters
// listed above escaped; every other byte is copied.
template <class Buffer>
void AppendShown(Buffer& out, std::string_view json);

// The length of the longest prefix of `text` that needs no escaping: printable
// ASCII other than the quotation mark and the backslash.
std::size_t CleanPrefixLength(std::string_view text);

// Returns the length (2 to 4) of the well-formed UTF-8 sequence that starts
// text[0], or 0 when text[0] does not start one (ASCII included).
std::size_t Utf8SequenceLength(std::string_view text);

extern template void AppendString(std::string&, std::string_view);
extern template void AppendString(fmt::memory_buffer&, std::string_view);
extern template void AppendEscaped(std::string&, std::string_view);
extern template void AppendEscaped(fmt::memory_buffer&, std::string_view);
extern template void AppendShown(std::string&, std::string_view);
extern template void AppendShown(fmt::memory_buffer&, std::string_view);

}  // namespace wirecore::platform::json
