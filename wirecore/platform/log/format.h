// fmt support for the library's vocabulary types: an std::error_code is
// shown as its message text.
#pragma once

#include <fmt/format.h>

#include <system_error>

template <>
struct fmt::formatter<std::error_code> : fmt::formatter<fmt::string_view> {
  template <class FormatContext>
  auto format(const std::error_code& error, FormatContext& ctx) const
      -> decltype(ctx.out()) {
    const std::string text = error.message();
    return fmt::formatter<fmt::string_view>::format(fmt::string_view(text),
                                                    ctx);
  }
};
