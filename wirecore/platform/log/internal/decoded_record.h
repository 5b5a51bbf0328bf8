// A JSON record decoded into a table from key to value, as the console
// writer reads it: every number keeps the exact text written in the record,
// a key that occurs twice keeps its last value, and the bytes after the
// first JSON value are ignored.
//
// Nesting: the record object and json::kMaxEncodeDepth levels of arrays
// and objects inside it, as deep as a record's values can be (json/encode.h).
// Deeper input fails to decode. Decoding and AppendJson recurse once per
// level, about 170 bytes of stack each, so a record at the limit takes
// some 170 KiB of the writing thread's stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "wirecore/platform/json/encode.h"

namespace wirecore::platform::log::internal {

// The deepest nesting of arrays and objects that a record may have, the
// record object itself included.
inline constexpr std::size_t kMaxRecordDepth = json::kMaxEncodeDepth + 1;

enum class ValueKind : std::uint8_t {
  kAbsent,
  kNull,
  kBool,
  kNumber,
  kString,
  kArray,
  kObject
};

// One value of the record, in document order: an array or object is
// followed by its elements, and `end` is the index one past its last
// descendant. The texts are views into the decoded input or into the
// record's own text buffer.
struct Node {
  ValueKind kind = ValueKind::kAbsent;
  std::string_view key;   // for a member of an object
  std::string_view text;  // a string's bytes, a number's text, true, ...
  std::size_t end = 0;
};

// What a top-level member is to a console line, by its key: one of the
// facility's member keys (settings.h), or an ordinary field.
enum class Role : std::uint8_t {
  kLevel,
  kTimestamp,
  kMessage,
  kCaller,
  kError,
  kField,
};

// A top-level member: its key and its value's node.
struct Member {
  std::string_view key;
  std::size_t node = 0;
};

// Reused from record to record: once its buffers have grown to the
// records' size, decoding allocates nothing. Its texts refer to the decoded
// input: use a record only while its input lives. Not safe for concurrent
// use.
class DecodedRecord {
 public:
  // Decodes the first JSON value of `input`. Fails with the decoder's error
  // when the input does not begin with a JSON object (Boost.JSON's
  // error::not_object when it begins with another value) or the object is
  // not valid JSON.
  std::error_code Decode(std::string_view input);

  // The member whose key is the key of `role` (the last one when the key is
  // repeated), or null. REQUIRES: role is not kField.
  [[nodiscard]] const Member* Part(Role role) const {
    const Member& part = parts_[static_cast<std::size_t>(role)];
    return part.node == 0 ? nullptr : &part;
  }

  // The members of role kField, in ascending order of their keys' bytes,
  // each key once, with its last value.
  [[nodiscard]] std::span<const Member> Fields() const { return fields_; }

  // The member `key` of any role, or null.
  [[nodiscard]] const Member* Find(std::string_view key) const;

  [[nodiscard]] const Node& NodeAt(std::size_t index) const {
    return nodes_[index];
  }
  [[nodiscard]] std::string_view Text(const Node& node) const {
    return node.text;
  }
  [[nodiscard]] std::string_view Key(const Node& node) const {
    return node.key;
  }

  // Appends the compact JSON text of the node at `index`: texts by the
  // shared text encoding, numbers as written, objects with their keys in
  // ascending order and a repeated key's last value only.
  void AppendJson(std::string& out, std::size_t index) const;

 private:
  friend class RecordBuilder;
  static constexpr std::size_t kPartCount = 5;

  std::string text_;                     // keys and values, one after the other
  std::vector<Node> nodes_;              // the values in document order
  std::vector<std::size_t> open_;        // arrays and objects not yet closed
  Member parts_[kPartCount];             // by role; node 0 (the record): none
  std::vector<Member> fields_;           // sorted, each key once
  mutable std::vector<Member> sorting_;  // AppendJson's objects, as a stack
};

}  // namespace wirecore::platform::log::internal
