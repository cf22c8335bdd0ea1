#include "translator/command_file_names.h"

#include "dictionary/records.h"
#include "platform/dos_name.h"

namespace lorvik::translator {

namespace {

constexpr std::string_view kCommandFileExtension = ".lka";
constexpr std::string_view kLayoutExtension = ".lyt";

std::string_view prefix_of(Kind kind) {
  switch (kind) {
    case Kind::view:
      return "v_";
    case Kind::layout:
      return "l_";
    case Kind::file_definition:
    case Kind::all:
      break;
  }
  return "f_";
}

bool kept(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Steps 2 and 3 of the rule.
std::string portable(Kind kind, std::string_view name) {
  if (kind == Kind::layout && name.size() >= kLayoutExtension.size() &&
      platform::equal_ignoring_case(name.substr(name.size() - kLayoutExtension.size()),
                                    kLayoutExtension)) {
    name.remove_suffix(kLayoutExtension.size());
  }
  name = dictionary::trim_blanks(name).substr(0, CommandFileNames::kNameBytes);
  std::string made;
  bool in_run = false;
  for (char c : name) {
    if (kept(c)) {
      made += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      in_run = false;
    } else if (!in_run) {
      made += '_';
      in_run = true;
    }
  }
  return made;
}

}  // namespace

std::string CommandFileNames::name_for(Kind kind, std::string_view name) {
  const std::string stem = std::string(prefix_of(kind)) + portable(kind, name);
  std::string candidate = stem + std::string(kCommandFileExtension);
  for (int n = 2; given_.count(platform::to_upper_ascii(candidate)) != 0; ++n) {
    candidate = stem + "-" + std::to_string(n) + std::string(kCommandFileExtension);
  }
  given_.insert(platform::to_upper_ascii(candidate));
  return candidate;
}

}  // namespace lorvik::translator
