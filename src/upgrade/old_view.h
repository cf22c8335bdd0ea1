// The view files of releases before 4.00 (".vtb") and their reading into a
// view held in memory, every file and field name resolved against the
// dictionary as it is now (names the operator changed in this run through the
// rename map, names the replacement table mended through fix_name), and every
// expression rewritten in the release 4 node codes.
//
// The file, in order (words 16-bit little-endian, names 20 characters):
//   signature "lvt2.1" and a zero byte (the first five characters count);
//   view name (20, ignored); two texts to a zero byte (ignored); the heading
//   text to a zero byte (titles at 0-79, column headings from 80 on);
//   file list: up to 8 entries of file id (0 ends), file name, join index,
//     join flags (bit 0 null records, bits 2-5 join field count), join file
//     name, 4 join fields of offset (2) and used flag (1) (passed over for
//     the first entry); after 8 entries one word more;
//   sort answer byte, user-defined sort flag; up to 24 sort entries of field
//     id (-1 ends), field name, sort flags, size; after 24 one word more;
//   field entries until a file id of -1: file id, field id (both 0: a
//     computed field), size, type, summary flags, row offset, record offset,
//     column, signed width, flags, decimals, then the field and file names or
//     the computed field's expression, then with flags 0x08 and 0x20 a mask;
//   the restriction: an expression.
// An expression: nodes of code, parent, left, right until a code of -1;
// operands of file id, field id, value length, reserved, type, decimals, the
// value bytes and for a field operand its name, until a file id of -1.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/records.h"
#include "dictionary/view_definition.h"
#include "upgrade/names.h"
#include "upgrade/session.h"

namespace lorvik::upgrade {

// read_old_view's statuses (any other non-zero one is the DOS error of the
// open).
inline constexpr std::int16_t kOldViewNoRoom = 222;
inline constexpr std::int16_t kOldViewFileNotFound = 239;
inline constexpr std::int16_t kOldViewFieldNotFound = 240;
inline constexpr std::int16_t kOldViewTypeDiffers = 250;
inline constexpr std::int16_t kOldViewDamaged = 251;
inline constexpr std::int16_t kOldViewSignature = 253;

// Limits of the view in memory.
inline constexpr std::size_t kOldViewMaxFields = 255;
inline constexpr std::size_t kOldViewMaxHeading = 4000;
inline constexpr std::size_t kOldViewMaxJoinFields = 4;
// Nodes or operands of one expression: far more than a stored view can hold.
inline constexpr std::size_t kOldViewMaxItems = 1024;

struct OldJoinField {
  std::int16_t file_id = -1;  // the join file's identifier
  std::uint16_t offset = 0;
  std::uint8_t used = 0;
};

struct OldFile {
  std::uint16_t file_id = 0;
  std::uint8_t join_index = 0;
  std::uint8_t join_flags = 0;
  std::vector<OldJoinField> joins;  // the join field count of them (none for the first)
};

struct OldSort {
  std::uint16_t field_id = 0;
  std::uint16_t flags = 0;
  std::uint16_t size = 0;
};

// An expression in the release 4 codes, linked as read: operand nodes (256)
// refer to `operands` by index, the others to nodes; `root` is the node
// whose parent is -1.
struct OldExpression {
  std::vector<dictionary::view::Node> nodes;
  std::vector<dictionary::view::Operand> operands;  // file id -1 for a constant
  int root = -1;
  bool empty() const { return nodes.empty(); }
};

struct OldField {
  std::int16_t file_id = 0;  // -1 for a computed field
  std::uint16_t field_id = 0;
  std::uint16_t size = 0;
  std::uint8_t type = 0;
  std::uint8_t summary = 0;
  std::uint16_t row_offset = 0;
  std::uint16_t record_offset = 0;
  std::int16_t column = 0;
  std::int16_t width = 0;  // negative: left-justified
  std::uint8_t flags = 0;  // 0x10 title, 0x08 and 0x20 mask bits, bits 0-2 format
  std::uint8_t decimals = 0;
  dictionary::Name heading = dictionary::make_name({});
  std::optional<std::array<char, dictionary::view::kMaskLength>> mask;
  OldExpression expression;  // a computed field's

  bool computed() const { return field_id == 0; }
  bool title() const { return (flags & 0x10) != 0; }
};

struct OldView {
  std::vector<OldFile> files;
  std::uint8_t sort_answer = 0;
  std::uint8_t user_defined_sort = 0;
  std::vector<OldSort> sort;
  std::vector<OldField> fields;
  OldExpression restriction;
  // Comparisons of old codes above 17, carried over with the field operand
  // as their right side.
  int carried_comparisons = 0;
};

// Reads the view file at `path` (opened for reading, closed before the
// return) into `view`.  0 or a status above; on failure `view` is left empty.
std::int16_t read_old_view(Session& session, const ReplacementTable& table,
                           const std::string& path, OldView* view);

}  // namespace lorvik::upgrade
