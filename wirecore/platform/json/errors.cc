/*
 * Gives JsonError values their message texts and the error category through which std::error_code
 * reports them.
 */
#include "wirecore/platform/json/errors.h"

#include "wirecore/platform/error_category.h"

namespace wirecore::platform::json {
namespace {

const char* messageOf(JsonError e) {
  switch (e) {
    case JsonError::kNonFiniteNumber:
      return "number is not finite";
    case JsonError::kWrongType:
      return "value does not match the field's type";
    case JsonError::kOutOfRange:
      return "number out of range for the field";
    case JsonError::kRecordTooLarge:
      return "decoded record would exceed its memory budget";
    case JsonError::kTooDeep:
      return "value nested too deep";
  }
  // Reached for a number that no enumerator has, such as 0, since they start at 1.
  return "unknown json error";
}

}  // namespace

// make_error_code calls this for every code it builds.
const std::error_category& JsonCategory() noexcept {
  return ErrorCategoryOf<JsonError>("json", &messageOf);
}

}  // namespace wirecore::platform::json
