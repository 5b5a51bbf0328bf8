/*
 * Gives StreamError values their text through one shared std::error_category object.
 */
#include "wirecore/platform/io/errors.h"

#include <string>

namespace wirecore::platform::io {
namespace {

class StreamCategoryImpl final : public std::error_category {
 public:
  const char* name() const noexcept override { return "stream"; }
  std::string message(int value) const override {
    switch (static_cast<StreamError>(value)) {
      case StreamError::kEndOfStream:
        return "end of stream";
      case StreamError::kUnexpectedEndOfStream:
        return "unexpected end of stream";
      case StreamError::kShortWrite:
        return "short write";
    }
    // Reached by a number outside the enum, such as 0.
    return "unknown stream error";
  }
};

}  // namespace

const std::error_category& StreamCategory() noexcept {
  // Created on the first call and never deleted, so error codes stay usable during static
  // destruction; categories compare by address, so all codes must share this object.
  static const StreamCategoryImpl* const category = new StreamCategoryImpl;
  return *category;
}

}  // namespace wirecore::platform::io
