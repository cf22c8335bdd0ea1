// Builds text command files out of items that compile to well-formed bodies:
// string items only as the operand of FCHAIN, and after FMENU nothing but
// strings.  Each choice is taken from a ChoiceSource, so the same generator
// serves seeded tests and fuzzing.  Every body such a file compiles to must
// list and compile back to the same bytes.
#pragma once

#include <cstddef>
#include <string>

#include "cmdfile/text_writer.h"
#include "cmdfile/vocabulary.h"

namespace lorvik::keycomp::testing {

class ChoiceSource {
 public:
  virtual ~ChoiceSource() = default;
  // A number from 0 to n - 1.
  virtual std::size_t pick(std::size_t n) = 0;
};

inline std::string random_case(ChoiceSource& choices, std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z' && choices.pick(2) == 1) c = static_cast<char>(c - 'A' + 'a');
    out.push_back(c);
  }
  return out;
}

// Item content: any bytes but the line ends and Control-Z (which end an item
// or the input), mostly printable.
inline std::string random_content(ChoiceSource& choices, std::size_t max_length) {
  const std::size_t length = choices.pick(max_length + 1);
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    char c = 0;
    if (choices.pick(4) != 0) {
      static constexpr std::string_view kCommon = "aZ 9.\"%#\\;~";
      c = choices.pick(3) == 0 ? kCommon[choices.pick(kCommon.size())]
                               : static_cast<char>(0x20 + choices.pick(0x5F));
    } else {
      c = static_cast<char>(choices.pick(256));
    }
    if (c == '\r' || c == '\n' || c == '\x1A') c = '_';
    out.push_back(c);
  }
  return out;
}

inline void append_separator(ChoiceSource& choices, std::string& text) {
  switch (choices.pick(6)) {
    case 0: break;
    case 1: text += ' '; break;
    case 2: text += "\r\n"; break;
    case 3: text += '\t'; break;
    case 4: {
      std::string comment = random_content(choices, 30);
      text += " ;" + comment + "\r\n";
      break;
    }
    default: text += " \r\n\r\n  "; break;
  }
}

inline void append_command(ChoiceSource& choices, std::string& text, std::string_view name) {
  std::string padded(choices.pick(3), ' ');
  padded += random_case(choices, name);
  padded.append(choices.pick(3), ' ');
  cmdfile::append_token(text, '.', padded);
}

// A text command file of up to `items` items.
inline std::string generate_command_file(ChoiceSource& choices, std::size_t items) {
  const auto keywords = cmdfile::command_keywords();
  const auto keys = cmdfile::key_names();
  std::string text;
  const std::size_t count = choices.pick(items + 1);
  for (std::size_t i = 0; i < count; ++i) {
    append_separator(choices, text);
    switch (choices.pick(7)) {
      case 0:
        append_command(choices, text, keywords[choices.pick(keywords.size())].keyword);
        break;
      case 1: {
        const std::string_view name = keys[choices.pick(keys.size())].name;
        if (name == "FCHAIN" || name == "FMENU") break;
        append_command(choices, text, name);
        break;
      }
      case 2:
      case 3:
        cmdfile::append_token(text, '"', random_content(choices, 80));
        break;
      case 4:
      case 5:
        cmdfile::append_token(text, '%', random_content(choices, 80));
        break;
      default:
        append_command(choices, text, "FCHAIN");
        append_separator(choices, text);
        cmdfile::append_token(text, '#', random_content(choices, 80));
        break;
    }
  }
  if (choices.pick(4) == 0) {
    append_separator(choices, text);
    append_command(choices, text, "FMENU");
    const std::size_t strings = choices.pick(6);
    for (std::size_t i = 0; i < strings; ++i) {
      append_separator(choices, text);
      cmdfile::append_token(text, '#', random_content(choices, 80));
    }
  }
  append_separator(choices, text);
  if (choices.pick(3) == 0) text += '\x1A';
  return text;
}

}  // namespace lorvik::keycomp::testing
