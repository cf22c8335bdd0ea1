/*
 * Edits a fixed-width field in the caller's own memory. edit_field() draws the field, waits for a
 * key and then stores a character, changes the mode, moves the position or returns; drawing at the
 * top of the loop shows a change before the next wait. The position stays between 0 and the last
 * place, and the branches rely on that when they index the field. ESC does not undo anything: the
 * edited text is still in the field, and the caller decides what to do with it.
 */
#include "upgrade/line_editor.h"

#include <algorithm>

namespace lorvik::upgrade {

namespace {

namespace scan = platform::scan;

platform::CursorShape shape_for(bool insert) {
  return insert ? platform::CursorShape::insert : platform::CursorShape::overwrite;
}

// The characters after the position move one place left over the one at it;
// a blank fills the last place.
void delete_at(std::span<char> field, std::size_t pos) {
  // "ABCD" at position 1 becomes "ACD ". At the last place nothing is moved and only the blank is
  // written.
  std::copy(field.begin() + static_cast<std::ptrdiff_t>(pos) + 1, field.end(),
            field.begin() + static_cast<std::ptrdiff_t>(pos));
  field.back() = ' ';
}

std::size_t text_length(std::span<const char> field) {
  std::size_t n = field.size();
  while (n > 0 && field[n - 1] == ' ') --n;
  return n;
}

}  // namespace

std::uint8_t edit_field(std::span<char> field, const std::function<platform::Key()>& read_key,
                        platform::Terminal& terminal) {
  bool insert = false;
  std::size_t pos = 0;
  terminal.begin_field();
  if (field.empty()) {
    // Nothing to edit: only the ending key is read.
    for (;;) {
      const platform::Key key = read_key();
      if (key.character == kEnter || key.character == kEscape) return key.character;
    }
  }
  // An empty field has returned above; here size() - 1 would wrap round to a huge number.
  const std::size_t last = field.size() - 1;
  for (;;) {
    terminal.draw_field(std::string_view(field.data(), field.size()), pos);
    terminal.set_cursor_shape(shape_for(insert));
    const platform::Key key = read_key();
    if (key.character == kEnter || key.character == kEscape) {
      terminal.set_cursor_shape(shape_for(insert));
      return key.character;
    }
    // Codes 0 and 8 are not text; such a key is told apart by its scan code below.
    if (key.character != 0 && key.character != 8) {
      if (insert) {
        // The ranges overlap and the text moves right, so it is copied from the back. Typing X at
        // position 1 of "ABCD" gives "ABBC" and then "AXBC"; the D is lost.
        std::copy_backward(field.begin() + static_cast<std::ptrdiff_t>(pos), field.end() - 1,
                           field.end());
      }
      field[pos] = static_cast<char>(key.character);
      if (pos < last) ++pos;
      continue;
    }
    switch (key.scan) {
      case scan::up:
      case scan::down:
      case scan::page_up:
      case scan::page_down:
      case scan::ctrl_left:
      case scan::ctrl_right:
      case scan::ctrl_end:
      case scan::ctrl_page_down:
      case scan::ctrl_home:
      case scan::ctrl_page_up:
        break;
      case scan::insert:
        insert = !insert;
        break;
      case scan::home:
        pos = 0;
        break;
      case scan::end: {
        const std::size_t length = text_length(field);
        // End does not move left. In a field of 10 places with 3 characters, position 1 goes to 3
        // and position 7 stays; a full field gives 9.
        pos = std::max(pos, length == field.size() ? last : length);
        break;
      }
      case scan::left:
        if (pos > 0) --pos;
        break;
      case scan::right:
        if (pos < last) ++pos;
        break;
      case scan::backspace:
        // Falling into Del makes the position move twice: "ABCD" at position 2 loses the B at
        // position 1, and the position ends at 0.
        if (pos > 0) --pos;
        [[fallthrough]];
      case scan::del:
        delete_at(field, pos);
        if (pos > 0) --pos;
        break;
      default:
        if (pos > 0) --pos;
        break;
    }
  }
}

}  // namespace lorvik::upgrade
