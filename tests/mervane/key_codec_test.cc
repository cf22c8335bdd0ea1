/*
 * Checks that KeyCodec turns key values into byte strings whose plain comparison gives the order
 * the key type calls for. Small builders produce raw field bytes in each storage format, and
 * encoded() passes them through a codec made from a KeySpec. A table-driven test covers the key
 * types one by one. Two further tests cover a collating table, then a key of two segments with
 * extraction from a record and the address that ends an entry for duplicates.
 */
#include "mervane/key_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/files.h"

namespace lorvik::mervane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Segment positions count from 1, so this key starts at the first byte of the record.
KeySpec one_segment(std::uint16_t length, std::uint16_t flags, std::uint8_t type = 0) {
  KeySpec key;
  key.segments.push_back(Segment{1, length, flags, type, 0});
  return key;
}

// The output string is new for each call, so no bytes of an earlier value can enter a comparison.
std::string encoded(const KeyCodec& codec, const Bytes& value) {
  std::string out;
  codec.encode(value, &out);
  return out;
}

// Least significant byte first: le(256, 2) gives 00 01. Bits above n bytes are dropped, which lets
// ~0ull stand for -1. n may be at most 8, since a shift by 64 is undefined.
Bytes le(std::uint64_t v, std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
  return out;
}

// Copies the host's own representation, so 0.0f and -0.0f give different bytes, although the table
// expects them to encode alike.
Bytes ieee4(float f) {
  Bytes out(4);
  std::memcpy(out.data(), &f, 4);
  return out;
}

Bytes ieee8(double d) {
  Bytes out(8);
  std::memcpy(out.data(), &d, 8);
  return out;
}

// A literal passed here ends at its first NUL, so values with a NUL inside are written as Bytes
// lists instead.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Each inner list needs at least one value, because the test reads element 0 as the group's
// representative.
struct OrderCase {
  const char* what;
  KeySpec key;
  // Values in ascending key order; a group of values that compare equal is
  // one inner list.
  std::vector<std::vector<Bytes>> ascending;
};

// Microsoft binary format, 4 bytes: mantissa (24 bits, top bit the sign),
// exponent with bias 129 in the last byte.
Bytes mbf4(double v) {
  // Zero needs its own answer: frexp gives it m = 0 and e = 0, and the steps below would then
  // produce the same bytes as 0.5.
  if (v == 0) return {0, 0, 0, 0};
  const bool negative = v < 0;
  if (negative) v = -v;
  int e = 0;
  const double m = std::frexp(v, &e);  // v = m * 2^e, m in [0.5, 1)
  auto mant = static_cast<std::uint32_t>(m * (1u << 24));  // top bit set
  // The top mantissa bit is set for any nonzero value, so it is left out and its place holds the
  // sign. For 1.5, m is 0.75 and e is 1: 0xC00000 becomes 0x400000 and the bytes are 00 00 40 81.
  mant &= 0x7FFFFF;
  if (negative) mant |= 0x800000;
  return {static_cast<std::uint8_t>(mant), static_cast<std::uint8_t>(mant >> 8),
          static_cast<std::uint8_t>(mant >> 16), static_cast<std::uint8_t>(e + 128)};
}

// Packed decimal of n bytes: 2n-1 digits and the sign half-byte.
Bytes packed(std::string_view digits, bool negative, std::size_t n) {
  // Pads with zeros on the left. digits may hold at most 2n-1 characters, as the subtraction is
  // unsigned and would wrap.
  std::string all(2 * n - 1 - digits.size(), '0');
  all += digits;
  Bytes out(n, 0);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto d = static_cast<std::uint8_t>(all[i] - '0');
    // Even positions fill the high half-byte and odd ones the low. "125" in 3 bytes becomes 00125,
    // stored as 00 12 5C, or 00 12 5D when negative.
    out[i / 2] = static_cast<std::uint8_t>(out[i / 2] | (i % 2 == 0 ? d << 4 : d));
  }
  out[n - 1] = static_cast<std::uint8_t>(out[n - 1] | (negative ? 0x0D : 0x0C));
  return out;
}

// Padded to exactly 8 characters, the number the collating test copies from it.
Bytes upper_table_name() { return text("UPPER   "); }

TEST(KeyCodec, EveryKeyTypeOrdersByItsValue) {
  // Many values are chosen so that their stored bytes sort differently from their meaning: as
  // binary, 255 is FF 00 and 256 is 00 01, so a raw comparison would put 256 first. Others sit at
  // format edges, such as the LSTRING whose length byte says 9 with only 4 characters present.
  const std::vector<OrderCase> cases = {
      {"bytes", one_segment(3, 0), {{text("AB ")}, {text("ABC")}, {text("B\x01\x01")}, {text("a  ")}}},
      {"binary (unsigned little-endian)", one_segment(2, key_flag::binary),
       {{le(0, 2)}, {le(1, 2)}, {le(255, 2)}, {le(256, 2)}, {le(65535, 2)}}},
      {"INTEGER 1 byte (0 to 255)", one_segment(1, key_flag::extended, key_type::integer),
       {{le(0, 1)}, {le(127, 1)}, {le(128, 1)}, {le(255, 1)}}},
      {"INTEGER 2 bytes", one_segment(2, key_flag::extended, key_type::integer),
       {{le(0x8000, 2)}, {le(0xFFFF, 2)}, {le(0, 2)}, {le(1, 2)}, {le(0x7FFF, 2)}}},
      {"INTEGER 4 bytes", one_segment(4, key_flag::extended, key_type::integer),
       {{le(0x80000000u, 4)}, {le(0xFFFFFF00u, 4)}, {le(0xFFFFFFFFu, 4)}, {le(0, 4)}, {le(256, 4)}}},
      {"INTEGER 8 bytes", one_segment(8, key_flag::extended, key_type::integer),
       {{le(0x8000000000000000ull, 8)}, {le(~0ull, 8)}, {le(0, 8)}, {le(1ull << 40, 8)}}},
      {"FLOAT 4 bytes", one_segment(4, key_flag::extended, key_type::ieee_float),
       {{ieee4(-1e30f)}, {ieee4(-2.5f)}, {ieee4(-0.001f)}, {ieee4(0.0f), ieee4(-0.0f)},
        {ieee4(1e-30f)}, {ieee4(0.5f)}, {ieee4(3.0f)}, {ieee4(1e30f)}}},
      {"FLOAT 8 bytes", one_segment(8, key_flag::extended, key_type::ieee_float),
       {{ieee8(-1e300)}, {ieee8(-1.0)}, {ieee8(0.0), ieee8(-0.0)}, {ieee8(1e-300)}, {ieee8(2.0)}}},
      {"DATE (day, month, year)", one_segment(4, key_flag::extended, key_type::date),
       {{Bytes{31, 12, 0xC5, 0x07}},   // 31.12.1989
        {Bytes{1, 1, 0xC6, 0x07}},     // 1.1.1990
        {Bytes{2, 1, 0xC6, 0x07}},
        {Bytes{1, 2, 0xC6, 0x07}}}},
      {"TIME (hundredths, seconds, minutes, hours)", one_segment(4, key_flag::extended, key_type::time),
       {{Bytes{99, 59, 59, 0}}, {Bytes{0, 0, 0, 1}}, {Bytes{0, 1, 0, 1}}, {Bytes{1, 1, 0, 1}},
        {Bytes{0, 0, 1, 1}}, {Bytes{0, 0, 0, 23}}}},
      {"DECIMAL (packed, sign half-byte)", one_segment(3, key_flag::extended, key_type::decimal),
       {{packed("99999", true, 3)}, {packed("125", true, 3)}, {packed("12", true, 3)},
        {packed("0", false, 3), packed("0", true, 3)}, {packed("12", false, 3)},
        {packed("125", false, 3)}, {packed("99999", false, 3)}}},
      {"MONEY", one_segment(2, key_flag::extended, key_type::money),
       {{packed("5", true, 2)}, {packed("5", false, 2), Bytes{0x00, 0x5F}}, {packed("100", false, 2)}}},
      {"NUMERIC (overpunched sign)", one_segment(4, key_flag::extended, key_type::numeric),
       {{text("012R")},   // -129
        {text("001J")},   // -11
        {text("000}"), text("0000"), Bytes{0, '9', '9', '9'}},  // zero; a NUL first counts as zero
        {text("0001")}, {text("001A")},   // 11
        {text("0012")}, {text(" 12{"), text("012{")}}},  // 12, then 120 (a blank is no digit)
      {"LOGICAL", one_segment(2, key_flag::extended, key_type::logical),
       {{le(0, 2)}, {le(1, 2)}, {le(256, 2)}}},
      {"BFLOAT 4 bytes", one_segment(4, key_flag::extended, key_type::bfloat),
       {{mbf4(-1000)}, {mbf4(-1.5)}, {mbf4(-0.25)}, {mbf4(0), Bytes{0x12, 0x34, 0x56, 0}},
        {mbf4(0.25)}, {mbf4(1)}, {mbf4(1.5)}, {mbf4(1000)}}},
      {"LSTRING (length byte, characters)", one_segment(5, key_flag::extended, key_type::lstring),
       {{Bytes{0, 'z', 'z', 'z', 'z'}}, {Bytes{1, 'a', 'x', 'x', 'x'}, Bytes{1, 'a', 0, 0, 0}},
        {Bytes{2, 'a', 0, 'q', 'q'}}, {Bytes{2, 'a', 'b', 0, 0}}, {Bytes{9, 'a', 'b', 'c', 'd'}},
        {Bytes{1, 'b', 0, 0, 0}}}},
      {"ZSTRING (characters to a NUL)", one_segment(4, key_flag::extended, key_type::zstring),
       {{Bytes{0, 'z', 'z', 'z'}}, {Bytes{'a', 0, 'x', 'x'}, Bytes{'a', 0, 0, 0}},
        {Bytes{'a', 'b', 0, 0}}, {Bytes{'a', 'b', 'c', 'd'}}, {Bytes{'b', 0, 0, 0}}}},
      {"STRING", one_segment(2, key_flag::extended, key_type::string),
       {{text("A ")}, {text("AA")}, {text("a ")}}},
      {"descending binary", one_segment(2, key_flag::binary | key_flag::descending),
       {{le(65535, 2)}, {le(256, 2)}, {le(255, 2)}, {le(0, 2)}}},
      {"descending INTEGER", one_segment(2, key_flag::extended | key_flag::descending, key_type::integer),
       {{le(5, 2)}, {le(0, 2)}, {le(0xFFFF, 2)}}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // No case sets the alternate flag, so no collating sequence is passed.
    KeyCodec codec(c.key, nullptr);
    std::string previous;
    for (std::size_t g = 0; g < c.ascending.size(); ++g) {
      const std::string first = encoded(codec, c.ascending[g][0]);
      // Encodings of one key must share one width, so that differing bytes decide a comparison and
      // never a shorter string being a prefix of a longer one.
      EXPECT_EQ(first.size(), encoded(codec, c.ascending[0][0]).size()) << "group " << g;
      for (const Bytes& v : c.ascending[g]) {
        EXPECT_EQ(encoded(codec, v), first)
            << "group " << g << " value " << lorvik::testing::printable(std::string(v.begin(), v.end()));
      }
      if (g > 0) {
        // Comparing neighbours is enough, as the order is transitive. std::string compares chars
        // as unsigned, so 0xFF sorts above 0x7F.
        EXPECT_LT(previous, first) << "group " << g;
      }
      previous = first;
    }
  }
}

TEST(KeyCodec, CollatingSequenceMakesCaseIrrelevant) {
  CollatingSequence upper;
  std::memcpy(upper.name.data(), upper_table_name().data(), 8);
  for (int i = 0; i < 256; ++i) {
    // The letter test ignores the high bit but the result keeps it: 0x61 maps to 0x41, and 0xE1 to
    // 0xC1.
    const int low = i & 0x7F;
    upper.table[static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(low >= 0x61 && low <= 0x7A ? i - 32 : i);
  }
  const KeyCodec plain(one_segment(4, key_flag::alternate), &upper);
  EXPECT_EQ(encoded(plain, text("Abc ")), encoded(plain, text("aBC ")));
  // Raw bytes would order these the other way, since 'a' (0x61) is above 'A' (0x41). Through the
  // table, the third character decides, C before D.
  EXPECT_LT(encoded(plain, text("abc ")), encoded(plain, text("ABD ")));
  EXPECT_LT(encoded(plain, text("Z   ")), encoded(plain, text("[   ")));
  const KeyCodec lstring(one_segment(4, key_flag::alternate | key_flag::extended, key_type::lstring),
                         &upper);
  // The length byte is 2, so the differing x and y lie past the string's end and must not count,
  // while the table still applies to the characters before them.
  EXPECT_EQ(encoded(lstring, Bytes{2, 'a', 'b', 'x'}), encoded(lstring, Bytes{2, 'A', 'B', 'y'}));
}

TEST(KeyCodec, SegmentsCompareInTurnAndDuplicatesCarryTheAddress) {
  KeySpec key;
  // The first segment lies later in the record than the second, so a codec that followed record
  // order instead of segment order would fail here.
  key.segments.push_back(Segment{3, 2, key_flag::binary | key_flag::segmented | key_flag::duplicates, 0, 0});
  key.segments.push_back(Segment{1, 2, key_flag::descending, 0, 0});
  const KeyCodec codec(key, nullptr);
  EXPECT_EQ(codec.value_length(), 4u);
  // The value is segment 1 then segment 2, taken from their positions.
  const Bytes record{'a', 'b', 0x01, 0x02, 'z'};
  // The buffer is sized to value_length() before extract fills it.
  Bytes value(4);
  codec.extract(record, value);
  EXPECT_EQ(value, (Bytes{0x01, 0x02, 'a', 'b'}));
  // First segment decides; the second only between equals, descending.
  EXPECT_LT(encoded(codec, Bytes{1, 0, 'a', 'a'}), encoded(codec, Bytes{2, 0, 'z', 'z'}));
  // Equal first segments leave the decision to the second, where descending order puts 'b' before
  // 'a'.
  EXPECT_LT(encoded(codec, Bytes{1, 0, 'b', 'b'}), encoded(codec, Bytes{1, 0, 'a', 'a'}));
  std::string e1, e2;
  codec.entry_for_record(record, 7, &e1);
  codec.entry_for_record(record, 300, &e2);
  // Both entries come from the same record, so only the addresses 7 and 300 can separate them.
  EXPECT_LT(e1, e2);
  EXPECT_EQ(e1.substr(0, 4), encoded(codec, value));
  // The address follows the 4 key bytes with its most significant byte first, so that byte order
  // is numeric order. The explicit length 4 is needed because the literal starts with NULs.
  EXPECT_EQ(e1.substr(4), std::string("\0\0\0\x07", 4));
}

}  // namespace
}  // namespace lorvik::mervane
