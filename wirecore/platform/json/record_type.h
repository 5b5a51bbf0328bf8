// RecordType: the run-time identity of a record type, and what can be done
// with a record whose static type is no longer known.
//
//   const RecordType& type = RecordType::Of<MessageKind9>();
//   std::shared_ptr<void> record = type.CreateEmpty();
//   std::error_code error = type.Decode(R"({"text1":"a"})", record.get());
//
// There is exactly one RecordType object per type T in the program, so two
// types are the same iff their descriptors have the same address; compare
// `&RecordType::Of<A>() == &RecordType::Of<B>()`, or the pointers. The
// descriptors are constants: they need no initialisation at run time and are
// never destroyed, so they may be used at any time, from any thread.
//
// Of<T>() accepts any default-constructible type that the JSON coder can
// encode (encode.h) and decode (decode.h). Every distinct type has its own
// identity, so std::shared_ptr<T> is not T, and a type derived from
// std::string is not std::string.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "wirecore/platform/json/decode.h"
#include "wirecore/platform/json/encode.h"

namespace wirecore::platform::json {

namespace internal {

// The name of T as the compiler spells it, qualified by its namespaces.
template <class T>
constexpr std::string_view typeName() {
  const std::string_view f =
      __PRETTY_FUNCTION__;  // "... [with T = name; ...]" or "... [T = name]"
  const std::size_t begin = f.find("T = ") + 4;
  std::size_t end = f.find(';', begin);
  if (end == std::string_view::npos) end = f.rfind(']');
  return f.substr(begin, end - begin);
}

}  // namespace internal

class RecordType {
 public:
  RecordType(const RecordType&) = delete;
  RecordType& operator=(const RecordType&) = delete;

  // The descriptor of T: the same object on every call, from anywhere in
  // the program.
  template <class T>
  static const RecordType& Of() noexcept;

  // The type's name, such as "wirecore::messaging::MessageKind9". For
  // diagnostics only; nothing on the wire depends on it.
  std::string_view Name() const noexcept { return name_; }

  // A new record of the type with every field at its empty value.
  std::shared_ptr<void> CreateEmpty() const { return create_(); }

  // Appends the JSON text of `record` to `out`. On failure (a number that
  // has no JSON text) returns the coder's error; `out` may then hold part of
  // the text after what it held before.
  // REQUIRES: `record` points to a record of this type.
  std::error_code Encode(const void* record, std::string& out) const {
    return encode_(record, out);
  }

  // Checks `json` whole and fills `*record` from it member by member, as
  // Decode() of decode.h does, charging what the record comes to hold
  // against `budget` bytes.
  // REQUIRES: `record` points to a record of this type.
  std::error_code Decode(std::string_view json, void* record,
                         std::size_t budget = kNoBudget) const {
    return decode_(json, record, budget);
  }

  // Fills `*record` as `json` is parsed, in one pass, as DecodeNew() of
  // decode.h does: when the text is not well-formed the record is made empty
  // again.
  // REQUIRES: `record` points to a record of this type as CreateEmpty()
  // made it.
  std::error_code DecodeNew(std::string_view json, void* record,
                            std::size_t budget = kNoBudget) const {
    return decodeNew_(json, record, budget);
  }

 private:
  using CreateFn = std::shared_ptr<void> (*)();
  using EncodeFn = std::error_code (*)(const void*, std::string&);
  using DecodeFn = std::error_code (*)(std::string_view, void*, std::size_t);

  constexpr RecordType(std::string_view name, CreateFn create, EncodeFn encode,
                       DecodeFn decode, DecodeFn decodeNew)
      : name_(name),
        create_(create),
        encode_(encode),
        decode_(decode),
        decodeNew_(decodeNew) {}

  template <class T>
  static std::shared_ptr<void> createOf() {
    return std::make_shared<T>();
  }
  template <class T>
  static std::error_code encodeOf(const void* record, std::string& out) {
    return json::Encode(out, *static_cast<const T*>(record));
  }
  template <class T>
  static std::error_code decodeOf(std::string_view text, void* record,
                                  std::size_t budget) {
    return json::Decode(text, *static_cast<T*>(record), budget);
  }
  template <class T>
  static std::error_code decodeNewOf(std::string_view text, void* record,
                                     std::size_t budget) {
    return json::DecodeNew(text, *static_cast<T*>(record), budget);
  }

  std::string_view name_;
  CreateFn create_;
  EncodeFn encode_;
  DecodeFn decode_;
  DecodeFn decodeNew_;
};

template <class T>
const RecordType& RecordType::Of() noexcept {
  static_assert(std::is_same_v<T, std::remove_cvref_t<T>>,
                "name the record type itself");
  static constexpr RecordType type(internal::typeName<T>(), &createOf<T>,
                                   &encodeOf<T>, &decodeOf<T>, &decodeNewOf<T>);
  return type;
}

}  // namespace wirecore::platform::json
