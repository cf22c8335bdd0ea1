// The state of one view translation, shared by its steps: the reader of the
// view's records, the dictionary lookups every step makes, the file table,
// the field list, the sort table, the restriction, the view buffer, and the
// rendering state of expressions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/view_definition.h"
#include "dictionary/view_reader.h"
#include "platform/console.h"
#include "translator/script_writer.h"
#include "translator/translation_status.h"
#include "translator/value_format.h"

namespace lorvik::translator {

struct JoinFieldRef {
  std::uint16_t file_id = 0;  // the earlier file that holds the field
  std::uint8_t computed = 0;
  std::uint16_t offset = 0;
  std::uint8_t used = 0;
};

struct ViewFile {
  std::uint16_t id = 0;
  std::uint8_t join_index = 0;
  std::uint8_t join_flags = 0;
  std::uint8_t join_count = 0;
  std::vector<JoinFieldRef> joins;
};

// A field of the view: its stored entry with the names resolved (a
// dictionary field takes the dictionary's id, offset, size and name), the
// view offset counted over the sizes before it, and a computed field's
// expression.
struct ViewField : dictionary::view::FieldEntry {
  std::optional<dictionary::view::Expression> expression;  // computed fields
};

enum class ExpressionMode { user_defined, restriction };

struct ViewRun {
  ViewRun(dictionary::Dictionary& d, std::string_view view_name, ScriptWriter& w,
          platform::Console& c, const Clock& k)
      : dict(d), source(d), reader(source, view_name), out(w), console(c), clock(k) {}

  dictionary::Dictionary& dict;
  dictionary::view::DictionaryViewRecords source;
  dictionary::view::ViewReader reader;
  ScriptWriter& out;
  platform::Console& console;
  const Clock& clock;

  std::uint8_t version = 2;
  std::vector<ViewFile> files;
  std::size_t file_count = 0;
  std::vector<ViewField> fields;
  dictionary::view::SortDefinition sort;  // ids and names as the dictionary has them
  std::optional<dictionary::view::Expression> restriction;
  dictionary::Bytes buffer;
  std::vector<dictionary::view::BufferEntry> entries;  // one per field, in field order

  // Rendering state of expressions.
  ExpressionMode mode = ExpressionMode::user_defined;
  std::uint8_t computed_type = 0;
  std::string field_mask = std::string(20, ' ');
  bool complete = true;

  // "Mervane Error " n " accessing dictionary files.": reported.
  Status dictionary_error(Status status);
  // "View definition damaged.": the view's own damaged.
  Status damaged();
};

// Dictionary lookups by name, each taking a 20-character name.
struct FileLookup {
  Status status;
  std::optional<std::uint16_t> id;  // none: a blank name, nothing looked up
  dictionary::FileRecord record;
};
FileLookup find_file_by_name(ViewRun& run, const dictionary::Name& name);
// The file id a lookup of a field takes after a blank file name: the word
// -1 of the stored view.
inline constexpr std::uint16_t kNoFile = 0xFFFF;

struct FieldLookup {
  Status status;
  std::uint16_t id = 0;  // 0: a blank name, nothing looked up
  dictionary::FieldRecord record;
};
FieldLookup find_field_by_name(ViewRun& run, std::uint16_t file_id, const dictionary::Name& name);

// The 20-character index choice: two blanks, the number, a blank and the
// name, cut at 20.
std::string index_choice(int number, const dictionary::Name& name);

}  // namespace lorvik::translator
