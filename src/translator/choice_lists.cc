/*
 * Each step function here serves one kind of definition: it either lists the stored names or
 * checks that the requested one can be had and hands it to its translation. The two dictionary
 * steps open the dictionary first and return a separate outcome when that fails, while the layout
 * step works from the current directory and a file already opened by its caller. All three lists
 * go through ChoiceList, which collects names into console lines and needs a closing finish() for
 * the last, partly filled one.
 */
#include "translator/choice_lists.h"

#include <array>
#include <memory>

#include "translator/file_definition.h"
#include "translator/layout_translation.h"
#include "translator/view_translation.h"

namespace lorvik::translator {

namespace {

namespace op = recman::op;
namespace rm_status = recman::status;

constexpr std::string_view kNotFound = "Missing or invalid descriptive file name\r\n";
constexpr std::string_view kFileListTitle = "List of files defined to the dictionary";
constexpr std::string_view kViewListTitle = "List of views stored in the dictionary";
constexpr std::string_view kLayoutListTitle = "List of layouts stored in the current directory";

constexpr std::size_t kLayoutNameLength = 9;
constexpr int kEntriesPerLine = 3;

// The name from the command line blank-filled (or cut) to N bytes: the view
// table is probed by its first 44.
template <std::size_t N>
std::array<std::uint8_t, N> blank_filled(std::string_view name) {
  std::array<std::uint8_t, N> key;
  key.fill(' ');
  // Bytes past the name stay blank: with N = 44, a 6-byte name is followed by 38 blanks. A longer
  // name is cut, so names that agree in their first N bytes give the same key.
  for (std::size_t i = 0; i < name.size() && i < N; ++i)
    key[i] = static_cast<std::uint8_t>(name[i]);
  return key;
}

bool opened(dictionary::Dictionary& dict, dictionary::Kind kind, platform::Console& console) {
  const recman::Status status = dict.open(kind);
  if (status.ok()) return true;
  console.write("Unable to open dictionary files.  Mervane Error " + std::to_string(status.code()));
  return false;
}

}  // namespace

ChoiceList::ChoiceList(platform::Console& console, std::string_view title) : console_(console) {
  console_.write(std::string(title) + "\r\n\r\n");
}

// Each entry takes five blanks plus a column of kNameLength. Cutting the name first keeps the
// unsigned subtraction for the padding from wrapping around.
void ChoiceList::add(std::string_view name) {
  line_.append(5, ' ');
  const std::string_view shown = name.substr(0, dictionary::kNameLength);
  line_.append(shown);
  line_.append(dictionary::kNameLength - shown.size(), ' ');
  if (++on_line_ == kEntriesPerLine) finish();
}

// Also called by add() when a line is full, so after exactly 3 or 6 names the closing call finds
// nothing pending and writes no empty line.
void ChoiceList::finish() {
  if (on_line_ == 0) return;
  line_.append("\r\n");
  console_.write(line_);
  line_.clear();
  on_line_ = 0;
}

Outcome file_definition_step(dictionary::Dictionary& dict, const Settings& settings,
                             ScriptWriter* out, platform::Env& env, platform::Console& console) {
  if (!opened(dict, dictionary::Kind::file_definition, console)) {
    return Outcome::dictionary_not_opened;
  }
  const dictionary::NameKey key = dictionary::name_key(settings.name);
  const std::string_view name = settings.name;
  const std::string_view bare = dictionary::trim_blanks(name);
  // The size test comes first, so front() is never called on an empty name. The star must be the
  // very first character here, whereas view_step compares the trimmed name.
  if (bare.size() == 1 && name.front() == '*') {
    ChoiceList list(console, kFileListTitle);
    auto read = dict.read_file(op::get_first, kFileNameKey, key);
    while (read.status == rm_status::ok) {
      list.add(dictionary::view_of(read.record.name));
      read = dict.read_file(op::get_next, kFileNameKey);
    }
    list.finish();
    return Outcome::listed;
  }
  const auto read = dict.read_file(op::get_equal, kFileNameKey, key);
  // A missing output gets the same message as a name that is not found.
  if (read.status != rm_status::ok || out == nullptr) {
    console.write(kNotFound);
    return Outcome::failed;
  }
  return translate_file_definition(dict, read.record, *out, env, console) ? Outcome::success
                                                                     : Outcome::failed;
}

Outcome view_step(dictionary::Dictionary& dict, const Settings& settings, ScriptWriter* out,
                  platform::Console& console, const Clock& clock) {
  if (!opened(dict, dictionary::Kind::view, console)) return Outcome::dictionary_not_opened;
  const auto key = blank_filled<kViewProbeLength>(settings.name);
  auto found = view_found;
  if (dictionary::trim_blanks(settings.name) == "*") {
    ChoiceList list(console, kViewListTitle);
    auto read = dict.read_view(op::get_first, kViewNameKey, key, kViewProbeLength);
    while (found(read.status)) {
      list.add(dictionary::view_of(read.record.name));
      // Past every other record of the view just listed.
      const auto next = blank_filled<kViewProbeLength>(dictionary::view_of(read.record.name));
      // The key is a copy of the name, so overwriting the record with the next read cannot disturb
      // it.
      read = dict.read_view(op::get_greater, kViewNameKey, next, kViewProbeLength);
    }
    list.finish();
    return Outcome::listed;
  }
  // This read only proves that the view exists; translate_view gets the name, not the record.
  const auto read = dict.read_view(op::get_equal, kViewNameKey, key, kViewProbeLength);
  if (!found(read.status) || out == nullptr) {
    console.write(kNotFound);
    return Outcome::failed;
  }
  return translate_view(dict, settings.name, *out, console, clock).ok() ? Outcome::success
                                                                        : Outcome::failed;
}

// A data_buffer_short answer still means a record was found, with the part that fits returned, and
// the callers here take no more than the name from it.
bool view_found(dictionary::ReadStatus status) {
  return status == rm_status::ok || status == rm_status::data_buffer_short;
}

std::string layout_display_name(std::string_view file_name) {
  // Without a dot, find() gives npos and the limit of 9 applies. INVOICE.LYT is cut at 7 and
  // becomes Invoice.
  std::string shown(file_name.substr(0, std::min(file_name.find('.'), kLayoutNameLength)));
  for (char& c : shown) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!shown.empty() && shown[0] >= 'a' && shown[0] <= 'z') {
    shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
  }
  return shown;
}

Outcome layout_step(const Settings& settings, platform::Env& env, platform::ReadableFile* layout,
                    ScriptWriter* out, platform::Console& console,
                    const ConstantText& constant_text) {
  if (settings.lists()) {
    ChoiceList list(console, kLayoutListTitle);
    std::unique_ptr<platform::FileSearch> search;
    platform::FoundFile found;
    platform::Status status = env.find_first(kLayoutPattern, false, &search, &found);
    // When nothing matches, the loop is skipped, search is never dereferenced, and only the title
    // is shown.
    while (status.is_ok()) {
      list.add(layout_display_name(found.name));
      status = search->next(&found);
    }
    list.finish();
    return Outcome::listed;
  }
  if (layout == nullptr || out == nullptr) return Outcome::failed;
  return translate_layout(*layout, *out, console, constant_text).ok() ? Outcome::success
                                                                      : Outcome::failed;
}

}  // namespace lorvik::translator
