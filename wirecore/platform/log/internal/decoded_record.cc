#include "wirecore/platform/log/internal/decoded_record.h"

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <limits>

#include "wirecore/platform/json/text.h"

namespace wirecore::platform::log::internal {

// The handler of Boost.JSON's push parser: appends one node per value and
// every key and scalar text to the record's text. Parsing the whole input
// in one call hands each number over with its complete source text.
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

  explicit RecordBuilder(DecodedRecord* record) : r_(*record) {}

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }

  bool on_object_begin(error_code& ec) { return open(ValueKind::kObject, ec); }
  bool on_object_end(std::size_t, error_code&) { return close(); }
  bool on_array_begin(error_code& ec) { return open(ValueKind::kArray, ec); }
  bool on_array_end(std::size_t, error_code&) { return close(); }

  bool on_key_part(string_view s, std::size_t n, error_code&) {
    if (n == s.size()) keyAt_ = r_.text_.size();
    r_.text_.append(s.data(), s.size());
    return true;
  }
  bool on_key(string_view s, std::size_t n, error_code&) {
    if (n == s.size()) keyAt_ = r_.text_.size();
    r_.text_.append(s.data(), s.size());
    keySize_ = n;
    return true;
  }

  bool on_string_part(string_view s, std::size_t n, error_code&) {
    if (n == s.size()) partAt_ = r_.text_.size();
    r_.text_.append(s.data(), s.size());
    return true;
  }
  bool on_string(string_view s, std::size_t n, error_code& ec) {
    if (n == s.size()) partAt_ = r_.text_.size();
    r_.text_.append(s.data(), s.size());
    return scalar(ValueKind::kString, partAt_, ec);
  }

  bool on_number_part(string_view s, error_code&) {
    if (!inNumber_) partAt_ = r_.text_.size();
    inNumber_ = true;
    r_.text_.append(s.data(), s.size());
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
    const std::size_t at = r_.text_.size();
    r_.text_.append(b ? "true" : "false");
    return scalar(ValueKind::kBool, at, ec);
  }
  bool on_null(error_code& ec) {
    const std::size_t at = r_.text_.size();
    r_.text_.append("null");
    return scalar(ValueKind::kNull, at, ec);
  }

  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

 private:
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
      node.keyAt = keyAt_;
      node.keySize = keySize_;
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

  bool scalar(ValueKind kind, std::size_t at, error_code& ec) {
    if (!firstIsObject(kind, ec)) return false;
    Node& node = add(kind);
    node.textAt = at;
    node.textSize = r_.text_.size() - at;
    return true;
  }

  bool number(string_view s, error_code& ec) {
    if (!inNumber_) partAt_ = r_.text_.size();
    inNumber_ = false;
    r_.text_.append(s.data(), s.size());
    return scalar(ValueKind::kNumber, partAt_, ec);
  }

  DecodedRecord& r_;
  std::size_t keyAt_ = 0;
  std::size_t keySize_ = 0;
  std::size_t partAt_ = 0;  // where the string or number being read starts
  bool inNumber_ = false;
};

namespace {

bool keyLess(const Member& a, const Member& b) { return a.key < b.key; }

// Sorts `members` by key, keeping the order of equal keys, and leaves only
// the last of each run of equal keys; returns the new end.
std::vector<Member>::iterator sortAndKeepLast(
    std::vector<Member>::iterator begin, std::vector<Member>::iterator end) {
  std::stable_sort(begin, end, keyLess);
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
  members_.clear();
  // Keys and values never take more room than they do in the input.
  text_.reserve(input.size());

  boost::json::basic_parser<RecordBuilder> parser(boost::json::parse_options(),
                                                  this);
  std::error_code error;
  parser.write_some(false, input.data(), input.size(), error);
  if (error) return error;

  // The record is node 0; its members are its direct children.
  const Node& record = nodes_[0];
  for (std::size_t child = 1; child < record.end; child = nodes_[child].end) {
    members_.push_back({Key(nodes_[child]), child});
  }
  members_.erase(sortAndKeepLast(members_.begin(), members_.end()),
                 members_.end());
  return {};
}

const Member* DecodedRecord::Find(std::string_view key) const {
  const auto it = std::lower_bound(members_.begin(), members_.end(),
                                   Member{key, 0}, keyLess);
  if (it == members_.end() || it->key != key) return nullptr;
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
