// A report layout file in memory: the frame (version, dimensions, print
// switches, page heading and footer values, printer attributes) and every
// item of the file, in file order, with each group's own items linked below
// it.  The reader (layout_reader.h) fills it, the writer (layout_writer.h)
// turns it back into the bytes of either release form.
//
// Items and expression nodes live in two flat vectors and refer to one
// another by index, so that neither reading, nor writing, nor destroying a
// layout recurses however deeply its groups or expressions nest.
//
//   Layout layout;
//   if (read_layout(file, Release2Reading::deftrans, &layout).ok())
//     for (Index i = layout.first; i != kNone; i = layout.items[i].next) ...
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvik::layoutfile {

// Names (field names, item names, value masks) are held as 20 characters,
// blank-filled on the right.
inline constexpr std::size_t kNameLength = 20;

// A name as the reader holds it: cut or blank-filled to 20 characters.
inline std::string padded_name(std::string_view name) {
  std::string padded(name.substr(0, kNameLength));
  padded.resize(kNameLength, ' ');
  return padded;
}

enum class Form { release_4_2, release_2 };

// The version texts at offset 2, with their 0 byte.
inline constexpr std::string_view kVersion42{"lyt4.2\0", 7};
inline constexpr std::string_view kVersion2{"lyt2.0\0", 7};

// The two points where UPGRADE's reading of the release 2 form differs from
// DEFTRANS's, and the names of that form, which UPGRADE takes as 20 fixed
// bytes (zero bytes in them read as blanks):
//   - a summary text whose field marker is not -1 carries a mask flag byte
//     (and a mask when the flag is not 0), as the other summaries do;
//   - the item codes 79 and 95 are text items.
// DEFTRANS reads neither and refuses those codes.  Release 4.2 files are read
// the same way by both.
enum class Release2Reading { deftrans, upgrade };

namespace code {
inline constexpr std::uint8_t page_heading_field = 16;
inline constexpr std::uint8_t page_heading_text = 31;
inline constexpr std::uint8_t report_field = 32;
inline constexpr std::uint8_t report_text = 47;
inline constexpr std::uint8_t group = 48;
inline constexpr std::uint8_t group_field = 49;
inline constexpr std::uint8_t group_text = 63;
inline constexpr std::uint8_t group_summary = 64;
inline constexpr std::uint8_t group_summary_text = 65;
// Text items only in UPGRADE's reading of the release 2 form.
inline constexpr std::uint8_t release2_text_79 = 79;
inline constexpr std::uint8_t report_summary = 80;
inline constexpr std::uint8_t report_summary_text = 81;
inline constexpr std::uint8_t release2_text_95 = 95;
inline constexpr std::uint8_t page_footer_field = 96;
inline constexpr std::uint8_t report_user_summary = 97;
inline constexpr std::uint8_t page_footer_text = 111;
inline constexpr std::uint8_t group_user_summary = 113;
inline constexpr std::uint8_t end_of_group = 254;
inline constexpr std::uint8_t end_of_layout = 255;
}  // namespace code

// What follows an item's header, by its code.
enum class Shape { text, field, group, summary, summary_text };

// The shape of an item code, or none for a code the reading refuses.
std::optional<Shape> shape_of(std::uint8_t item_code, Form form, Release2Reading reading);

// Item flags: the low byte holds the print attributes, bits 11 to 14 the
// value kind.
inline constexpr std::uint16_t kPrintAttributeMask = 0x00FF;
// Text flags of a summary's text block: the group level byte follows.
inline constexpr std::uint16_t kTextHasLevel = 0x0400;
// The field marker of a summary that names no field.
inline constexpr std::int16_t kNoField = -1;
// First words of expression nodes; any other value starts a constant.
inline constexpr std::int16_t kOperationNode = -1;
inline constexpr std::int16_t kOperandNode = 1;

using Index = std::uint32_t;
inline constexpr Index kNone = 0xFFFFFFFF;

struct Frame {
  std::array<std::uint8_t, 2> lead{0xFF, 0xFF};  // not interpreted
  Form form = Form::release_4_2;
  std::int16_t dimension1 = 0;
  std::int16_t dimension2 = 0;
  std::uint16_t print_switches = 0;
  std::int16_t dimension3 = 1;
  std::array<std::int16_t, 4> extra{};  // in the file only when dimension 3 > 1
  std::int16_t page_heading = 0;
  std::int16_t page_footer = 0;
  std::uint16_t printer_attributes = 0;

  bool has_extra() const { return dimension3 > 1; }
};

// The words of the frame in file order, for readers that act on each word as
// it is read.
enum class FrameWord {
  dimension1,
  dimension2,
  print_switches,
  dimension3,
  extra1,
  extra2,
  extra3,
  extra4,
  page_heading,
  page_footer,
  printer_attributes,
};

// One node of a summary expression.
struct Node {
  enum class Kind { operation, operand, constant };
  Kind kind = Kind::constant;
  std::int16_t first_word = 0;  // -1, 1, or the word that starts a constant
  // operation
  Index left = kNone;
  Index right = kNone;
  std::int16_t operator_code = 0;
  // operand
  std::int16_t field_flag = 0;
  std::array<std::int16_t, 2> field_words{};  // not interpreted, before the name
  std::string field_name;                     // when field_flag is not 0
  std::int16_t reference = 0;                 // when field_flag is 0
  std::uint8_t function = 0;
  std::int16_t last_word = 0;  // not interpreted
  // The group user-defined summary the reference names, when the file had
  // that many before this expression; kNone otherwise.
  Index referenced = kNone;
  // constant
  std::array<std::uint8_t, 8> value{};
};

struct Item {
  std::uint8_t code = 0;
  Shape shape = Shape::text;
  // Header.
  std::int16_t position1 = 0;
  std::int16_t position2 = 0;
  std::uint16_t flags = 0;
  std::uint8_t name_flag = 0;  // release 4.2 only
  std::string name;            // when name_flag is not 0

  // Texts, fields and groups: the word not interpreted after the header.
  std::uint16_t spare = 0;
  // Text items; for summaries the text of the text block.
  std::string text;
  // Fields, groups (the group field) and summaries whose marker is not -1.
  std::string field_name;
  std::uint8_t mask_flag = 0;
  std::string mask;  // when mask_flag is not 0

  // Groups.
  std::uint8_t group_answer = 0;
  std::uint8_t group_spare = 0;  // not interpreted
  std::uint8_t date_part = 0;    // release 4.2 only: 1 DAY, 2 MONTH, 3 YEAR
  Index first_child = kNone;

  // Summaries.
  std::int16_t field_marker = kNoField;
  std::uint8_t function = 0;
  Index expression = kNone;  // function 0 and not a summary text
  std::uint8_t text_flag = 0;
  std::uint16_t text_flags = 0;
  std::uint8_t level = 0;  // when text_flags has kTextHasLevel

  // The next item of the same list, in file order.
  Index next = kNone;

  bool has_name() const { return name_flag != 0; }
  std::uint8_t print_attributes() const {
    return static_cast<std::uint8_t>(flags & kPrintAttributeMask);
  }
  unsigned value_kind() const { return (flags >> 11) & 0x0F; }
  bool names_field() const { return field_marker != kNoField; }
  bool has_expression() const { return shape == Shape::summary && function == 0; }
};

struct Layout {
  Frame frame;
  std::vector<Item> items;  // every item, in file order
  std::vector<Node> nodes;  // every expression node
  Index first = kNone;      // the first item of the top list
  // The group user-defined summaries (code 113), in reading order.
  std::vector<Index> group_user_summaries;
};

}  // namespace lorvik::layoutfile
