// DOS command tails.  A DOS program receives its parameters as one text, the
// command tail, and splits it itself; the programs here keep that.  The tail is
// rebuilt from the host's argument vector and split by the program's own rule.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lorvik::platform {

enum class TailRule {
  // KEYCOMP and MSGBANK: double quotes group and are dropped; a backslash
  // directly before a double quote makes it ordinary and is dropped; every
  // other backslash is an ordinary character.
  quotes_group,
  // DEFTRANS and UPGRADE: double quotes group and are dropped; a backslash,
  // inside or outside quotes, takes the next character literally and is dropped.
  backslash_escapes,
};

// Joins the host arguments (without the program name) into a DOS command tail:
// an argument holding a blank or a TAB is wrapped in double quotes, and the
// arguments are separated by one blank.
std::string build_command_tail(const std::vector<std::string>& args);
std::string build_command_tail(int argc, char** argv);  // skips argv[0]

// Splits a command tail into parameters at blanks and TABs by the given rule.
std::vector<std::string> split_command_tail(std::string_view tail, TailRule rule);

// The two steps together, from main's arguments.
std::vector<std::string> program_parameters(int argc, char** argv, TailRule rule);

}  // namespace lorvik::platform
