// Encoding values as compact JSON text, appended straight to a buffer.
//
// Encode(out, value) appends the JSON text of `value` and returns an error
// only when the value has none (a NaN, an infinity); what it appended before
// the failure is then left in `out`, so callers that must not keep partial
// text remember out.size() first. Supported:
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

template <class T>
std::error_code Encode(std::string& out, const T& value);

namespace internal {

template <class Sequence>
std::error_code encodeSequence(std::string& out, const Sequence& items) {
  out.push_back('[');
  bool first = true;
  for (const auto& item : items) {
    if (!first) out.push_back(',');
    first = false;
    if (std::error_code e = Encode(out, item)) return e;
  }
  out.push_back(']');
  return {};
}

template <class Map>
std::error_code encodeMap(std::string& out, const Map& map) {
  out.push_back('{');
  bool first = true;
  for (const auto& [key, item] : map) {
    if (!first) out.push_back(',');
    first = false;
    AppendString(out, std::string_view(key));
    out.push_back(':');
    if (std::error_code e = Encode(out, item)) return e;
  }
  out.push_back('}');
  return {};
}

template <class T>
std::error_code encodeDescribed(std::string& out, const T& record) {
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
    error = Encode(out, record.*member.pointer);
  });
  if (error) return error;
  out.push_back('}');
  return {};
}

}  // namespace internal

template <class T>
std::error_code Encode(std::string& out, const T& value) {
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
  } else if constexpr (internal::IsOptional<T>::value) {
    if (!value) {
      out.append("null");
      return {};
    }
    return Encode(out, *value);
  } else if constexpr (internal::IsSharedPtr<T>::value) {
    if (!value) {
      out.append("null");
      return {};
    }
    return Encode(out, *value);
  } else if constexpr (internal::MapLike<T>) {
    return internal::encodeMap(out, value);
  } else if constexpr (internal::SequenceLike<T>) {
    return internal::encodeSequence(out, value);
  } else if constexpr (internal::Described<T>) {
    return internal::encodeDescribed(out, value);
  } else {
    static_assert(sizeof(T) == 0, "no JSON encoding for this type");
  }
  return {};
}

}  // namespace wirecore::platform::json
