#include "wirecore/platform/log/internal/decoded_record.h"

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <functional>
#include <limits>

#include "wirecore/platform/json/text.h"
#include "wirecore/platform/log/settings.h"

namespace wirecore::platform::log::internal {

// The handler of Boost.JSON's push parser: appends one node per value.
// Parsing the whole input in one call hands each number over with its
// complete source text, and each key and string that needs no unescaping
// as one piece of the input, which the node then refers to; other texts
// are collected in the record's text buffer.
class RecordBuilder {
 public:
  static constexpr std::size_t max_object_size =
      std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_array_size =
      std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_key_size =
      std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_string_size =
      std::numeric_limits<std::size_t>::max();

  using error_code = boost::json::error_code;
  using string_view = boost::json::string_view;

  RecordBuilder(DecodedRecord* record, std::string_view input)
      : r_(*record), input_(input) {}

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }

  bool on_object_begin(error_code& ec) { return open(ValueKind::kObject, ec); }
  bool on_object_end(std::size_t, error_code&) { return close(); }
  bool on_array_begin(error_code& ec) { return open(ValueKind::kArray, ec); }
  bool on_array_end(std::size_t, error_code&) { return close(); }

  bool on_key_part(string_view s, std::size_t n, error_code&) {
    collect(s, s.size() == n);
    return true;
  }
  bool on_key(string_view s, std::size_t n, error_code&) {
    key_ = last(s, s.size() == n);
    return true;
  }

  bool on_string_part(string_view s, std::size_t n, error_code&) {
    collect(s, s.size() == n);
    return true;
  }
  bool on_string(string_view s, std::size_t n, error_code& ec) {
    return scalar(ValueKind::kString, last(s, s.size() == n), ec);
  }

  bool on_number_part(string_view s, error_code&) {
    collect(s, !inNumber_);
    inNumber_ = true;
    return true;
  }
  bool on_int64(std::int64_t, string_view s, error_code& ec) {
    return number(s, ec);
  }
  bool on_uint64(std::uint64_t, string_view s, error_code& ec) {
    return number(s, ec);
  }
  bool on_double(double, string_view s, error_code& ec) {
    return number(s, ec);
  }

  bool on_bool(bool b, error_code& ec) {
    return scalar(ValueKind::kBool, b ? "true" : "false", ec);
  }
  bool on_null(error_code& ec) { return scalar(ValueKind::kNull, "null", ec); }

  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

 private:
  // Adds a piece of a text that comes in several; `first` starts a text.
  void collect(string_view s, bool first) {
    if (first) pieceAt_ = r_.text_.size();
    r_.text_.append(s.data(), s.size());
  }

  // The whole text, given its last piece.
  std::string_view last(string_view s, bool only) {
    const std::less_equal<const char*> le;
    if (only && le(input_.data(), s.data()) &&
        le(s.data() + s.size(), input_.data() + input_.size())) {
      return {s.data(), s.size()};
    }
    collect(s, only);
    return std::string_view(r_.text_).substr(pieceAt_);
  }

  // The record itself must be an object.
  bool firstIsObject(ValueKind kind, error_code& ec) {
    if (!r_.nodes_.empty() || kind == ValueKind::kObject) return true;
    ec = boost::json::error::not_object;
    return false;
  }

  Node& add(ValueKind kind) {
    Node& node = r_.nodes_.emplace_back();
    node.kind = kind;
    if (!r_.open_.empty() &&
        r_.nodes_[r_.open_.back()].kind == ValueKind::kObject) {
      node.key = key_;
    }
    node.end = r_.nodes_.size();
    return node;
  }

  bool open(ValueKind kind, error_code& ec) {
    if (!firstIsObject(kind, ec)) return false;
    add(kind);
    r_.open_.push_back(r_.nodes_.size() - 1);
    return true;
  }

  bool close() {
    r_.nodes_[r_.open_.back()].end = r_.nodes_.size();
    r_.open_.pop_back();
    return true;
  }

  bool scalar(ValueKind kind, std::string_view text, error_code& ec) {
    if (!firstIsObject(kind, ec)) return false;
    add(kind).text = text;
    return true;
  }

  bool number(string_view s, error_code& ec) {
    const std::string_view text = last(s, !inNumber_);
    inNumber_ = false;
    return scalar(ValueKind::kNumber, text, ec);
  }

  DecodedRecord& r_;
  const std::string_view input_;
  std::string_view key_;     // the key of the next member
  std::size_t pieceAt_ = 0;  // where the text being collected starts
  bool inNumber_ = false;
};

namespace {

Role roleOf(std::string_view key) {
  if (key == kLevelKey) return Role::kLevel;
  if (key == kTimestampKey) return Role::kTimestamp;
  if (key == kMessageKey) return Role::kMessage;
  if (key == kCallerKey) return Role::kCaller;
  if (key == kErrorKey) return Role::kError;
  return Role::kField;
}

bool keyLess(const Member& a, const Member& b) { return a.key < b.key; }

// Equal keys in document order: node indexes grow along the document.
bool keyThenNodeLess(const Member& a, const Member& b) {
  const int order = a.key.compare(b.key);
  return order < 0 || (order == 0 && a.node < b.node);
}

// Sorts `members` by key, keeping the order of equal keys, and leaves only
// the last of each run of equal keys; returns the new end. (The document
// order as tie-break keeps equal keys in order without std::stable_sort,
// which takes a buffer from the heap.)
std::vector<Member>::iterator sortAndKeepLast(
    std::vector<Member>::iterator begin, std::vector<Member>::iterator end) {
  std::sort(begin, end, keyThenNodeLess);
  auto out = begin;
  for (auto it = begin; it != end; ++it) {
    if (it + 1 != end && (it + 1)->key == it->key) continue;
    *out++ = *it;
  }
  return out;
}

}  // namespace

std::error_code DecodedRecord::Decode(std::string_view input) {
  text_.clear();
  nodes_.clear();
  open_.clear();
  fields_.clear();
  std::fill(std::begin(parts_), std::end(parts_), Member());
  // The texts collected never take more room than they do in the input, so
  // the buffer never moves under the views into it.
  text_.reserve(input.size());

  boost::json::parse_options options;
  options.max_depth = kMaxRecordDepth;
  boost::json::basic_parser<RecordBuilder> parser(options, this, input);
  std::error_code error;
  parser.write_some(false, input.data(), input.size(), error);
  if (error) return error;

  // The record is node 0; its members are its direct children. A part's
  // later member replaces an earlier one; the fields are sorted first.
  const Node& record = nodes_[0];
  for (std::size_t child = 1; child < record.end; child = nodes_[child].end) {
    const Member member{Key(nodes_[child]), child};
    const Role role = roleOf(member.key);
    if (role == Role::kField) {
      fields_.push_back(member);
    } else {
      parts_[static_cast<std::size_t>(role)] = member;
    }
  }
  fields_.erase(sortAndKeepLast(fields_.begin(), fields_.end()), fields_.end());
  return {};
}

const Member* DecodedRecord::Find(std::string_view key) const {
  if (const Role role = roleOf(key); role != Role::kField) return Part(role);
  const auto it =
      std::lower_bound(fields_.begin(), fields_.end(), Member{key, 0}, keyLess);
  if (it == fields_.end() || it->key != key) return nullptr;
  return &*it;
}

void DecodedRecord::AppendJson(std::string& out, std::size_t index) const {
  const Node& node = nodes_[index];
  switch (node.kind) {
    case ValueKind::kAbsent:
      return;
    case ValueKind::kString:
      json::AppendString(out, Text(node));
      return;
    case ValueKind::kNull:
    case ValueKind::kBool:
    case ValueKind::kNumber:
      out.append(Text(node));
      return;
    case ValueKind::kArray:
      out.push_back('[');
      for (std::size_t child = index + 1; child < node.end;
           child = nodes_[child].end) {
        if (child != index + 1) out.push_back(',');
        AppendJson(out, child);
      }
      out.push_back(']');
      return;
    case ValueKind::kObject: {
      // This object's members sit on top of the sorting stack while its
      // values are written; nested objects push theirs above and pop them.
      const std::size_t base = sorting_.size();
      for (std::size_t child = index + 1; child < node.end;
           child = nodes_[child].end) {
        sorting_.push_back({Key(nodes_[child]), child});
      }
      const std::size_t end = static_cast<std::size_t>(
          sortAndKeepLast(sorting_.begin() + static_cast<std::ptrdiff_t>(base),
                          sorting_.end()) -
          sorting_.begin());
      out.push_back('{');
      for (std::size_t i = base; i < end; ++i) {
        const Member member = sorting_[i];
        if (i != base) out.push_back(',');
        json::AppendString(out, member.key);
        out.push_back(':');
        AppendJson(out, member.node);
      }
      out.push_back('}');
      sorting_.resize(base);
      return;
    }
  }
}

}  // namespace wirecore::platform::log::internal
