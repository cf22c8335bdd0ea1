/*
 * Works out what a conversion writes, and how, from the parameters and the input name. The
 * direction, which direction_of reads off the input's extension, decides in name_output which
 * switch check runs and which extension the output gets. A bad switch does not stop the naming:
 * its message lands in the error field, which has to be looked at before the other fields are
 * used.
 */
#include "msgbank/command_line.h"

#include <limits>

#include "platform/dos_name.h"

namespace lorvik::msgbank {

namespace {

constexpr std::string_view kLoadSwitchError =
    " Error:   Invalid Argument. Switch must be +C or -C\r\n";
constexpr std::string_view kExportSwitchError =
    " Error:   Usage is /S:<Starting index>,<Number of records>\r\n";

// All three signs count in both directions, so "/S:1,5" given while loading is reported as a bad
// switch and not taken for an output name.
bool is_switch(std::string_view argument) {
  return !argument.empty() &&
         (argument[0] == '+' || argument[0] == '-' || argument[0] == '/');
}

void check_load_switch(std::string_view argument, Naming& naming) {
  if (argument.size() >= 2 && (argument[0] == '+' || argument[0] == '-') &&
      (argument[1] == 'C' || argument[1] == 'c')) {
    naming.mode = argument[0] == '+' ? LoadMode::create : LoadMode::no_create;
    return;
  }
  naming.error = kLoadSwitchError;
}

void check_export_switch(std::string_view argument, Naming& naming) {
  if (argument.size() < 3 || argument[0] != '/' || (argument[1] != 'S' && argument[1] != 's') ||
      argument[2] != ':') {
    naming.error = kExportSwitchError;
    return;
  }
  const std::string_view values = argument.substr(3);
  const std::size_t comma = values.find(',');
  if (comma == std::string_view::npos) {
    naming.error = kExportSwitchError;
    return;
  }
  ExportRange range;
  range.start = switch_number(values.substr(0, comma));
  range.count = switch_number(values.substr(comma + 1));
  // A start of -1 leaves the range unset, so "/S:-1,5" exports the whole file. A missing number
  // reads as 0: "/S:,5" starts at message 0.
  if (range.start != -1) naming.range = range;
}

}  // namespace

Direction direction_of(std::string_view upper_input) {
  const std::size_t dot = platform::extension_dot(upper_input);
  if (dot == std::string_view::npos) return Direction::invalid;
  const std::string_view extension = upper_input.substr(dot + 1, 3);
  if (extension == "HLP") return Direction::export_;
  if (extension == "TXT") return Direction::load;
  return Direction::invalid;
}

std::string output_name_from(std::string_view base, std::string_view extension) {
  // In the last component, a '.' followed by another does not begin the
  // extension yet ("A..B" keeps "A.").
  std::size_t dot = platform::extension_dot(base);
  while (dot != std::string_view::npos && dot + 1 < base.size() && base[dot + 1] == '.') {
    dot = base.find('.', dot + 1);
  }
  // Without a dot the position is npos and the whole base is kept: "HELP" gives "HELP.TXT". A
  // single dot at the end is dropped first, so "HELP." gives the same.
  std::string name(base.substr(0, dot));
  name += '.';
  name += extension;
  return platform::to_upper_ascii(name);
}

std::int32_t switch_number(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
  std::int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    // One past the highest is kept so that a minus sign can still reach the lowest: "-2147483648"
    // is held at 2147483648 and negated exactly, while the same digits unsigned drop to
    // 2147483647. Holding here also keeps the next multiplication by ten well inside 64 bits.
    if (value > kHighest + 1) value = kHighest + 1;  // held, whatever follows
  }
  if (negative) value = -value;
  if (value > kHighest) value = kHighest;
  if (value < kLowest) value = kLowest;
  return static_cast<std::int32_t>(value);
}

Naming name_output(const std::vector<std::string>& parameters, const std::string& upper_input,
                   Direction direction) {
  Naming naming;
  std::string_view base = upper_input;
  if (parameters.size() >= 2) {
    const std::string& last = parameters.back();
    if (is_switch(last)) {
      if (direction == Direction::load) {
        check_load_switch(last, naming);
      } else {
        check_export_switch(last, naming);
      }
      // With two parameters the switch follows the input directly, so the base stays the input
      // name: "HELP.TXT +C" names HELP.HLP.
      if (parameters.size() == 3) base = parameters[1];
    } else {
      base = last;
    }
  }
  naming.output_name = output_name_from(base, direction == Direction::load ? "HLP" : "TXT");
  return naming;
}

}  // namespace lorvik::msgbank
