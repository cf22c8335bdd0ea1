/*
 * Joins the host arguments into one text, then walks it once to cut it into parameters under the
 * chosen rule. Quotes and backslashes inside an argument are copied unchanged by the join, so the
 * split rule interprets them.
 */
#include "platform/command_tail.h"

namespace lorvik::platform {

std::string build_command_tail(const std::vector<std::string>& args) {
  std::string tail;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) tail += ' ';
    const std::string& a = args[i];
    if (a.find_first_of(" \t") != std::string::npos) {
      tail += '"';
      tail += a;
      tail += '"';
    } else {
      tail += a;
    }
  }
  return tail;
}

std::string build_command_tail(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return build_command_tail(args);
}

std::vector<std::string> split_command_tail(std::string_view tail, TailRule rule) {
  std::vector<std::string> params;
  std::string current;
  // Kept apart from current being empty: a quoted empty string still yields an empty parameter,
  // while a run of blanks yields none.
  bool in_param = false;
  bool quoted = false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (in_param) params.push_back(std::move(current));
      current.clear();
      in_param = false;
      continue;
    }
    in_param = true;
    if (c == '\\') {
      if (rule == TailRule::backslash_escapes) {
        // A backslash that ends the tail has nothing to take and is dropped.
        if (i + 1 < tail.size()) current += tail[++i];
        continue;
      }
      if (i + 1 < tail.size() && tail[i + 1] == '"') {
        current += '"';
        ++i;
        continue;
      }
      current += c;
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    current += c;
  }
  // An unclosed quote is no error; the parameter simply runs to the end of the tail.
  if (in_param) params.push_back(std::move(current));
  return params;
}

std::vector<std::string> program_parameters(int argc, char** argv, TailRule rule) {
  return split_command_tail(build_command_tail(argc, argv), rule);
}

}  // namespace lorvik::platform
