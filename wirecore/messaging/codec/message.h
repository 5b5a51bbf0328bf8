// A Message is a reference to a record of any kind, or absent: a small value
// type that holds a shared pointer to the record together with the record's
// run-time type identity. Copies share the record.
//
//   Message m = Message::Make<MessageKind2>("a", "b");
//   Message n = std::make_shared<MessageKind2>();   // the same, from a pointer
//   if (auto two = m.As<MessageKind2>()) ...        // null unless exactly that kind
//   Message none;                                   // absent: !none, Type() == nullptr
//
// The identity is that of the record's own type (MessageKind2), never that
// of the pointer. A Message made from an empty pointer is absent.
//
// A Message is no more thread-safe than std::shared_ptr: copies may be used
// on different threads at once; the record itself is not guarded.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "wirecore/platform/json/record_type.h"

namespace wirecore::messaging {

class Message;

namespace internal {
template <class T>
concept RecordPointee =
    !std::is_void_v<T> && !std::is_const_v<T> && !std::is_same_v<T, Message>;

// T{args...} is well-formed: in particular no argument narrows. Checked as
// a constraint because g++ only warns about a narrowing conversion inside a
// template's body, where clang refuses it.
template <class T, class... A>
concept BraceBuildable = requires(A&&... args) {
  T{std::forward<A>(args)...};
};

// What Message::Make accepts: T{args...} for an aggregate given arguments,
// T(args...) otherwise.
template <class T, class... A>
concept MakeableFrom = ((std::is_aggregate_v<T> && sizeof...(A) != 0)
                            ? BraceBuildable<T, A...>
                            : std::is_constructible_v<T, A...>);
}  // namespace internal

class Message {
 public:
  // An absent message.
  Message() = default;

  // A reference to `*record`, or an absent message when `record` is empty.
  template <internal::RecordPointee T>
  Message(std::shared_ptr<T> record)  // NOLINT: implicit, a Message stands for
                                      // any record pointer
      : type_(record ? &platform::json::RecordType::Of<T>() : nullptr),
        record_(std::move(record)) {}

  // A reference to a new record T built from `args`: T{args...} for an
  // aggregate, T(args...) otherwise. An argument that would narrow (an int
  // for a std::uint16_t field, a double for an integer) is refused at
  // compile time by every compiler: Make is then not callable.
  template <class T, class... A>
  requires internal::MakeableFrom<T, A...>
  static Message Make(A&&... args) {
    if constexpr (std::is_aggregate_v<T> && sizeof...(A) != 0) {
      auto record = std::make_shared<T>();  // one allocation, as below
      *record = T{std::forward<A>(args)...};
      return Message(std::move(record));
    } else {
      return Message(std::make_shared<T>(std::forward<A>(args)...));
    }
  }

  // A reference to the record `record`, of type `type`: for code that has
  // the record only untyped, such as the codec.
  // REQUIRES: `record` is empty or points to a record of type `type`.
  static Message FromUntyped(const platform::json::RecordType& type,
                             std::shared_ptr<void> record) {
    Message m;
    if (record) {
      m.type_ = &type;
      m.record_ = std::move(record);
    }
    return m;
  }

  // The identity of the record's type; nullptr when absent.
  const platform::json::RecordType* Type() const noexcept { return type_; }

  explicit operator bool() const noexcept { return type_ != nullptr; }

  // The record as a T, or null unless the record is exactly of type T.
  template <class T>
  std::shared_ptr<T> As() const noexcept {
    if (type_ != &platform::json::RecordType::Of<T>()) return nullptr;
    return std::static_pointer_cast<T>(record_);
  }

  // The record, untyped; empty when absent.
  const std::shared_ptr<void>& Record() const noexcept { return record_; }

 private:
  const platform::json::RecordType* type_ = nullptr;
  std::shared_ptr<void> record_;
};

}  // namespace wirecore::messaging
