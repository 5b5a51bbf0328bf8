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

}  // namespace wirecore::platform::json
