#include "translator/command_line.h"

#include "dictionary/records.h"
#include "platform/dos_name.h"

namespace lorvik::translator {

namespace {

// The value of a parameter starts at its fourth character, whatever the
// third one is.
std::string value_of(std::string_view parameter) {
  // "/F:Customers" gives "Customers"; a bare "/F:" gives an empty value.
  return parameter.size() > 3 ? std::string(parameter.substr(3)) : std::string();
}

// An option may be given again only while its value is still empty.
bool set_option(std::string& option, std::string value) {
  // "/D:" followed by "/D:x" is accepted and leaves "x"; "/D:x" followed by any other "/D:" is
  // refused, even an empty one.
  if (!option.empty()) return false;
  option = std::move(value);
  return true;
}

// The name up to the first '.' of its last component, then the extension.
std::string with_extension(std::string_view name, std::string_view extension) {
  return std::string(name.substr(0, platform::extension_dot(name))) + std::string(extension);
}

}  // namespace

std::string layout_file_name(std::string_view name) { return with_extension(name, ".lyt"); }

std::string output_file_name(std::string_view output_name) {
  if (output_name.empty()) return std::string(kDefaultOutputFile);
  return with_extension(output_name, ".lka");
}

std::string Settings::owner(std::string_view default_owner) const {
  if (owner_option.empty()) return std::string(default_owner);
  // The cut comes before the trimming, so blanks that the cut leaves at the end go too: "ABCDEFG
  // HI" becomes "ABCDEFG".
  return std::string(
      dictionary::trim_trailing_blanks(std::string_view(owner_option).substr(0, kMaxOwnerLength)));
}

std::optional<Settings> parse_command_line(const std::vector<std::string>& parameters) {
  if (parameters.empty() || parameters.size() > 5) return std::nullopt;

  Settings settings;
  const std::string& first = parameters[0];
  if (first.size() < 2 || first[0] != '/') return std::nullopt;
  switch (platform::to_upper_ascii(first[1])) {
    case 'L':
      settings.kind = Kind::layout;
      break;
    case 'V':
      settings.kind = Kind::view;
      break;
    case 'F':
      settings.kind = Kind::file_definition;
      break;
    case 'A':
      settings.kind = Kind::all;
      break;
    default:
      return std::nullopt;
  }
  if (first.size() < 4) return std::nullopt;
  settings.name = value_of(first);
  if (settings.name.size() > kMaxNameLength) return std::nullopt;
  if (settings.kind == Kind::layout && !settings.lists()) {
    settings.name = layout_file_name(settings.name);
    if (settings.name.size() > kMaxNameLength) return std::nullopt;
  }

  for (std::size_t i = 1; i < parameters.size(); ++i) {
    const std::string& parameter = parameters[i];
    if (parameter.size() < 2 || parameter[0] != '/') return std::nullopt;
    bool accepted = false;
    switch (platform::to_upper_ascii(parameter[1])) {
      case 'D':
        accepted = set_option(settings.directory, value_of(parameter));
        break;
      case 'O':
        accepted = set_option(settings.output_name, value_of(parameter));
        break;
      case 'P':
        accepted = set_option(settings.owner_option, value_of(parameter));
        break;
      default:
        break;
    }
    if (!accepted) return std::nullopt;
  }

  if (settings.kind == Kind::all && !settings.output_name.empty()) return std::nullopt;
  settings.output_file = output_file_name(settings.output_name);
  if (settings.output_file.size() > kMaxNameLength) return std::nullopt;
  return settings;
}

}  // namespace lorvik::translator
