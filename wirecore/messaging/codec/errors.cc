/*
 * Gives each codec error a fixed text and supplies the category that make_error_code pairs with
 * the enumerator's integer value.
 */
#include "wirecore/messaging/codec/errors.h"

#include "wirecore/platform/error_category.h"

namespace wirecore::messaging {
namespace {

const char* messageOf(CodecError e) {
  switch (e) {
    case CodecError::kUnknownMessageType:
      return "unknown message type";
    case CodecError::kMessageTooLarge:
      return "message too large";
    case CodecError::kInvalidLength:
      return "invalid message length";
    case CodecError::kIncompleteMessage:
      return "incomplete message";
  }
  // Reached for integers that match no enumerator, such as 0, since the enumerators start at 1.
  return "unknown codec error";
}

}  // namespace

const std::error_category& CodecCategory() noexcept {
  return platform::ErrorCategoryOf<CodecError>("codec", &messageOf);
}

}  // namespace wirecore::messaging
