// Decoding JSON text into values, member by member, as the text is parsed.
//
// The text must be one JSON document of standard JSON, valid UTF-8, nesting
// at most kMaxDepth deep; when it is not, the parser's error is returned
// unchanged, whatever else was wrong with it, and the value holds nothing of
// the text: Decode() checks the whole text before it fills anything, and
// DecodeNew(), for a new value, fills it in the same pass and makes it new
// again. The parser hands each token straight to the value it fills: there
// is no intermediate document.
//   - A described struct (BOOST_DESCRIBE_STRUCT) takes a JSON object. Its
//     members are taken in document order; a member fills the field of the
//     same name, and a member that names no field is skipped, whatever it
//     holds. When an object holds one name twice, the last value wins (in
//     the place of the first).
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
// untouched; the rest of the text is still parsed, so that a syntax error
// after the failing member is what is reported.
//
// The budget. Every decode is given a number of bytes that the memory the
// value comes to hold may grow by (kNoBudget: no bound). Each step is charged
// before it allocates:
//   - a text whose characters no longer fit inside the string object:
//     its capacity + 1 (the terminator) + kHeapBlockOverhead;
//   - a sequence that grows from capacity c to c': c' * sizeof(element),
//     checked against what is left while the old array still exists, then
//     (c' - c) * sizeof(element) charged;
//   - a new map entry: sizeof(value_type) + kMapNodeOverhead, and its key's
//     text as above;
//   - a std::shared_ptr given a new value: sizeof(element) +
//     kSharedBlockOverhead.
// Charges are never given back: what a member's earlier value held stays
// charged when a later duplicate replaces it. When a step would go beyond
// the budget, nothing more is filled and the decode ends with
// ErrRecordTooLarge (unless the text turns out not to be well-formed).
//
// Decoding allocates nothing beyond what the filled value itself needs,
// except a key that arrives in pieces (one with escapes), which is gathered
// in a buffer of the decoder's own.
//
// A std::bad_alloc from the standard library's containers passes through
// (the value then holds what was filled before it); nothing here throws of
// its own.
#pragma once

#include <boost/describe.hpp>
#include <boost/mp11/algorithm.hpp>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

// A budget that bounds nothing.
inline constexpr std::size_t kNoBudget =
    std::numeric_limits<std::size_t>::max();

// What the budget charges for each heap block beyond its own bytes (the
// allocator's header and rounding), for a map node beyond its value (the
// tree's links and colour, and the allocator's share), and for the control
// block of a shared value.
inline constexpr std::size_t kHeapBlockOverhead = 16;
inline constexpr std::size_t kMapNodeOverhead = 4 * sizeof(void*) + 16;
inline constexpr std::size_t kSharedBlockOverhead = 2 * sizeof(void*) + 16;

// Returns true iff `json` is the JSON document null: the literal with at
// most JSON whitespace around it.
bool IsNullDocument(std::string_view json) noexcept;

// Parses `json` whole and fills nothing: the parser's error, or none.
std::error_code CheckSyntax(std::string_view json);

template <class T>
std::error_code Decode(std::string_view json, T& value,
                       std::size_t budget = kNoBudget);
template <class T>
std::error_code DecodeNew(std::string_view json, T& value,
                          std::size_t budget = kNoBudget);

namespace internal {

struct Ops;

// Where a JSON value goes: a value of the type that `ops` serves. A slot
// with no target takes the value and drops it.
struct Slot {
  void* target = nullptr;
  const Ops* ops = nullptr;
};

// What one decode carries from token to token: the budget left and the
// first error of the value (not of the parser).
struct Context {
  std::size_t budget;
  std::error_code error;

  void fail(std::error_code e) noexcept {
    if (!error) error = e;
  }
  // Charges `bytes`; false, with ErrRecordTooLarge, when they are not left.
  bool charge(std::size_t bytes) noexcept {
    if (bytes > budget) {
      fail(ErrRecordTooLarge);
      return false;
    }
    budget -= bytes;
    return true;
  }
  // True iff `bytes` are left, without charging them.
  bool room(std::size_t bytes) noexcept {
    if (bytes > budget) {
      fail(ErrRecordTooLarge);
      return false;
    }
    return true;
  }
};

// What a value of one type does with each token that is given to it. Each
// call reports a misfit or an exhausted budget in the context. object() and
// array() return the container that takes the members or elements that
// follow (a slot with no target on failure); member() and element() are
// called on such a container and return where the next value goes.
struct Ops {
  Slot (*object)(void* to, Context& c);
  Slot (*array)(void* to, Context& c);
  Slot (*member)(void* to, std::string_view key, Context& c);
  Slot (*element)(void* to, Context& c);
  // One piece of a string; `first` for its first piece.
  void (*text)(void* to, std::string_view piece, bool first, Context& c);
  void (*int64)(void* to, std::int64_t v, Context& c);
  void (*uint64)(void* to, std::uint64_t v, Context& c);
  void (*real)(void* to, double v, Context& c);
  void (*boolean)(void* to, bool v, Context& c);
  void (*null)(void* to, Context& c);
};

// Parses `json` whole and hands its tokens to `root`. Returns the parser's
// error when the text is not well-formed (`wellFormed` false), and
// otherwise the value's first error, or none.
struct Outcome {
  std::error_code error;
  bool wellFormed = false;
};
Outcome decodeInto(std::string_view json, Slot root, std::size_t budget);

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
concept HasCapacity = requires(const T& s) {
  s.capacity();
};

// The heap bytes that the characters of `s` take, as the budget counts them.
inline std::size_t heapBytes(const std::string& s) noexcept {
  const char* object = reinterpret_cast<const char*>(&s);
  const bool inside = s.data() >= object && s.data() < object + sizeof s;
  return inside ? 0 : s.capacity() + 1 + kHeapBlockOverhead;
}

// The most that `s` may come to take on the heap once it holds `size`
// characters, from capacity `capacity`, whatever the string's growth rule.
inline std::size_t heapBytesAtMost(std::size_t size,
                                   std::size_t capacity) noexcept {
  const std::size_t grown =
      size > capacity ? std::max(size, 2 * capacity) : capacity;
  return grown + 1 + kHeapBlockOverhead;
}

// Appends `piece` to `s` (replacing its content first when `first`),
// charging what the characters come to take on the heap.
inline void appendText(std::string& s, std::string_view piece, bool first,
                       Context& c) {
  const std::size_t size = (first ? 0 : s.size()) + piece.size();
  const std::size_t before = heapBytes(s);
  if (size > s.capacity() &&
      !c.room(heapBytesAtMost(size, s.capacity()) - before)) {
    return;
  }
  if (first) {
    s.assign(piece.data(), piece.size());
  } else {
    s.append(piece.data(), piece.size());
  }
  const std::size_t after = heapBytes(s);
  if (after > before) c.charge(after - before);
}

template <class T>
inline constexpr bool kIsText = std::is_base_of_v<std::string, T>;

template <class T>
inline constexpr bool kIsInteger =
    std::is_integral_v<T> && !std::is_same_v<T, bool> &&
    !std::is_same_v<T, char>;

template <class T>
const Ops& opsOf() noexcept;

template <class T>
Slot slotOf(T& value) noexcept {
  return {&value, &opsOf<T>()};
}

// The content of an optional or shared pointer, made when absent.
template <class T>
auto* contentOf(T& v, Context& c) {
  if constexpr (IsSharedPtr<T>::value) {
    using E = typename T::element_type;
    if (!v) {
      if (!c.charge(sizeof(E) + kSharedBlockOverhead))
        return static_cast<E*>(nullptr);
      v = std::make_shared<E>();
    }
    return v.get();
  } else {
    if (!v) v.emplace();
    return &*v;
  }
}

template <class T>
inline constexpr bool kIsWrapper =
    IsSharedPtr<T>::value || IsOptional<T>::value;

template <class T>
using ContentOf = std::remove_pointer_t<decltype(contentOf(
    std::declval<T&>(), std::declval<Context&>()))>;

// Each token on a value of type T. A wrapper (shared_ptr, optional) hands
// every token but null on to its content.
template <class T>
struct Decoder {
  static T& self(void* to) { return *static_cast<T*>(to); }

  static Slot object(void* to, Context& c) {
    T& v = self(to);
    if constexpr (kIsWrapper<T>) {
      auto* content = contentOf(v, c);
      if (content == nullptr) return {};
      return opsOf<ContentOf<T>>().object(content, c);
    } else if constexpr (MapLike<T> && !kIsText<T>) {
      v.clear();
      return slotOf(v);
    } else if constexpr (Described<T>) {
      return slotOf(v);
    } else {
      c.fail(ErrWrongType);
      return {};
    }
  }

  static Slot array(void* to, Context& c) {
    T& v = self(to);
    if constexpr (kIsWrapper<T>) {
      auto* content = contentOf(v, c);
      if (content == nullptr) return {};
      return opsOf<ContentOf<T>>().array(content, c);
    } else if constexpr (IsSequence<T>::value && !kIsText<T>) {
      v.clear();
      return slotOf(v);
    } else {
      c.fail(ErrWrongType);
      return {};
    }
  }

  static Slot member(void* to, std::string_view key, Context& c) {
    T& v = self(to);
    if constexpr (MapLike<T> && !kIsText<T>) {
      using Key = typename T::key_type;
      using Mapped = typename T::mapped_type;
      const std::size_t nodeCost =
          sizeof(typename T::value_type) + kMapNodeOverhead;
      if (!c.room(nodeCost + heapBytesAtMost(key.size(), 0))) return {};
      auto [found, inserted] = v.try_emplace(Key(key));
      if (inserted) {
        std::size_t keyBytes = heapBytesAtMost(key.size(), 0);
        if constexpr (kIsText<Key>) keyBytes = heapBytes(found->first);
        c.charge(nodeCost + keyBytes);
      }
      static_assert(std::is_default_constructible_v<Mapped>);
      return slotOf(found->second);
    } else if constexpr (Described<T>) {
      using Members =
          boost::describe::describe_members<T, boost::describe::mod_public>;
      Slot slot;
      boost::mp11::mp_for_each<Members>([&](auto field) {
        if (slot.target == nullptr && key == std::string_view(field.name))
          slot = slotOf(v.*field.pointer);
      });
      return slot;
    } else {
      (void)v, (void)key, (void)c;
      return {};
    }
  }

  static Slot element(void* to, Context& c) {
    if constexpr (IsSequence<T>::value && !kIsText<T>) {
      T& v = self(to);
      using E = typename T::value_type;
      if constexpr (HasCapacity<T>) {
        const std::size_t capacity = v.capacity();
        if (v.size() == capacity) {
          // The new array, while the old one still exists.
          const std::size_t grown = capacity == 0 ? 1 : 2 * capacity;
          if (!c.room(grown * sizeof(E))) return {};
        }
        v.emplace_back();
        if (v.capacity() != capacity)
          c.charge((v.capacity() - capacity) * sizeof(E));
      } else {
        if (!c.charge(sizeof(E) + 2 * sizeof(void*) + kHeapBlockOverhead))
          return {};
        v.emplace_back();
      }
      return slotOf(v.back());
    } else {
      (void)to, (void)c;
      return {};
    }
  }

  static void text(void* to, std::string_view piece, bool first, Context& c) {
    T& v = self(to);
    if constexpr (kIsText<T>) {
      appendText(static_cast<std::string&>(v), piece, first, c);
    } else if constexpr (kIsWrapper<T>) {
      auto* content = contentOf(v, c);
      if (content != nullptr)
        opsOf<ContentOf<T>>().text(content, piece, first, c);
    } else {
      (void)v, (void)piece, (void)first;
      c.fail(ErrWrongType);
    }
  }

  // An integer literal, as int64_t when it fits, else as uint64_t.
  template <class N>
  static void integer(void* to, N n, Context& c) {
    T& v = self(to);
    if constexpr (kIsInteger<T>) {
      if (!std::in_range<T>(n)) return c.fail(ErrOutOfRange);
      v = static_cast<T>(n);
    } else if constexpr (std::is_floating_point_v<T>) {
      v = static_cast<T>(n);
    } else if constexpr (kIsWrapper<T>) {
      if (auto* content = contentOf(v, c))
        Decoder<ContentOf<T>>::integer(content, n, c);
    } else {
      (void)v, (void)n;
      c.fail(ErrWrongType);
    }
  }

  static void real(void* to, double d, Context& c) {
    T& v = self(to);
    if constexpr (kIsInteger<T>) {
      // The parser gives a double for a fraction, an exponent, or an integer
      // literal beyond 64 bits. [lo, hi) is the field's range, exactly. An
      // integer literal below -2^63 may round to -2^63 itself, so for a
      // 64-bit signed field that bound counts as beyond the range too.
      const double hi = std::ldexp(1.0, std::numeric_limits<T>::digits);
      const double lo = std::is_signed_v<T> ? -hi : 0.0;
      const bool atRoundedBound = std::is_signed_v<T> &&
                                  std::numeric_limits<T>::digits == 63 &&
                                  d == lo;
      (void)v;
      c.fail(!(d >= lo && d < hi) || atRoundedBound ? ErrOutOfRange
                                                    : ErrWrongType);
    } else if constexpr (std::is_floating_point_v<T>) {
      v = static_cast<T>(d);
    } else if constexpr (kIsWrapper<T>) {
      if (auto* content = contentOf(v, c))
        opsOf<ContentOf<T>>().real(content, d, c);
    } else {
      (void)v, (void)d;
      c.fail(ErrWrongType);
    }
  }

  static void boolean(void* to, bool b, Context& c) {
    T& v = self(to);
    if constexpr (std::is_same_v<T, bool>) {
      v = b;
    } else if constexpr (kIsWrapper<T>) {
      if (auto* content = contentOf(v, c))
        opsOf<ContentOf<T>>().boolean(content, b, c);
    } else {
      (void)v, (void)b;
      c.fail(ErrWrongType);
    }
  }

  static void null(void* to, Context&) {
    if constexpr (IsSharedPtr<T>::value) self(to).reset();
  }

  static constexpr bool kSupported =
      std::is_same_v<T, bool> || kIsInteger<T> || std::is_floating_point_v<T> ||
      kIsText<T> || kIsWrapper<T> || MapLike<T> || IsSequence<T>::value ||
      Described<T>;
  static_assert(kSupported, "no JSON decoding for this type");

  static constexpr Ops kOps = {&object,
                               &array,
                               &member,
                               &element,
                               &text,
                               &integer<std::int64_t>,
                               &integer<std::uint64_t>,
                               &real,
                               &boolean,
                               &null};
};

template <class T>
const Ops& opsOf() noexcept {
  return Decoder<T>::kOps;
}

}  // namespace internal

// Checks `json` whole, and only then fills `value` from it (see the top of
// the file): a text that is not well-formed changes nothing.
template <class T>
std::error_code Decode(std::string_view json, T& value, std::size_t budget) {
  if (std::error_code error = CheckSyntax(json)) return error;
  return internal::decodeInto(json, internal::slotOf(value), budget).error;
}

// Fills `value` as `json` is parsed, in one pass. When the text turns out not
// to be well-formed, `value` is made T() again, so it then holds nothing of
// the text. Otherwise as Decode().
// REQUIRES: `value` equals T(): that is what it is set back to.
template <class T>
std::error_code DecodeNew(std::string_view json, T& value, std::size_t budget) {
  const internal::Outcome outcome =
      internal::decodeInto(json, internal::slotOf(value), budget);
  if (!outcome.wellFormed) value = T();
  return outcome.error;
}

}  // namespace wirecore::platform::json
