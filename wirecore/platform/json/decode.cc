#include "wirecore/platform/json/decode.h"

// Boost.JSON is used header-only: this is the one translation unit of the
// program that holds its definitions.
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/src.hpp>

namespace wirecore::platform::json {
namespace {

using boost::json::error_code;
using boost::json::string_view;
using internal::Context;
using internal::Slot;

bool isJsonWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The parser's handler: routes each token to the slot it belongs to. A
// container that is filled is on the stack; one that is skipped (a member
// that names no field, or everything after the value's first error) is only
// counted, so that skipping costs nothing whatever it holds. Every handler
// call returns true: only the parser itself ends a parse early, so that the
// whole text is always checked.
class Handler {
 public:
  static constexpr std::size_t max_array_size = -1;
  static constexpr std::size_t max_object_size = -1;
  static constexpr std::size_t max_string_size = -1;
  static constexpr std::size_t max_key_size = -1;

  Handler(Slot root, std::size_t budget) : next_(root), context_{budget, {}} {}

  std::error_code error() const noexcept { return context_.error; }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }

  bool on_object_begin(error_code&) { return begin(false); }
  bool on_object_end(std::size_t, error_code&) { return end(); }
  bool on_array_begin(error_code&) { return begin(true); }
  bool on_array_end(std::size_t, error_code&) { return end(); }

  bool on_key_part(string_view s, std::size_t, error_code&) {
    if (skipping()) return true;
    key_.append(s.data(), s.size());
    return true;
  }

  bool on_key(string_view s, std::size_t, error_code&) {
    if (skipping()) return true;
    std::string_view key(s.data(), s.size());
    if (!key_.empty()) {
      key_.append(s.data(), s.size());
      key = key_;
    }
    const Frame& top = stack_[depth_ - 1];
    next_ = top.slot.ops->member(top.slot.target, key, context_);
    key_.clear();
    return true;
  }

  bool on_string_part(string_view s, std::size_t, error_code&) {
    return text(s, false);
  }
  bool on_string(string_view s, std::size_t, error_code&) {
    return text(s, true);
  }

  bool on_number_part(string_view, error_code&) { return true; }

  bool on_int64(std::int64_t v, string_view, error_code&) {
    if (const Slot slot = scalar(); slot.target != nullptr)
      slot.ops->int64(slot.target, v, context_);
    return true;
  }
  bool on_uint64(std::uint64_t v, string_view, error_code&) {
    if (const Slot slot = scalar(); slot.target != nullptr)
      slot.ops->uint64(slot.target, v, context_);
    return true;
  }
  bool on_double(double v, string_view, error_code&) {
    if (const Slot slot = scalar(); slot.target != nullptr)
      slot.ops->real(slot.target, v, context_);
    return true;
  }
  bool on_bool(bool v, error_code&) {
    if (const Slot slot = scalar(); slot.target != nullptr)
      slot.ops->boolean(slot.target, v, context_);
    return true;
  }
  bool on_null(error_code&) {
    if (const Slot slot = scalar(); slot.target != nullptr)
      slot.ops->null(slot.target, context_);
    return true;
  }

  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

 private:
  struct Frame {
    Slot slot;
    bool array;
  };

  // After the value's first error nothing more is filled.
  bool skipping() const noexcept { return skipped_ != 0 || context_.error; }

  // An object or an array begins: it fills its slot, or is skipped whole
  // when it has none.
  bool begin(bool array) {
    const Slot slot = skipping() ? Slot{} : take();
    if (slot.target == nullptr) {
      ++skipped_;
      return true;
    }
    push(array ? slot.ops->array(slot.target, context_)
               : slot.ops->object(slot.target, context_),
         array);
    return true;
  }

  // Where the value that begins now goes: the next element of the array
  // being filled, or the slot named by the last key (the root at first).
  // The slot is used up.
  Slot take() {
    if (depth_ != 0 && stack_[depth_ - 1].array) {
      const Slot& top = stack_[depth_ - 1].slot;
      return top.ops->element(top.target, context_);
    }
    const Slot slot = next_;
    next_ = {};
    return slot;
  }

  Slot scalar() { return skipping() ? Slot{} : take(); }

  void push(Slot container, bool array) {
    if (container.target == nullptr) {
      ++skipped_;  // the value's error is set: the container is skipped
      return;
    }
    // The parser's depth limit bounds the nesting of filled containers.
    stack_[depth_++] = {container, array};
  }

  bool end() {
    if (skipped_ != 0) {
      --skipped_;
    } else if (!context_.error) {
      --depth_;
    }
    return true;
  }

  bool text(string_view s, bool last) {
    if (!inText_) {
      if (skipping()) {
        textSlot_ = {};
      } else {
        textSlot_ = take();
      }
      inText_ = true;
      firstPiece_ = true;
    }
    if (textSlot_.target != nullptr && !context_.error) {
      textSlot_.ops->text(textSlot_.target, {s.data(), s.size()}, firstPiece_,
                          context_);
    }
    firstPiece_ = false;
    if (last) inText_ = false;
    return true;
  }

  Frame stack_[kMaxDepth + 1];
  std::size_t depth_ = 0;
  std::size_t skipped_ = 0;  // open containers that are skipped
  Slot next_;
  Slot textSlot_;
  bool inText_ = false;
  bool firstPiece_ = false;
  std::string key_;  // a key that arrives in pieces
  Context context_;
};

boost::json::parse_options parseOptions() {
  boost::json::parse_options options;
  options.max_depth = kMaxDepth;
  options.allow_comments = false;
  options.allow_trailing_commas = false;
  options.allow_invalid_utf8 = false;
  return options;
}

}  // namespace

bool IsNullDocument(std::string_view json) noexcept {
  while (!json.empty() && isJsonWhitespace(json.front())) json.remove_prefix(1);
  while (!json.empty() && isJsonWhitespace(json.back())) json.remove_suffix(1);
  return json == "null";
}

std::error_code CheckSyntax(std::string_view json) {
  return internal::decodeInto(json, Slot{}, kNoBudget).error;
}

namespace internal {

Outcome decodeInto(std::string_view json, Slot root, std::size_t budget) {
  boost::json::basic_parser<Handler> parser(parseOptions(), root, budget);
  error_code error;
  const std::size_t parsed =
      parser.write_some(false, json.data(), json.size(), error);
  if (!error && parsed != json.size()) error = boost::json::error::extra_data;
  if (error) return {error, false};
  return {parser.handler().error(), true};
}

}  // namespace internal
}  // namespace wirecore::platform::json
