/*
 * Supplies the std::error_category behind the codec's error codes, turning each stored int back
 * into the text for its enumerator.
 */
#include "wirecore/messaging/codec/errors.h"

#include <string>

namespace wirecore::messaging {
namespace {

class CodecCategoryImpl final : public std::error_category {
 public:
  const char* name() const noexcept override { return "codec"; }
  std::string message(int value) const override {
    switch (static_cast<CodecError>(value)) {
      case CodecError::kUnknownMessageType:
        return "unknown message type";
      case CodecError::kMessageTooLarge:
        return "message too large";
      case CodecError::kInvalidLength:
        return "invalid message length";
      case CodecError::kIncompleteMessage:
        return "incomplete message";
    }
    // Reached by an int that matches no enumerator, such as 0.
    return "unknown codec error";
  }
};

}  // namespace

const std::error_category& CodecCategory() noexcept {
  // Never deleted, so codes stay usable during static destruction; categories compare by address.
  static const CodecCategoryImpl* const category = new CodecCategoryImpl;
  return *category;
}

}  // namespace wirecore::messaging
