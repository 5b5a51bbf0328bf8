#include "wirecore/platform/json/errors.h"

#include <string>

namespace wirecore::platform::json {
namespace {

class JsonCategoryImpl final : public std::error_category {
 public:
  const char* name() const noexcept override { return "json"; }
  std::string message(int value) const override {
    switch (static_cast<JsonError>(value)) {
      case JsonError::kNonFiniteNumber:
        return "number is not finite";
      case JsonError::kWrongType:
        return "value does not match the field's type";
      case JsonError::kOutOfRange:
        return "number out of range for the field";
      case JsonError::kTooDeep:
        return "value nested too deep";
    }
    return "unknown json error";
  }
};

}  // namespace

const std::error_category& JsonCategory() noexcept {
  static const JsonCategoryImpl* const category = new JsonCategoryImpl;
  return *category;
}

}  // namespace wirecore::platform::json
