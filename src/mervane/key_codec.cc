#include "mervane/key_codec.h"

#include <cstring>

namespace lorvik::mervane {

namespace {

constexpr char kSignatures[] = "{ABCDEFGHI}JKLMNOPQR";

// Every encoder appends exactly a length fixed by the segment's length.

void put_bytes(const std::uint8_t* raw, std::size_t n, const CollatingSequence* table,
               std::string* out) {
  for (std::size_t i = 0; i < n; ++i) {
    out->push_back(static_cast<char>(table ? table->table[raw[i]] : raw[i]));
  }
}

void put_reversed(const std::uint8_t* raw, std::size_t n, std::string* out) {
  for (std::size_t i = n; i > 0; --i) out->push_back(static_cast<char>(raw[i - 1]));
}

// Signed little-endian integer: most significant byte first, sign bit flipped.
void put_signed(const std::uint8_t* raw, std::size_t n, std::string* out) {
  const std::size_t at = out->size();
  put_reversed(raw, n, out);
  (*out)[at] = static_cast<char>(static_cast<std::uint8_t>((*out)[at]) ^ 0x80);
}

// IEEE float: negative values have every bit inverted, others the sign bit
// set, so that the bytes, most significant first, order like the numbers.
void put_ieee(const std::uint8_t* raw, std::size_t n, std::string* out) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < n; ++i) bits |= static_cast<std::uint64_t>(raw[i]) << (8 * i);
  const std::uint64_t sign = std::uint64_t{1} << (8 * n - 1);
  if (bits == sign) bits = 0;  // -0 equals +0
  bits = (bits & sign) ? ~bits : (bits | sign);
  for (std::size_t i = n; i > 0; --i) out->push_back(static_cast<char>(bits >> (8 * (i - 1))));
}

// Microsoft binary format: exponent in the last byte (0 for zero), the sign in
// the top bit of the byte before it, the mantissa below.  A class byte first
// (negative, zero, positive), then exponent and mantissa, inverted when
// negative.
void put_bfloat(const std::uint8_t* raw, std::size_t n, std::string* out) {
  const std::uint8_t exponent = raw[n - 1];
  const bool negative = (raw[n - 2] & 0x80) != 0;
  if (exponent == 0) {
    out->push_back(1);
    out->append(n, '\0');
    return;
  }
  const std::uint8_t flip = negative ? 0xFF : 0x00;
  out->push_back(negative ? 0 : 2);
  out->push_back(static_cast<char>(exponent ^ flip));
  out->push_back(static_cast<char>((raw[n - 2] & 0x7F) ^ flip));
  for (std::size_t i = n - 2; i > 0; --i) out->push_back(static_cast<char>(raw[i - 1] ^ flip));
}

// Packed decimal: two digits a byte, the last half-byte the sign (D negative).
// A sign byte, then one byte a digit, negative digits mirrored.
void put_packed(const std::uint8_t* raw, std::size_t n, std::string* out) {
  const std::size_t digits = 2 * n - 1;
  auto nibble = [&](std::size_t i) {
    return static_cast<std::uint8_t>((i % 2 == 0) ? raw[i / 2] >> 4 : raw[i / 2] & 0x0F);
  };
  bool negative = (raw[n - 1] & 0x0F) == 0x0D;
  if (negative) {
    bool zero = true;
    for (std::size_t i = 0; i < digits; ++i) zero = zero && nibble(i) == 0;
    negative = !zero;
  }
  out->push_back(negative ? 0 : 1);
  for (std::size_t i = 0; i < digits; ++i) {
    const std::uint8_t d = nibble(i);
    out->push_back(static_cast<char>(negative ? 15 - d : d));
  }
}

// ASCII digits with the sign in an overpunched character; other characters
// are not part of the value.  A sign byte, then the digits right-aligned in
// the segment's width, negative digits mirrored.
void put_numeric(const std::uint8_t* raw, std::size_t n, std::string* out) {
  std::string digits;
  bool negative = false;
  if (raw[0] != 0) {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = static_cast<char>(raw[i]);
      if (c >= '0' && c <= '9') {
        digits.push_back(static_cast<char>(c - '0'));
      } else if (c != '\0') {
        const char* hit = std::strchr(kSignatures, c);
        if (hit) {
          const auto index = static_cast<int>(hit - kSignatures);
          digits.push_back(static_cast<char>(index % 10));
          if (index >= 10) negative = true;
        }
      }
    }
  }
  bool zero = true;
  for (char d : digits) zero = zero && d == 0;
  if (zero) negative = false;
  out->push_back(negative ? 0 : 1);
  const std::size_t pad = n - digits.size();
  for (std::size_t i = 0; i < pad; ++i) out->push_back(negative ? 9 : 0);
  for (char d : digits) out->push_back(negative ? static_cast<char>(9 - d) : d);
}

// Length byte, then the characters: the characters zero-filled to the
// segment's width less one, then the length, so that a shorter value orders
// before a longer one with the same beginning.
void put_lstring(const std::uint8_t* raw, std::size_t n, const CollatingSequence* table,
                 std::string* out) {
  std::size_t len = raw[0];
  if (len > n - 1) len = n - 1;
  put_bytes(raw + 1, len, table, out);
  out->append(n - 1 - len, '\0');
  out->push_back(static_cast<char>(len));
}

// Characters up to a NUL, zero-filled.
void put_zstring(const std::uint8_t* raw, std::size_t n, const CollatingSequence* table,
                 std::string* out) {
  std::size_t len = 0;
  while (len < n && raw[len] != 0) ++len;
  put_bytes(raw, len, table, out);
  out->append(n - len, '\0');
}

void encode_segment(const Segment& s, const std::uint8_t* raw, const CollatingSequence* collating,
                    std::string* out) {
  const std::size_t n = s.length;
  const CollatingSequence* table = (s.flags & key_flag::alternate) ? collating : nullptr;
  const std::size_t start = out->size();
  if (s.flags & key_flag::extended) {
    switch (s.type) {
      case key_type::integer:
        if (n == 1) {
          out->push_back(static_cast<char>(raw[0]));  // one byte: 0 to 255
        } else {
          put_signed(raw, n, out);
        }
        break;
      case key_type::ieee_float:
        put_ieee(raw, n, out);
        break;
      case key_type::date:  // day, month, year word
        out->push_back(static_cast<char>(raw[3]));
        out->push_back(static_cast<char>(raw[2]));
        out->push_back(static_cast<char>(raw[1]));
        out->push_back(static_cast<char>(raw[0]));
        break;
      case key_type::time:  // hundredths, seconds, minutes, hours
      case key_type::logical:
        put_reversed(raw, n, out);
        break;
      case key_type::decimal:
      case key_type::money:
        put_packed(raw, n, out);
        break;
      case key_type::numeric:
        put_numeric(raw, n, out);
        break;
      case key_type::bfloat:
        put_bfloat(raw, n, out);
        break;
      case key_type::lstring:
        put_lstring(raw, n, table, out);
        break;
      case key_type::zstring:
        put_zstring(raw, n, table, out);
        break;
      default:  // STRING, NOTE, LVAR: the bytes
        put_bytes(raw, n, table, out);
        break;
    }
  } else if (s.flags & key_flag::binary) {
    put_reversed(raw, n, out);  // unsigned little-endian integer
  } else {
    put_bytes(raw, n, table, out);
  }
  if (s.flags & key_flag::descending) {
    for (std::size_t i = start; i < out->size(); ++i) {
      (*out)[i] = static_cast<char>(~static_cast<std::uint8_t>((*out)[i]));
    }
  }
}

}  // namespace

void append_address(std::uint32_t address, std::string* out) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(address >> shift));
}

KeyCodec::KeyCodec(const KeySpec& key, const CollatingSequence* collating)
    : key_(key),
      collating_(collating),
      value_length_(key.length()),
      duplicates_(key.duplicates()),
      modifiable_(key.modifiable()) {}

void KeyCodec::extract(std::span<const std::uint8_t> record, std::span<std::uint8_t> value) const {
  std::size_t at = 0;
  for (const Segment& s : key_.segments) {
    std::memcpy(value.data() + at, record.data() + (s.position - 1), s.length);
    at += s.length;
  }
}

void KeyCodec::encode(std::span<const std::uint8_t> value, std::string* out) const {
  out->clear();
  std::size_t at = 0;
  for (const Segment& s : key_.segments) {
    encode_segment(s, value.data() + at, collating_, out);
    at += s.length;
  }
}

void KeyCodec::entry_for_record(std::span<const std::uint8_t> record, std::uint32_t address,
                                std::string* out) const {
  out->clear();
  for (const Segment& s : key_.segments) {
    encode_segment(s, record.data() + (s.position - 1), collating_, out);
  }
  if (duplicates_) append_address(address, out);
}

}  // namespace lorvik::mervane
