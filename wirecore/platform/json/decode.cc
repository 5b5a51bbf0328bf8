#include "wirecore/platform/json/decode.h"

// Boost.JSON is used header-only: this is the one translation unit of the
// program that holds its definitions.
#include <boost/json/src.hpp>

namespace wirecore::platform::json {
namespace {

bool isJsonWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

bool IsNullDocument(std::string_view json) noexcept {
  while (!json.empty() && isJsonWhitespace(json.front())) json.remove_prefix(1);
  while (!json.empty() && isJsonWhitespace(json.back())) json.remove_suffix(1);
  return json == "null";
}

boost::json::value ParseDocument(std::string_view json, std::error_code& error,
                                 boost::json::storage_ptr storage) {
  boost::json::parse_options options;
  options.max_depth = kMaxDepth;
  options.allow_comments = false;
  options.allow_trailing_commas = false;
  options.allow_invalid_utf8 = false;
  return boost::json::parse(json, error, std::move(storage), options);
}

}  // namespace wirecore::platform::json
