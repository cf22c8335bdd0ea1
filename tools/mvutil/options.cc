#include "mvutil/options.h"

namespace lorvik::mvutil {

namespace {

struct OptionRule {
  const char* name;
  bool takes_value;
  const char* commands;  // the commands it belongs to, blank-separated
};

// A new row without a value also needs its own line in parse_options, or the option is accepted
// and sets nothing.
const OptionRule kOptionRules[] = {
    {"--record-length", true, "create"}, {"--page-size", true, "create"},
    {"--variable", false, "create"},     {"--file-flags", true, "create"},
    {"--preallocate", true, "create"},   {"--segment", true, "create"},
    {"--collate", true, "create"},       {"--replace", false, "create"},
    {"--key", true, "save"},             {"--mode", true, "owner"},
    {"--clear", false, "owner"},         {"--skip-existing", false, "load"},
    {"--owner", true, "stat load save verify owner salvage"},
};

constexpr const char* kCommands = "create stat load save verify owner salvage rename copy remove";

// The blanks around list and word keep part of a word from matching: "own" is not found in
// "owner".
bool listed(const char* list, const std::string& word) {
  const std::string padded = std::string(" ") + list + " ";
  return padded.find(" " + word + " ") != std::string::npos;
}

}  // namespace

std::string Options::owner() const {
  const auto it = values.find("--owner");
  return it == values.end() ? std::string{} : it->second;
}

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string* error) {
  Options o;
  // at() throws when `args` is empty, so the caller deals with that case first.
  o.command = args.at(0);
  if (!listed(kCommands, o.command)) {
    *error = "unknown command " + o.command + " (mvutil with no arguments lists them)";
    return std::nullopt;
  }
  bool only_operands = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    // A lone "-" does not start with "--", so it is kept as an operand.
    if (only_operands || !word.starts_with("--")) {
      o.operands.push_back(word);
      continue;
    }
    if (word == "--") {
      only_operands = true;
      continue;
    }
    const OptionRule* rule = nullptr;
    for (const OptionRule& r : kOptionRules) {
      if (word == r.name) rule = &r;
    }
    if (rule == nullptr) {
      *error = "unknown option " + word;
      return std::nullopt;
    }
    if (!listed(rule->commands, o.command)) {
      *error = word + " is not an option of " + o.command;
      return std::nullopt;
    }
    // Flags set only their member and never enter `values`, so has("--replace") is false even when
    // it was given.
    if (!rule->takes_value) {
      if (word == "--variable") o.variable = true;
      if (word == "--replace") o.replace = true;
      if (word == "--clear") o.clear = true;
      if (word == "--skip-existing") o.skip_existing = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      *error = word + " needs a value";
      return std::nullopt;
    }
    // The next word is the value even if it begins with "--"; the increment keeps the loop from
    // reading it again.
    const std::string& value = args[++i];
    if (word == "--segment") {
      const std::optional<KeySegment> segment = parse_segment(value);
      if (!segment) {
        *error = "bad --segment " + value + ": give POS:LEN:FLAGS[:TYPE[:NULL]]";
        return std::nullopt;
      }
      o.segments.push_back(*segment);
    }
    o.values[word] = value;
  }
  return o;
}

std::vector<std::string> options_of(const std::string& command) {
  std::vector<std::string> names;
  for (const OptionRule& r : kOptionRules) {
    if (listed(r.commands, command)) names.emplace_back(r.name);
  }
  return names;
}

std::optional<std::uint32_t> number_option(const Options& o, const std::string& name,
                                           std::uint32_t max, std::uint32_t fallback,
                                           std::string* error) {
  const auto it = o.values.find(name);
  // `fallback` is returned as it is, without a check against `max`.
  if (it == o.values.end()) return fallback;
  const std::optional<std::uint32_t> n = parse_number(it->second, max);
  if (!n) {
    *error = "bad " + name + " " + it->second + ": give a number from 0 to " + std::to_string(max);
  }
  return n;
}

}  // namespace lorvik::mvutil
