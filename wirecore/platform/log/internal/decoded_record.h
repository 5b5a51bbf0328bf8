// A JSON record decoded into a table from key to value, as the console
// writer reads it: every number keeps the exact text written in the record,
// a key that occurs twice keeps its last value, and the bytes after the
// first JSON value are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace wirecore::platform::log::internal {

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
// descendant.
struct Node {
  ValueKind kind = ValueKind::kAbsent;
  std::size_t keyAt =
      0;  // the member's key in the record's text, for members of objects
  std::size_t keySize = 0;
  std::size_t textAt =
      0;  // a string's decoded bytes, a number's text, "true", "false", "null"
  std::size_t textSize = 0;
  std::size_t end = 0;
};

// A top-level member: its key and its value's node.
struct Member {
  std::string_view key;
  std::size_t node = 0;
};

// Reused from record to record: once its buffers have grown to the
// records' size, decoding allocates nothing. Not safe for concurrent use.
class DecodedRecord {
 public:
  // Decodes the first JSON value of `input`. Fails with the decoder's error
  // when the input does not begin with a JSON object (Boost.JSON's
  // error::not_object when it begins with another value) or the object is
  // not valid JSON.
  std::error_code Decode(std::string_view input);

  // The top-level members in ascending order of their keys' bytes, each key
  // once, with its last value.
  [[nodiscard]] std::span<const Member> Members() const { return members_; }

  // The member `key`, or null.
  [[nodiscard]] const Member* Find(std::string_view key) const;

  [[nodiscard]] const Node& NodeAt(std::size_t index) const {
    return nodes_[index];
  }
  [[nodiscard]] std::string_view Text(const Node& node) const {
    return std::string_view(text_).substr(node.textAt, node.textSize);
  }
  [[nodiscard]] std::string_view Key(const Node& node) const {
    return std::string_view(text_).substr(node.keyAt, node.keySize);
  }

  // Appends the compact JSON text of the node at `index`: texts by the
  // shared text encoding, numbers as written, objects with their keys in
  // ascending order and a repeated key's last value only.
  void AppendJson(std::string& out, std::size_t index) const;

 private:
  friend class RecordBuilder;

  std::string text_;                     // keys and values, one after the other
  std::vector<Node> nodes_;              // the values in document order
  std::vector<std::size_t> open_;        // arrays and objects not yet closed
  std::vector<Member> members_;          // sorted, each key once
  mutable std::vector<Member> sorting_;  // AppendJson's objects, as a stack
};

}  // namespace wirecore::platform::log::internal
