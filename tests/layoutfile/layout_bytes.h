// Layout file bytes written out by hand for the tests: little-endian words,
// single bytes, names ended by a 0 byte.  Independent of the layout writer,
// so that the reader and the writer are each held to the file format itself.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lorvik::layoutfile::testing {

class Bytes {
 public:
  Bytes& b(int value) {
    s_.push_back(static_cast<char>(static_cast<std::uint8_t>(value)));
    return *this;
  }
  Bytes& w(int value) {
    const auto v = static_cast<std::uint16_t>(value);
    return b(v & 0xFF).b(v >> 8);
  }
  Bytes& raw(std::string_view bytes) {
    s_.append(bytes);
    return *this;
  }
  // A release 4.2 name field: the name and a 0 byte unless it is 20 long.
  Bytes& name(std::string_view value) {
    raw(value);
    return value.size() < 20 ? b(0) : *this;
  }
  // A release 2 name as 20 fixed bytes, filled with `fill`.
  Bytes& fixed(std::string_view value, char fill = ' ') {
    raw(value);
    s_.append(20 - value.size(), fill);
    return *this;
  }
  Bytes& dbl(double value) {
    char bytes[8];
    std::memcpy(bytes, &value, 8);
    return raw(std::string_view(bytes, 8));
  }
  // The two leading bytes and a version text with its 0 byte.
  Bytes& version(std::string_view text) { return b(0xFF).b(0xFF).raw(text).b(0); }
  // Dimensions 1 and 2, print switches, dimension 3 of 1 (no extra block),
  // page heading and footer values, printer attributes.
  Bytes& frame(int d1, int d2, int switches, int heading, int footer, int attributes) {
    return w(d1).w(d2).w(switches).w(1).w(heading).w(footer).w(attributes);
  }

  const std::string& str() const { return s_; }
  operator std::string() const { return s_; }

 private:
  std::string s_;
};

// The 20-character form of a name as the reader holds it.
inline std::string padded(std::string_view name) {
  std::string s(name);
  s.resize(20, ' ');
  return s;
}

// A release 4.2 file with an item of each shape: a named page heading text,
// a report field with a mask, a group on a date field by month holding a group
// field and a group user-defined summary, a report summary of a field with a
// text carrying a level, and a report user-defined summary whose expression
// multiplies the group summary by 2.5.
inline std::string every_item_kind() {
  return Bytes()
      .version("lyt4.2")
      .w(66).w(80).w(5).w(2).w(3).w(4).w(5).w(66)  // extra block of four words
      .w(1).w(2).w(0x1203)
      // page heading text, named
      .b(31).w(1).w(10).w(0x0001).b(1).name("Title").w(5).w(7).raw("Sales")
      // report field with a mask, value kind 2
      .b(32).w(3).w(-3).w(0x1000).b(0).w(9).name("Amount").b(1).name("ZZ9.99")
      // group on a date, by month, with a group field and a group summary
      .b(48).w(4).w(1).w(0).b(0).w(1).name("Order Date").b(1).b(0).b(2)
      .b(49).w(5).w(1).w(0).b(0).w(1).name("Customer").b(0)
      .b(113).w(6).w(1).w(0).b(1).name("Tally").w(-1).b(0).b(0)
      .w(1).w(1).w(0).w(0).name("Amount").b(59).w(0)  // an operand
      .b(0)
      .b(254)
      // report summary of a field, with a text block carrying a level
      .b(80).w(7).w(1).w(0).b(0).w(3).name("Amount").b(0).b(59)
      .b(1).w(5).w(0x400).raw("Total").b(2)
      // report user-defined summary: the group summary above, times 2.5
      .b(97).w(8).w(1).w(0).b(1).name("Scaled").w(-1).b(0).b(0)
      .w(-1).w(1).w(0).w(0).b(0).w(0).w(2).dbl(2.5).w(-14)
      .b(0)
      .b(255);
}

}  // namespace lorvik::layoutfile::testing
