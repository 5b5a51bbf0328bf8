/*
 * Gives the stream error values their texts and makes the category that carries them.
 */
#include "wirecore/platform/io/errors.h"

#include "wirecore/platform/error_category.h"

namespace wirecore::platform::io {
namespace {

const char* messageOf(StreamError e) {
  switch (e) {
    case StreamError::kEndOfStream:
      return "end of stream";
    case StreamError::kUnexpectedEndOfStream:
      return "unexpected end of stream";
    case StreamError::kShortWrite:
      return "short write";
  }
  // Reached when an error code of this category holds a number without an enumerator, such as 0.
  return "unknown stream error";
}

}  // namespace

const std::error_category& StreamCategory() noexcept {
  return ErrorCategoryOf<StreamError>("stream", &messageOf);
}

}  // namespace wirecore::platform::io
