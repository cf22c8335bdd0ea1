/*
 * Turns stored item values into the quoted text, keywords, ENTER and ESC that answer the report
 * menus. The functions ignore the status of the writes in between and return the writer's status
 * at the end, so they rely on the writer holding on to its first failure.
 */
#include "translator/layout_answers.h"

#include <array>
#include <cstdlib>

namespace lorvik::translator {

namespace {

constexpr LineMode kSpace = LineMode::space_after;
constexpr LineMode kEnd = LineMode::end_line;

// A position that is not above 0 fills four columns with its sign and
// digits, and deletes the rest.
constexpr int kPositionColumns = 4;

}  // namespace

Status write_position(ScriptWriter& out, std::int16_t value, bool then_escape) {
  if (value > 0) {
    std::string digits = std::to_string(value);
    // 7 is typed as two blanks and 7; values of four or five digits go out unpadded.
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), ' ');
    out.write_quoted(digits, kSpace);
  } else {
    // Widened to int first, as 32768 does not fit in 16 bits. 0 becomes +0 and takes two DELs, -12
    // becomes +12 and takes one.
    const std::string shown = "+" + std::to_string(std::abs(static_cast<int>(value)));
    out.write_quoted(shown, kSpace);
    for (int i = static_cast<int>(shown.size()); i < kPositionColumns; ++i) {
      out.write_keyword("DEL", kSpace);
    }
  }
  if (!then_escape) return out.write_enter(kEnd);
  out.write_enter(kSpace);
  return out.write_esc(kEnd);
}

Status write_positions(ScriptWriter& out, const layoutfile::Item& item) {
  out.write_comment("Position the item on the report");
  write_position(out, item.position1, false);
  return write_position(out, item.position2, true);
}

Status write_mask_answer(ScriptWriter& out, const layoutfile::Item& item) {
  out.write_comment("Specify item value mask");
  if (item.mask_flag != 0) return out.write_text(item.mask, kEnd);
  return out.write_enter(kEnd);
}

Status write_item_text(ScriptWriter& out, std::string_view text) {
  out.write_comment("Specify item text");
  while (!text.empty()) {
    const std::string_view piece = text.substr(0, kTextPiece);
    text.remove_prefix(piece.size());
    // 150 characters give pieces of 70, 70 and 10. The last one is followed by a blank, so the
    // ENTER below shares its line; an empty text types ENTER alone.
    out.write_quoted(piece, text.empty() ? kSpace : kEnd);
  }
  return out.write_enter(kEnd);
}

Status write_text_choice(ScriptWriter& out, std::string_view text) {
  if (text.size() > kTextChoiceWhole) text = text.substr(0, kTextChoiceWhole);
  return out.write_choice("\"" + std::string(text) + "\"", kSpace);
}

Status write_attribute_keywords(ScriptWriter& out, std::uint8_t attributes) {
  constexpr std::array<std::string_view, 7> kWords = {"BOLD",  "CONDENSE", "UNDERLINE", "WIDE",
                                                      "USER1", "USER2",    "USER3"};
  // The bit number is the index into kWords, and the top bit has no word: 0x05 types BOLD and
  // UNDERLINE.
  for (std::size_t bit = 0; bit < kWords.size(); ++bit) {
    if ((attributes & (1u << bit)) != 0) out.write_keyword(kWords[bit], kSpace);
  }
  return out.write_esc(kEnd);
}

Status write_escapes(ScriptWriter& out, int times) {
  for (int i = 0; i < times; ++i) out.write_esc(kSpace);
  return out.status();
}

}  // namespace lorvik::translator
