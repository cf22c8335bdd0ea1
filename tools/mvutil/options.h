// mvutil's command line: the command word, its operands and its options,
// options taken out wherever they stand (after "--" every word is an
// operand).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mvutil/file_spec.h"

namespace lorvik::mvutil {

struct Options {
  std::string command;
  std::vector<std::string> operands;
  std::map<std::string, std::string> values;  // the last value of each option
  std::vector<KeySegment> segments;           // every --segment, in order
  bool variable = false;
  bool replace = false;
  bool clear = false;
  bool skip_existing = false;

  bool has(const std::string& name) const { return values.count(name) != 0; }
  // The value of --owner; empty when not given.
  std::string owner() const;
};

// The command line (args: the words after the program name, at least one),
// or nullopt with `error` saying what is wrong with it.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string* error);

// The options `command` takes, as the command line spells them ("--key").
std::vector<std::string> options_of(const std::string& command);

// The value of a numeric option, `fallback` when it is not given; nullopt
// with `error` set when it is not a number from 0 to `max`.
std::optional<std::uint32_t> number_option(const Options& o, const std::string& name,
                                           std::uint32_t max, std::uint32_t fallback,
                                           std::string* error);

}  // namespace lorvik::mvutil
