/*
 * Creates a keyed table through the record manager, protects it with an owner name and, in
 * write_table, fills and closes it. The requests run in a fixed order and the first to fail ends
 * the work: its status is returned and its step goes to `failed`, which is left untouched on
 * success. create_table leaves the file open for its caller to fill and close, while write_table
 * keeps the file to itself.
 */
#include "dictionary/table_writer.h"

namespace lorvik::dictionary {

std::string_view step_name(TableStep step) {
  switch (step) {
    case TableStep::specification: return "specification of";
    case TableStep::create: return "create";
    case TableStep::open: return "open";
    case TableStep::set_owner: return "set owner of";
    case TableStep::insert: return "insert";
    case TableStep::close: return "close";
  }
  return {};
}

recman::Status create_table(recman::KeyedFile& file, std::string_view path, FileSpecification spec,
                            const TableProtection& protection, TableStep* failed) {
  auto fail = [&](TableStep step, recman::Status st) {
    if (failed != nullptr) *failed = step;
    return st;
  };
  recman::Status st;
  for (;;) {
    const auto buffer = spec.encode();
    // No request has gone out yet, so this status is chosen here and not by the record manager.
    if (!buffer) return fail(TableStep::specification, recman::status::bad_key_count);
    st = recman::KeyedFile::create(file.caller(), path, *buffer, 0);
    // Starting from 512, the sizes tried are 512, 1024 and so on to 4096, eight at most; a refusal
    // at 4096 is reported as a create failure. Each pass encodes again so that the buffer carries
    // the new page size.
    if (!recman::is_specification_refused(st) || spec.page_size >= kLargestPageSize) break;
    spec.page_size = static_cast<std::uint16_t>(spec.page_size + 512);
  }
  if (!st.ok()) return fail(TableStep::create, st);

  st = file.open(path, "", protection.open_mode);
  if (!st.ok()) return fail(TableStep::open, st);
  if (!protection.owner.empty()) {
    st = file.set_owner(protection.owner, protection.access_mode);
    if (!st.ok()) {
      // The status of this close is dropped, so the caller sees why set_owner failed.
      file.close();
      return fail(TableStep::set_owner, st);
    }
  }
  return recman::status::ok;
}

recman::Status create_table(recman::KeyedFile& file, std::string_view path,
                            const TableDefinition& definition, const TableProtection& protection,
                            TableStep* failed) {
  return create_table(file, path, file_specification(definition), protection, failed);
}

recman::Status write_table(recman::Caller& caller, std::string_view path,
                           const FileSpecification& spec, const TableProtection& protection,
                           std::span<const Bytes> records, TableStep* failed,
                           std::size_t* failed_record) {
  recman::KeyedFile file(caller);
  recman::Status st = create_table(file, path, spec, protection, failed);
  if (!st.ok()) return st;
  for (std::size_t i = 0; i < records.size(); ++i) {
    st = file.insert(records[i]);
    if (!st.ok()) {
      file.close();
      if (failed != nullptr) *failed = TableStep::insert;
      // Counted from 1. The records before it are already inserted, and the file is closed but not
      // removed.
      if (failed_record != nullptr) *failed_record = i + 1;
      return st;
    }
  }
  st = file.close();
  if (!st.ok() && failed != nullptr) *failed = TableStep::close;
  return st;
}

}  // namespace lorvik::dictionary
