// The field list of a view: read with its dictionary fields looked up and
// its computed fields' expressions, and written as the keystrokes that add
// each field with its heading, display format, title setting and summaries.
#include "dictionary/records.h"
#include "translator/view_steps.h"

namespace lorvik::translator {

namespace {

namespace rm_status = recman::status;
using dictionary::Type;
using dictionary::view::BufferEntry;
using dictionary::view::FieldEntry;
using dictionary::view::Section;
namespace format_flag = dictionary::view::format_flag;
constexpr LineMode kSpace = LineMode::space_after;
constexpr LineMode kEnd = LineMode::end_line;
constexpr std::string_view kBlankMask = "                    ";

// Which dialogue display_format fills in: the format of a dictionary field, the format of a
// computed field after its heading, or the type details asked for before a computed field's
// expression.
enum class FormatMode { field, computed, user_defined };
enum class Justification { centred, left, right };

bool is_note(std::uint8_t t) {
  return t == dictionary::code_of(Type::note) || t == dictionary::code_of(Type::lvar);
}

std::string mask_of(const BufferEntry& e) {
  // Without an edit mask the result is 20 blanks, which format_constant takes as a request for the
  // type's default mask.
  if ((e.format_flags & format_flag::edit_mask) == 0) return std::string(kBlankMask);
  return std::string(e.mask.begin(), e.mask.end());
}

std::string_view justification_keyword(Justification j) {
  switch (j) {
    case Justification::centred:
      return "CENTERED";
    case Justification::left:
      return "LEFTJUST";
    case Justification::right:
      return "RIGHTJUST";
  }
  return "RIGHTJUST";
}

// What the writing of one field keeps.
struct Current {
  // Points into run.entries, so that vector must not grow while the field is being written.
  const BufferEntry* entry = nullptr;
  std::uint16_t width = 0;  // the magnitude of the signed width
  // Holds for a width that is not negative in an entry without the centred flag.
  Justification justification = Justification::right;
  bool title = false;
};

// Text types get, after the display length, width and justification for a dictionary field, and
// justification alone for a computed one; the user-defined dialogue takes size and width. Other
// types take a mask in place of the width. The answers are positional, so one too many or too few
// would shift those behind it.
Status display_format(ViewRun& run, const ViewField& field, const Current& c, FormatMode mode) {
  ScriptWriter& out = run.out;
  const std::uint16_t flags = c.entry->format_flags;
  Status st;
  auto number = [&](int n) { return out.write_number(static_cast<std::int16_t>(n)); };
  if (mode != FormatMode::user_defined) {
    // A title has no display length to enter, so ENTER takes that answer's place.
    st = c.title ? out.write_enter(kEnd) : number(c.entry->display_length);
    if (!st.ok()) return st;
  }
  const std::string_view justification = justification_keyword(c.justification);
  if (dictionary::is_text_type(field.type)) {
    if (mode == FormatMode::user_defined && !(st = number(field.size)).ok()) return st;
    if (mode != FormatMode::computed && !(st = number(c.width)).ok()) return st;
    if (mode != FormatMode::user_defined) return out.write_keyword(justification, kEnd);
    return {};
  }
  const bool date_time =
      field.type == dictionary::code_of(Type::date) || field.type == dictionary::code_of(Type::time);
  // Dates and times are not asked for a size.
  if (mode == FormatMode::user_defined && !date_time && !(st = number(field.size)).ok()) return st;
  if (mode != FormatMode::computed) {
    if ((flags & format_flag::edit_mask) != 0) {
      // The mask comes from run.field_mask, which the caller has to set for this field first.
      st = out.write_text(run.field_mask, kEnd);
    } else if ((flags & format_flag::accepted) != 0) {
      st = out.write_enter(kEnd);
    } else {
      if (!(st = out.write_text(kBlankMask, kEnd)).ok()) return st;
      // Justification follows only a blank mask; after an edit mask or an accepted default none is
      // written.
      if (mode != FormatMode::user_defined) st = out.write_keyword(justification, kEnd);
    }
    if (!st.ok()) return st;
  }
  if (mode == FormatMode::computed && (flags & format_flag::edit_mask) == 0) {
    return out.write_keyword(justification, kEnd);
  }
  return {};
}

Status user_defined_field(ViewRun& run, const ViewField& field, const Current& c) {
  ScriptWriter& out = run.out;
  // These three values are the context write_expression works in: the mask and type shape the
  // constants, and the mode selects operands and conditionals instead of comparisons.
  run.field_mask = mask_of(*c.entry);
  run.mode = ExpressionMode::user_defined;
  run.computed_type = field.type;
  Status st;
  if (!(st = out.write_keyword("USERDEF", kEnd)).ok()) return st;
  if (!(st = out.write_comment("Specify user-defined field expression")).ok()) return st;
  if (!(st = out.write_keyword(dictionary::type_text(field.type), kEnd)).ok()) return st;
  if (!(st = display_format(run, field, c, FormatMode::user_defined)).ok()) return st;
  // Set before the expression is written, because a date, time or logical operand clears it, and
  // then no COMPLETE may follow.
  run.complete = true;
  if (field.expression && !(st = write_expression(run, *field.expression)).ok()) return st;
  if (run.complete) return out.write_complete(kEnd);
  return {};
}

Status write_summary(ViewRun& run, const ViewField& field, std::uint8_t summary) {
  ScriptWriter& out = run.out;
  static constexpr std::pair<std::uint8_t, std::string_view> kFunctions[] = {
      {0x01, "COUNT"}, {0x02, "SUM"}, {0x04, "MIN"}, {0x08, "MAX"}, {0x10, "AVERAGE"}};
  Status st;
  if (!(st = out.write_comment("Specify field summary flags")).ok()) return st;
  if (!(st = out.write_esc(kSpace)).ok() || !(st = out.write_esc(kEnd)).ok()) return st;
  if (!(st = out.write_keyword("SUMMARY", kSpace)).ok()) return st;
  if (!(st = out.write_keyword("DEFINE/REMOVE", kSpace)).ok()) return st;
  if (!(st = out.write_choice(dictionary::view_of(field.name), kEnd)).ok()) return st;
  // Keywords go out in table order, whatever the bits: a summary of 0x12 writes SUM and then
  // AVERAGE.
  for (const auto& [bit, word] : kFunctions) {
    if ((summary & bit) != 0 && !(st = out.write_keyword(word, kSpace)).ok()) return st;
  }
  // Leaves the summary menus and enters FIELD again, where write_fields goes on with ADD for the
  // next field or with its closing ESC.
  if (!(st = out.write_esc(kSpace)).ok() || !(st = out.write_esc(kSpace)).ok() ||
      !(st = out.write_esc(kEnd)).ok()) {
    return st;
  }
  return out.write_keyword("FIELD", kSpace);
}

// A field entry resolved through the dictionary.
Status resolve_field(ViewRun& run, const FieldEntry& entry, ViewField& f) {
  // Copies only the part read from the view; what ViewField adds to it keeps its initial values.
  static_cast<FieldEntry&>(f) = entry;
  // Tested before the computed test, so a computed field behind a NOTE or LVAR field is refused as
  // well.
  if (!run.fields.empty() && is_note(run.fields.back().type)) return ViewCode::after_note;
  if (f.computed()) return {};
  const FileLookup file = find_file_by_name(run, entry.file);
  if (!file.status.ok()) return file.status;
  const FieldLookup field = find_field_by_name(run, file.id.value_or(kNoFile), entry.name);
  if (!field.status.ok()) return field.status;
  // With an id of 0 the entry keeps the type, size and name stored in the view. Otherwise the
  // types must agree, and the dictionary's size, offset and name replace the stored ones.
  if (field.id != 0) {
    if (field.record.type != f.type) return ViewCode::bad_file_section;
    f.field_id = field.record.id;
    f.offset = field.record.offset;
    f.size = field.record.size;
    f.name = field.record.name;
  }
  return {};
}

}  // namespace

Status read_fields(ViewRun& run) {
  run.console.write("Reading field definitions...\r\n");
  std::uint16_t running = 0;
  bool ended = false;
  while (!ended) {
    // Each record's entries are resolved before the next record is read;
    // a failure of the record is met after the entries read whole.
    std::vector<FieldEntry> entries;
    const dictionary::view::ViewStatus read =
        dictionary::view::read_field_record(run.reader, entries, ended);
    if (read.is_end()) break;
    for (const FieldEntry& entry : entries) {
      ViewField f;
      if (const Status st = resolve_field(run, entry, f); !st.ok()) return st;
      // Fields lie one behind the other in the view: sizes 4, 20 and 2 give the offsets 0, 4 and
      // 24. The size added is the one resolve_field has settled.
      f.view_offset = running;
      running = static_cast<std::uint16_t>(running + f.size);
      run.fields.push_back(f);
    }
    if (read.is_damaged()) return run.damaged();
    if (!read.ok()) return read;
  }
  // A second pass, since the expressions are read from the same reader after the last field
  // record, one for each computed field in the order of the fields.
  for (ViewField& f : run.fields) {
    if (!f.computed()) continue;
    if (const Status st = read_expression(run, f.expression); !st.ok()) return st;
  }
  return {};
}

// Must run after read_fields, because the number of fields decides how many entries are decoded,
// and before write_fields, which takes entries[i] for fields[i] without a bounds test.
Status read_view_buffer(ViewRun& run) {
  const dictionary::view::ViewStatus read =
      dictionary::view::read_view_buffer(run.reader, run.buffer);
  if (read.is_damaged()) {
    // Longer than the room the translation has for it.
    run.console.write("View buffer not compatible with LORVIK.\r\n");
    return Status::reported();
  }
  if (!read.ok()) return read;
  // The length is tested first, so a short buffer is refused before its two signature bytes are
  // read.
  if (run.buffer.size() < 2 || run.buffer[0] != 'L' || run.buffer[1] != 'K') {
    run.console.write("View buffer not compatible with LORVIK.\r\n");
    return Status::reported();
  }
  // The entries, one per field: the title entries, the 0 byte that ends
  // them (stepped over once), then the column entries.
  std::size_t at = dictionary::view::kBufferHeaderSize;
  bool stepped = false;
  for (std::size_t i = 0; i < run.fields.size(); ++i) {
    // Looked for before each entry until it is found once; without title entries it stands right
    // behind the header. Later zero bytes belong to the entries.
    if (!stepped && at < run.buffer.size() && run.buffer[at] == 0) {
      ++at;
      stepped = true;
    }
    auto entry = dictionary::view::decode_buffer_entry(run.buffer, at);
    if (!entry) return run.damaged();
    run.entries.push_back(std::move(*entry));
  }
  return {};
}

Status write_fields(ViewRun& run) {
  ScriptWriter& out = run.out;
  run.console.write("Defining view fields...\r\n");
  Status st;
  if (!(st = out.write_comment("Add fields to view")).ok()) return st;
  if (!(st = out.write_keyword("FIELD", kSpace)).ok() ||
      !(st = out.write_keyword("ADD", kSpace)).ok() || !(st = out.write_yes_no(false, kEnd)).ok()) {
    return st;
  }
  // The columns written so far plus the present field; a title is taken out again below.
  int counter = 0;
  bool previous_closes = false;  // the field before was a title or had summaries
  bool last_summary = false;
  bool last_title = false;
  for (std::size_t i = 0; i < run.fields.size(); ++i) {
    ViewField& field = run.fields[i];
    const BufferEntry& entry = run.entries[i];
    ++counter;
    // A title or a summary has left the ADD menu, so it is opened again for this field.
    if (previous_closes) {
      if (!(st = out.write_keyword("ADD", kSpace)).ok() ||
          !(st = out.write_yes_no(false, kEnd)).ok()) {
        return st;
      }
    }
    if (!(st = out.write_comment("Choose field name from menu")).ok()) return st;
    Current c;
    c.entry = &entry;
    c.title = (entry.format_flags & format_flag::title) != 0;
    const int width = entry.width;
    // The sign carries only the alignment: a width of -20 becomes 20, left-aligned. The centred
    // flag takes precedence over it.
    c.width = static_cast<std::uint16_t>(width < 0 ? -width : width);
    if ((entry.format_flags & format_flag::centred) != 0) {
      c.justification = Justification::centred;
    } else if (width < 0) {
      c.justification = Justification::left;
    }
    if (field.computed()) {
      if (!(st = user_defined_field(run, field, c)).ok()) return st;
    } else {
      // display_format writes this mask for the field when the entry has an edit mask;
      // user_defined_field sets it for the computed ones.
      run.field_mask = mask_of(entry);
      if (!(st = out.write_choice(dictionary::view_of(field.name), kEnd)).ok()) return st;
    }
    const dictionary::Name heading = dictionary::make_name(entry.heading);
    if (!(st = out.write_comment("Specify field display heading")).ok()) return st;
    if (!(st = out.write_text(dictionary::view_of(heading), kEnd)).ok()) return st;
    if (!(st = out.write_comment("Specify field display format")).ok()) return st;
    if (field.computed()) {
      // From here on a computed field is known by its heading, so the TITLE and SUMMARY choices
      // below name it by that. The change stays in run.fields.
      field.name = heading;
      st = display_format(run, field, c, FormatMode::computed);
    } else {
      st = display_format(run, field, c, FormatMode::field);
    }
    if (!st.ok()) return st;
    if (c.title) {
      if (!(st = out.write_esc(kSpace)).ok() || !(st = out.write_keyword("TITLE", kSpace)).ok() ||
          !(st = out.write_choice(dictionary::view_of(field.name), kSpace)).ok()) {
        return st;
      }
      // The ESC is needed only when a column was written before. A title as first field has
      // counter 1 and writes none; a title after one column has counter 2, writes it and sets the
      // counter back to 1.
      if (counter-- > 1 && !(st = out.write_esc(kEnd)).ok()) return st;
    }
    if (entry.summary != 0 && !(st = write_summary(run, field, entry.summary)).ok()) return st;
    previous_closes = c.title || entry.summary != 0;
    last_summary = entry.summary != 0;
    last_title = c.title;
  }
  // A summary on a last field that is no title has already returned to the FIELD menu, so one ESC
  // is enough; in the other cases, an empty field list included, two are written.
  if (!last_summary || last_title) {
    if (!(st = out.write_esc(kSpace)).ok()) return st;
  }
  return out.write_esc(kEnd);
}

}  // namespace lorvik::translator
