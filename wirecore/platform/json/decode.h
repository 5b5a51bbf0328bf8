// Decoding JSON text into values, member by member.
//
// Decode(json, value) first checks the whole text (one JSON document of
// standard JSON, valid UTF-8, nesting at most kMaxDepth deep) and changes
// nothing when it is not; the parser's error is returned unchanged. Only then
// does it fill `value` from the document:
//   - A described struct (BOOST_DESCRIBE_STRUCT) takes a JSON object. Its
//     members are taken in document order; a member fills the field of the
//     same name, and a member that names no field is skipped. When an object
//     holds one name twice, the last value wins (in the place of the first).
//   - A null value leaves its field as it was, whatever the field's type, with
//     one exception: a std::shared_ptr becomes empty. A document that is
//     itself null leaves the value untouched and is no error.
//   - A text (std::string, or a type derived from it) takes a JSON string;
//     bool takes true or false; a floating-point field takes any number.
//   - An integer field takes an integer literal within the field's range.
//     A number beyond the range (as integer or in any other form) is
//     ErrOutOfRange; a number within it that is written with a fraction or
//     an exponent (1.5, 1.0, 1e2) is ErrWrongType.
//   - std::optional takes what its content takes; std::shared_ptr, when
//     empty, is given a new value first.
//   - A sequence (std::vector, std::list, std::deque) takes an array and a
//     map with text keys takes an object; the field's old content is
//     replaced.
//   - Any other mismatch between a JSON value and its field is ErrWrongType.
// On ErrWrongType or ErrOutOfRange the members before the failing one stay
// filled, the failing field holds what was decoded of it, and the rest is
// untouched.
//
// Small documents parse without touching the heap: the parsed document lives
// in a buffer on the stack, and only what the filled value itself needs is
// allocated.
#pragma once

#include <boost/describe.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>
#include <boost/mp11/algorithm.hpp>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "wirecore/platform/json/encode.h"
#include "wirecore/platform/json/errors.h"

namespace wirecore::platform::json {

// The deepest nesting of arrays and objects that a document may have.
inline constexpr std::size_t kMaxDepth = 32;

// Returns true iff `json` is the JSON document null: the literal with at
// most JSON whitespace around it.
bool IsNullDocument(std::string_view json) noexcept;

// Parses `json` whole into a document whose memory comes from `storage`.
// On failure sets `error` to the parser's error; the document is then null.
boost::json::value ParseDocument(std::string_view json, std::error_code& error,
                                 boost::json::storage_ptr storage);

template <class T>
std::error_code DecodeValue(const boost::json::value& from, T& to);

// Checks `json` whole, then fills `value` from it (see the top of the file).
template <class T>
std::error_code Decode(std::string_view json, T& value) {
  alignas(std::max_align_t) unsigned char buffer[4096];
  boost::json::monotonic_resource resource(buffer, sizeof buffer);
  std::error_code error;
  const boost::json::value document = ParseDocument(json, error, &resource);
  if (error) return error;
  return DecodeValue(document, value);
}

namespace internal {

template <class T>
struct IsSequence : std::false_type {};
template <class T>
requires requires(T& s) {
  typename T::value_type;
  s.clear();
  s.emplace_back();
  s.back();
}
struct IsSequence<T> : std::true_type {};

template <class T>
std::error_code decodeInteger(const boost::json::value& from, T& to) {
  switch (from.kind()) {
    case boost::json::kind::int64: {
      const std::int64_t v = from.get_int64();
      if (!std::in_range<T>(v)) return ErrOutOfRange;
      to = static_cast<T>(v);
      return {};
    }
    case boost::json::kind::uint64: {
      const std::uint64_t v = from.get_uint64();
      if (!std::in_range<T>(v)) return ErrOutOfRange;
      to = static_cast<T>(v);
      return {};
    }
    case boost::json::kind::double_: {
      // The parser gives a double for a fraction, an exponent, or an integer
      // literal beyond 64 bits. [lo, hi) is the field's range, exactly. An
      // integer literal below -2^63 may round to -2^63 itself, so for a
      // 64-bit signed field that bound counts as beyond the range too.
      const double v = from.get_double();
      const double hi = std::ldexp(1.0, std::numeric_limits<T>::digits);
      const double lo = std::is_signed_v<T> ? -hi : 0.0;
      const bool atRoundedBound = std::is_signed_v<T> &&
                                  std::numeric_limits<T>::digits == 63 &&
                                  v == lo;
      if (!(v >= lo && v < hi) || atRoundedBound) return ErrOutOfRange;
      return ErrWrongType;
    }
    default:
      return ErrWrongType;
  }
}

template <class T>
std::error_code decodeDescribed(const boost::json::value& from, T& to) {
  using Members =
      boost::describe::describe_members<T, boost::describe::mod_public>;
  const boost::json::object* object = from.if_object();
  if (object == nullptr) return ErrWrongType;
  for (const boost::json::key_value_pair& member : *object) {
    const std::string_view key = member.key();
    std::error_code error;
    boost::mp11::mp_for_each<Members>([&](auto field) {
      if (key == std::string_view(field.name))
        error = DecodeValue(member.value(), to.*field.pointer);
    });
    if (error) return error;
  }
  return {};
}

}  // namespace internal

template <class T>
std::error_code DecodeValue(const boost::json::value& from, T& to) {
  if constexpr (internal::IsSharedPtr<T>::value) {
    if (from.is_null()) {
      to.reset();
      return {};
    }
    if (!to) to = std::make_shared<typename T::element_type>();
    return DecodeValue(from, *to);
  } else {
    if (from.is_null()) return {};
    if constexpr (std::is_same_v<T, bool>) {
      if (!from.is_bool()) return ErrWrongType;
      to = from.get_bool();
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, char>) {
      return internal::decodeInteger(from, to);
    } else if constexpr (std::is_floating_point_v<T>) {
      switch (from.kind()) {
        case boost::json::kind::int64:
          to = static_cast<T>(from.get_int64());
          break;
        case boost::json::kind::uint64:
          to = static_cast<T>(from.get_uint64());
          break;
        case boost::json::kind::double_:
          to = static_cast<T>(from.get_double());
          break;
        default:
          return ErrWrongType;
      }
    } else if constexpr (std::is_base_of_v<std::string, T>) {
      const boost::json::string* text = from.if_string();
      if (text == nullptr) return ErrWrongType;
      static_cast<std::string&>(to).assign(text->data(), text->size());
    } else if constexpr (internal::IsOptional<T>::value) {
      if (!to) to.emplace();
      return DecodeValue(from, *to);
    } else if constexpr (internal::MapLike<T>) {
      const boost::json::object* object = from.if_object();
      if (object == nullptr) return ErrWrongType;
      to.clear();
      for (const boost::json::key_value_pair& member : *object) {
        auto& slot = to[typename T::key_type(member.key())];
        if (std::error_code error = DecodeValue(member.value(), slot))
          return error;
      }
    } else if constexpr (internal::IsSequence<T>::value) {
      const boost::json::array* array = from.if_array();
      if (array == nullptr) return ErrWrongType;
      to.clear();
      for (const boost::json::value& item : *array) {
        to.emplace_back();
        if (std::error_code error = DecodeValue(item, to.back())) return error;
      }
    } else if constexpr (internal::Described<T>) {
      return internal::decodeDescribed(from, to);
    } else {
      static_assert(sizeof(T) == 0, "no JSON decoding for this type");
    }
    return {};
  }
}

}  // namespace wirecore::platform::json
