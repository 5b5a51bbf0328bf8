// The thirteen message kinds: the records that connections exchange, one
// type per kind. Their identifiers are given by the registry (registry.h);
// their JSON form, which every peer must share, is in docs/protocol.md.
//
// The records are plain data with no JSON handling of their own: the JSON
// coder writes each described struct as one object with one member per
// field, in field order, named as the field (MessageKind3 and MessageKind12,
// which have no fields, as {}), and MessageKind10, which is itself a text,
// as a JSON string. A new record has every text empty, every integer 0 and
// every list or map empty.
//
// 64-bit integers are signed (std::int64_t), 16-bit integers unsigned
// (std::uint16_t).
#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "wirecore/messaging/codec/frame.h"  // MessageTypeId

namespace wirecore::messaging {

struct MessageKind1 {
  std::string text1;
  std::string text2;
  std::string text3;
  std::string text4;
  std::string text5;
  std::string text6;
  std::string text7;
  std::int64_t number = 0;
  std::string text8;
  std::string text9;
  std::string text10;
  bool operator==(const MessageKind1&) const = default;
};
BOOST_DESCRIBE_STRUCT(MessageKind1, (),
                      (text1, text2, text3, text4, text5, text6, text7, number,
                       text8, text9, text10))

struct MessageKind2 {
  std::string text1;
  std::string text2;
  bool operator==(const MessageKind2&) const = default;
};
BOOST_DESCRIBE_STRUCT(MessageKind2, (), (text1, text2))

struct MessageKind3 {
  bool operator==(const MessageKind3&) const = default;
};
BOOST_DESCRIBE_STRUCT(MessageKind3, (), ())

struct MessageKind4 {
  std::string text1;
  std::string text2;
  std::int64_t number = 0;
  std::string text3;
  bool operator==(const MessageKind4&) const = default;
};
BOOST_DESCRIBE_STRUCT(MessageKind4, (), (text1, text2, number, text3))

struct MessageKind5 {
  std::string text1;
  std::string text2;
  std::string text3;
  std::int64_t number = 0;
  bool operator==(const MessageKind5&) const = default;
};
BOOST_DESCRIBE_STRUCT(MessageKind5, (), (text1, text2, text3, number))

struct MessageKind6 {
  std::string text1;
  std::string text2;
  bool operator==(const MessageKind6&) const = default;
};
BOOST_DESCRIBE_STRUCT(MessageKind6, (), (text1, text2))

// Three texts, defined beside the kinds: the element of MessageKind7's list.
// It is no message kind of its own and has no identifier.
struct TextTriple {
  std::string text1;
  std::string text2;
  std::string text3;
  bool operator==(const TextTriple&) const = default;
};
BOOST_DESCRIBE_STRUCT(TextTriple, (), (text1, text2, text3))

struct MessageKind7 {
  std::string text1;
  std::vector<TextTriple> triples;          // a JSON array of objects
  std::map<std::string, std::string> tags;  // a JSON object of strings
  bool operator==(const MessageKind7&) const = default;
};
BOOST_DESCRIBE_STRUCT(MessageKind7, (), (text1, triples, tags))

struct MessageKind8 {
  std::string text1;
  std::string text2;
  bool operator==(const MessageKind8&) const = default;
};
BOOST_DESCRIBE_STRUCT(MessageKind8, (), (text1, text2))

struct MessageKind9 {
  std::string text1;
  std::string text2;
  std::int64_t number = 0;
  std::string text3;
  std::string text4;
  std::uint16_t short1 = 0;
  std::uint16_t short2 = 0;
  std::string text5;
  bool operator==(const MessageKind9&) const = default;
};
BOOST_DESCRIBE_STRUCT(MessageKind9, (),
                      (text1, text2, number, text3, text4, short1, short2,
                       text5))

// A kind whose value is itself a text: a type of its own (so its identity
// is not that of std::string), written as a bare JSON string.
struct MessageKind10 : std::string {
  using std::string::string;
  MessageKind10() = default;
  explicit MessageKind10(std::string text) : std::string(std::move(text)) {}
};

struct MessageKind11 {
  std::string text1;
  std::string text2;
  bool operator==(const MessageKind11&) const = default;
};
BOOST_DESCRIBE_STRUCT(MessageKind11, (), (text1, text2))

struct MessageKind12 {
  bool operator==(const MessageKind12&) const = default;
};
BOOST_DESCRIBE_STRUCT(MessageKind12, (), ())

struct MessageKind13 {
  std::string text1;
  std::string text2;
  std::string text3;
  std::string text4;
  std::string text5;
  bool operator==(const MessageKind13&) const = default;
};
BOOST_DESCRIBE_STRUCT(MessageKind13, (), (text1, text2, text3, text4, text5))

}  // namespace wirecore::messaging
