#include "translator/file_definition.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lorvik::translator {

namespace {

namespace op = recman::op;
namespace rm_status = recman::status;
using dictionary::AttributeKind;
using dictionary::FieldRecord;
using dictionary::FileRecord;
using dictionary::IndexRecord;
using dictionary::Name;

constexpr std::string_view kFieldError = "Error accessing field definitions\r\n";
constexpr std::string_view kIndexError = "Error accessing index definitions\r\n";
constexpr std::string_view kAttributeError = "Error accessing default definitions\r\n";

constexpr std::int8_t kFieldIdKey = 0;
constexpr std::int8_t kFieldFileKey = 1;
constexpr std::int8_t kIndexFileKey = 0;
constexpr std::int8_t kAttributeKey = 0;

struct AttributeStep {
  AttributeKind kind;
  std::string_view comment;
  std::string_view keyword;
};

constexpr AttributeStep kAttributeSteps[] = {
    {AttributeKind::heading, "Define field heading", "HEADING"},
    {AttributeKind::mask, "Define field display mask", "MASK"},
    {AttributeKind::default_value, "Define field default value", "DEFAULT"},
    {AttributeKind::value_list, "Define field value list", "VALUE"},
    {AttributeKind::range_list, "Define field range list", "RANGE"},
    {AttributeKind::character_list, "Define field character list", "CHARACTER"},
};

bool is_validation(AttributeKind kind) {
  return kind == AttributeKind::value_list || kind == AttributeKind::range_list ||
         kind == AttributeKind::character_list;
}

std::string_view trimmed(const Name& name) {
  return dictionary::trim_blanks(dictionary::view_of(name));
}

// The records of one file along a key that starts with the file id: the
// status that ended the walk is 9 when it reached the end of the file's
// records (a get past them, or a get equal finding none).
template <class Record>
dictionary::ReadStatus walk_status(const dictionary::Read<Record>& read, std::uint16_t file_id,
                         bool first_read) {
  if (read.status == rm_status::ok) {
    return read.record.file_id == file_id ? rm_status::ok : rm_status::end_of_file;
  }
  if (first_read && read.status == rm_status::key_not_found) return rm_status::end_of_file;
  return read.status;
}

// A value or bound of a value or range list, between single quotes, with a
// single quote inside it doubled.
void append_quoted(std::string& items, std::string_view value) {
  items.push_back('\'');
  for (char c : value) {
    if (c == '\'') items.push_back('\'');
    items.push_back(c);
  }
  items.push_back('\'');
}

}  // namespace

std::string attribute_value_items(AttributeKind kind, std::span<const std::uint8_t> value) {
  std::string items;
  std::size_t at = 0;
  const std::size_t end = value.size();
  // One NUL-ended value of a list; the last may lack its NUL.
  auto next_value = [&]() {
    const std::size_t start = at;
    while (at < end && value[at] != 0) ++at;
    std::string_view text(reinterpret_cast<const char*>(value.data()) + start, at - start);
    if (at < end) ++at;  // the NUL
    return text;
  };
  // Every item adds at least one character, so a comma goes before each
  // but the first.
  auto separate = [&]() {
    if (!items.empty()) items.push_back(',');
  };
  switch (kind) {
    case AttributeKind::value_list:
      while (at < end) {
        separate();
        append_quoted(items, next_value());
      }
      break;
    case AttributeKind::range_list:
      while (at < end) {
        separate();
        append_quoted(items, next_value());
        items.append("..");
        append_quoted(items, next_value());
      }
      break;
    case AttributeKind::character_list:
      while (at < end) {
        separate();
        items.push_back(static_cast<char>(value[at]));
        if (at + 2 < end && value[at + 1] == 0) {
          items.append("..");
          items.push_back(static_cast<char>(value[at + 2]));
          at += 3;
        } else {
          ++at;
        }
      }
      break;
    default:
      items.assign(reinterpret_cast<const char*>(value.data()), value.size());
      break;
  }
  return items;
}

namespace {

class FileTranslation {
 public:
  FileTranslation(dictionary::Dictionary& dict, const FileRecord& file, ScriptWriter& out,
                  platform::Env& env, platform::Console& console)
      : dict_(dict), file_(file), out_(out), env_(env), console_(console) {}

  bool run() { return header() && fields() && indexes() && supplemental_indexes() && attributes(); }

 private:
  enum class SegmentResult { ok, field_read_failed, write_failed };

  bool fail(std::string_view message) {
    console_.write(message);
    return false;
  }

  Status name_choice(const Name& name, LineMode mode) {
    return out_.write_choice(dictionary::view_of(name), mode);
  }

  // Step A: the disk file name and the descriptive name.
  bool header() {
    console_.write("Extracting file definition ...\r\n");
    out_.write_comment("Define disk file name and descriptive name");
    out_.write_keyword("DICTIONARY", LineMode::space_after);
    out_.write_keyword("DEFINE", LineMode::end_line);
    out_.write_text(dictionary::trim_blanks(dictionary::view_of(file_.location)),
                    LineMode::end_line);
    out_.write_text(trimmed(file_.name), LineMode::end_line);
    return out_.status().ok() || fail(kFieldError);
  }

  // Step B: one line pair per field; supplemental index entries are kept for
  // step D.
  bool fields() {
    console_.write("Extracting field definitions ...\r\n");
    if (!out_.write_comment("Define fields for file definition").ok()) return fail(kFieldError);
    auto read = dict_.read_field(op::get_equal, kFieldFileKey, dictionary::id_key(file_.id));
    dictionary::ReadStatus status = walk_status(read, file_.id, true);
    while (status == rm_status::ok) {
      if (!take_field(read.record)) return fail(kFieldError);
      read = dict_.read_field(op::get_next, kFieldFileKey);
      status = walk_status(read, file_.id, false);
    }
    if (status != rm_status::end_of_file) return fail(kFieldError);
    out_.write_esc(LineMode::space_after);
    if (!out_.write_complete(LineMode::end_line).ok()) return fail(kFieldError);
    return true;
  }

  // False when the field cannot be taken: a list is full, the record is not
  // a field, or a write failed.
  bool take_field(const FieldRecord& field) {
    if (field.is_supplemental_index()) {
      if (supplemental_.size() == kMaxSupplementalEntries) return false;
      // Ascending index numbers; an entry goes before those of its number.
      auto at = std::find_if(supplemental_.begin(), supplemental_.end(), [&](const FieldRecord& e) {
        return e.supplemental_index_number() >= field.supplemental_index_number();
      });
      supplemental_.insert(at, field);
      return true;
    }
    const std::string_view type = dictionary::type_text(field.type);
    if (type.empty() || field_ids_.size() == kMaxFields) return false;
    out_.write_text(trimmed(field.name), LineMode::end_line);
    field_ids_.push_back(field.id);
    out_.write_keyword(type, LineMode::space_after);
    const auto code = static_cast<dictionary::Type>(field.type);
    if (code != dictionary::Type::date && code != dictionary::Type::time) {
      out_.write_text(std::to_string(field.size), LineMode::space_after);
    }
    if (code == dictionary::Type::decimal || code == dictionary::Type::numeric) {
      out_.write_text(std::to_string(field.decimals), LineMode::space_after);
    }
    return out_.write_line_end().ok();
  }

  // One segment of an index: the field, then the answers to the questions
  // Lorvik asks about it.
  SegmentResult segment_line(const IndexRecord& segment) {
    namespace flags = dictionary::index_flags;
    const auto field =
        dict_.read_field(op::get_equal, kFieldIdKey, dictionary::id_key(segment.field_id));
    if (!field.ok()) return SegmentResult::field_read_failed;
    name_choice(field.record.name, LineMode::space_after);
    if (segment.segment == 0) {
      out_.write_yes_no((segment.flags & flags::duplicates) != 0, LineMode::space_after);
    }
    if (dictionary::is_text_type(field.record.type)) {
      out_.write_yes_no((segment.flags & flags::case_insensitive) == 0, LineMode::space_after);
    }
    out_.write_yes_no((segment.flags & flags::descending) == 0, LineMode::space_after);
    out_.write_yes_no((segment.flags & flags::next_segment) != 0, LineMode::end_line);
    return out_.status().ok() ? SegmentResult::ok : SegmentResult::write_failed;
  }

  // The index records of this file: get equal with the file id, then get
  // next; the status as walk_status gives it.
  dictionary::ReadStatus first_index(dictionary::Read<IndexRecord>& read) {
    read = dict_.read_index(op::get_equal, kIndexFileKey, dictionary::id_key(file_.id));
    return walk_status(read, file_.id, true);
  }
  dictionary::ReadStatus next_index(dictionary::Read<IndexRecord>& read) {
    read = dict_.read_index(op::get_next, kIndexFileKey);
    return walk_status(read, file_.id, false);
  }

  // Writes one segment line; false once the step must end, after the
  // message of what failed (a failed write has one only when asked).
  bool segment_written(const IndexRecord& segment, bool report_write_failure) {
    switch (segment_line(segment)) {
      case SegmentResult::ok:
        return true;
      case SegmentResult::field_read_failed:
        return fail(kFieldError);
      case SegmentResult::write_failed:
        break;
    }
    return report_write_failure ? fail(kIndexError) : false;
  }

  // Step C: the indexes defined with the file.
  bool indexes() {
    console_.write("Extracting index definitions ...\r\n");
    if (!out_.write_comment("Define indexes for file definition").ok()) return false;
    dictionary::Read<IndexRecord> read;
    for (dictionary::ReadStatus status = first_index(read);; status = next_index(read)) {
      if (status == rm_status::end_of_file) break;
      if (status != rm_status::ok) return fail(kIndexError);
      const bool supplemental = (read.record.flags & dictionary::index_flags::supplemental) != 0;
      if (!supplemental && !segment_written(read.record, true)) return false;
    }
    out_.write_esc(LineMode::space_after);
    out_.write_complete(LineMode::end_line);
    out_.write_comment("Add definition to dictionary... DO NOT create data file");
    return out_.write_keyword("CREATENOT", LineMode::end_line).ok();
  }

  // Step D: the indexes defined after the data file was created.
  bool supplemental_indexes() {
    if (supplemental_.empty()) return true;
    console_.write("Extracting supplemental index definitions ...\r\n");
    out_.write_comment("Define supplemental indexes for file");
    out_.write_keyword("INDEX", LineMode::space_after);
    if (!name_choice(file_.name, LineMode::end_line).ok()) return false;
    for (const FieldRecord& entry : supplemental_) {
      out_.write_keyword("DEFINE", LineMode::space_after);
      if (!out_.write_text(trimmed(entry.name), LineMode::end_line).ok()) return false;
      if (!supplemental_segments(entry.supplemental_index_number())) return false;
      if (!out_.write_complete(LineMode::end_line).ok()) return false;
    }
    out_.write_esc(LineMode::space_after);
    return out_.write_esc(LineMode::end_line).ok();
  }

  // The segments of index `number` of this file.
  bool supplemental_segments(std::uint16_t number) {
    dictionary::Read<IndexRecord> read;
    dictionary::ReadStatus status = first_index(read);
    while (status == rm_status::ok && read.record.number != number) status = next_index(read);
    while (status == rm_status::ok && read.record.number == number) {
      if (!segment_written(read.record, false)) return false;
      status = next_index(read);
    }
    if (status != rm_status::ok && status != rm_status::end_of_file) return fail(kIndexError);
    return true;
  }

  // Whether the dictionary holds an entry named ATTRIB.DDF at all: a table
  // that is missing (a dictionary from before attributes) means no
  // attributes, one that is there and cannot be opened is an error.
  bool attribute_table_there() {
    std::string host_path;
    const std::string name =
        dictionary::dictionary_file_name(dict_.directory(), dictionary::Table::attrib);
    return env_.resolve_existing(name, &host_path).is_ok();
  }

  // Step E: headings, masks, defaults and validation lists of the fields.
  bool attributes() {
    bool menu_open = false;
    const recman::Status opened = dict_.open_attributes();
    if (opened != rm_status::ok &&
        (opened != rm_status::file_not_found || attribute_table_there())) {
      return fail(kAttributeError);
    }
    if (opened == rm_status::ok) {
      console_.write("Extracting field attributes...\r\n");
      out_.write_comment("Specify field attributes");
      for (std::uint16_t field_id : field_ids_) {
        if (!field_attributes(field_id, menu_open)) return fail(kAttributeError);
      }
      if (menu_open) {
        out_.write_esc(LineMode::space_after);
        out_.write_esc(LineMode::space_after);
      }
    }
    if (!out_.write_esc(LineMode::end_line).ok()) return fail(kAttributeError);
    return true;
  }

  bool field_attributes(std::uint16_t field_id, bool& menu_open) {
    bool field_chosen = false;
    bool validation = false;
    for (const AttributeStep& step : kAttributeSteps) {
      const auto read = dict_.read_attribute(op::get_equal, kAttributeKey,
                                             dictionary::attribute_key(field_id, step.kind),
                                             dictionary::attribute_read_length(step.kind));
      // Only a missing record means the field has no such attribute.  One
      // longer than its kind may be (status 22), one shorter than it claims,
      // or any other failure is damage: left out, the definition would be
      // rebuilt without it and nobody would know.
      if (read.status == rm_status::key_not_found) continue;
      if (!read.ok()) return false;
      if (!menu_open) {
        out_.write_keyword("ATTRIBUTES", LineMode::end_line);
        out_.write_comment("Select field from menu");
        name_choice(file_.name, LineMode::end_line);
        menu_open = true;
      }
      if (!field_chosen) {
        const auto field =
            dict_.read_field(op::get_equal, kFieldIdKey, dictionary::id_key(field_id));
        if (!field.ok()) return false;
        name_choice(field.record.name, LineMode::end_line);
        field_chosen = true;
      }
      if (is_validation(step.kind) && !validation) {
        out_.write_keyword("VALIDATION", LineMode::end_line);
        validation = true;
      }
      out_.write_comment(step.comment);
      out_.write_keyword(step.keyword, LineMode::space_after);
      const std::span<const std::uint8_t> value(read.record.value);
      // One text token (a list's items, or the value as stored), then the
      // line end.
      out_.write_text(attribute_value_items(step.kind, value), LineMode::end_line);
      if (!out_.status().ok()) return false;
    }
    if (validation) out_.write_esc(LineMode::space_after);
    if (field_chosen) out_.write_esc(LineMode::end_line);
    return out_.status().ok();
  }

  dictionary::Dictionary& dict_;
  const FileRecord& file_;
  ScriptWriter& out_;
  platform::Env& env_;
  platform::Console& console_;
  std::vector<std::uint16_t> field_ids_;
  std::vector<FieldRecord> supplemental_;
};

}  // namespace

bool translate_file_definition(dictionary::Dictionary& dict, const FileRecord& file,
                               ScriptWriter& out, platform::Env& env,
                               platform::Console& console) {
  return FileTranslation(dict, file, out, env, console).run();
}

}  // namespace lorvik::translator
