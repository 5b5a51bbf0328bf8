// Encoding values as compact JSON text, appended straight to a buffer.
//
// Encode(out, value) appends the JSON text of `value` and returns an error
// only when the value has none: ErrNonFiniteNumber for a NaN or an infinity,
// ErrTooDeep for arrays and objects nested more than kMaxEncodeDepth deep
// (a long chain of records, or a cycle of shared pointers); what it appended
// before the failure is then left in `out`, so callers that must not keep
// partial text remember out.size() first. Supported:
//   bool, every integer type, float and double, text (std::string,
//   std::string_view, const char*, and types derived from std::string),
//   std::optional<T> and std::shared_ptr<T> (null when empty),
//   sequences (std::vector, std::array, std::span, std::list) as arrays,
//   maps with text keys as objects, and structs described with
//   BOOST_DESCRIBE_STRUCT as objects with one member per field, in field
//   order, named as the field. Texts use the shared encoding of text.h.
#pragma once

#include <array>
#include <boost/describe.hpp>
#include <boost/mp11/algorithm.hpp>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "wirecore/platform/json/errors.h"
#include "wirecore/platform/json/text.h"

namespace wirecore::platform::json {

// Appends the decimal digits of `value` to a std::string or fmt::memory_buffer.
template <class Buffer, std::integral T>
void AppendInteger(Buffer& out, T value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

namespace internal {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class T>
concept TextLike = std::is_convertible_v<const T&, std::string_view>;

template <class T>
concept MapLike = requires(const T& m) {
  typename T::key_type;
  typename T::mapped_type;
  requires TextLike<typename T::key_type>;
  m.begin();
};

template <class T>
concept SequenceLike = !TextLike<T> && !MapLike<T> && requires(const T& s) {
  s.begin();
  s.end();
};

template <class T>
concept Described = boost::describe::has_describe_members<T>::value;

}  // namespace internal

// The deepest nesting of arrays and objects that Encode writes: a value
// at the top is at depth 1 when it is an array or object, its elements'
// arrays and objects at depth 2, and so on. The encoder recurses once per
// level (about 100 bytes of stack each), so the limit also bounds its
// stack use. Whoever reads the encoder's JSON back should take at least
// this depth (plus the levels it wraps around it).
inline constexpr std::size_t kMaxEncodeDepth = 1000;

template <class T>
std::error_code Encode(std::string& out, const T& value);

namespace internal {

// Encodes `value`, which sits inside `depth` arrays and objects.
template <class T>
std::error_code encodeAt(std::string& out, const T& value, std::size_t depth);

template <class Sequence>
std::error_code encodeSequence(std::string& out, const Sequence& items,
                               std::size_t depth) {
  out.push_back('[');
  bool first = true;
  for (const auto& item : items) {
    if (!first) out.push_back(',');
    first = false;
    if (std::error_code e = encodeAt(out, item, depth)) return e;
  }
  out.push_back(']');
  return {};
}

template <class Map>
std::error_code encodeMap(std::string& out, const Map& map, std::size_t depth) {
  out.push_back('{');
  bool first = true;
  for (const auto& [key, item] : map) {
    if (!first) out.push_back(',');
    first = false;
    AppendString(out, std::string_view(key));
    out.push_back(':');
    if (std::error_code e = encodeAt(out, item, depth)) return e;
  }
  out.push_back('}');
  return {};
}

template <class T>
std::error_code encodeDescribed(std::string& out, const T& record,
                                std::size_t depth) {
  using Members =
      boost::describe::describe_members<T, boost::describe::mod_public>;
  out.push_back('{');
  std::error_code error;
  bool first = true;
  boost::mp11::mp_for_each<Members>([&](auto member) {
    if (error) return;
    if (!first) out.push_back(',');
    first = false;
    AppendString(out, member.name);
    out.push_back(':');
    error = encodeAt(out, record.*member.pointer, depth);
  });
  if (error) return error;
  out.push_back('}');
  return {};
}

template <class T>
std::error_code encodeAt(std::string& out, const T& value, std::size_t depth) {
  if constexpr (std::is_same_v<T, bool>) {
    out.append(value ? "true" : "false");
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, char>) {
    AppendInteger(out, value);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(value)) return ErrNonFiniteNumber;
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
  } else if constexpr (internal::TextLike<T>) {
    AppendString(out, std::string_view(value));
  } else if constexpr (IsOptional<T>::value) {
    if (!value) {
      out.append("null");
      return {};
    }
    return encodeAt(out, *value, depth);
  } else if constexpr (IsSharedPtr<T>::value) {
    if (!value) {
      out.append("null");
      return {};
    }
    return encodeAt(out, *value, depth);
  } else if constexpr (MapLike<T> || SequenceLike<T> || Described<T>) {
    if (depth == kMaxEncodeDepth) return ErrTooDeep;
    if constexpr (MapLike<T>) {
      return encodeMap(out, value, depth + 1);
    } else if constexpr (SequenceLike<T>) {
      return encodeSequence(out, value, depth + 1);
    } else {
      return encodeDescribed(out, value, depth + 1);
    }
  } else {
    static_assert(sizeof(T) == 0, "no JSON encoding for this type");
  }
  return {};
}

}  // namespace internal

template <class T>
std::error_code Encode(std::string& out, const T& value) {
  return internal::encodeAt(out, value, 0);
}

}  // namespace wirecore::platform::json
