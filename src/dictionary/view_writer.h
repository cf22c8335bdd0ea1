// The one writer of stored views: a ViewDefinition as the VIEW.DDF records
// that hold it, in the order they are inserted.  Every record is at most 1024
// bytes (payload at most 998), and every item (a file entry, a field entry,
// the node array, an operand) lies whole in one payload; the view buffer is
// cut into pieces of 998 bytes, the last one shorter.
//
//   std::vector<ViewRecord> records;
//   if (encode_view(definition, records).ok())
//     for (const auto& r : records) insert(r.encode());
//
// UPGRADE stores the views it converts through it; the dictionary builder
// writes the views of fixtures and of the sample installation.
#pragma once

#include <cstdint>
#include <vector>

#include "dictionary/records.h"
#include "dictionary/view_definition.h"
#include "dictionary/view_reader.h"

namespace lorvik::dictionary::view {

// Ok, or ViewStatus::does_not_fit() (nothing is appended then): more than 8
// files or 24 sort entries, a file section longer than one payload, a node
// array, operand or view buffer entry longer than one payload, a version
// other than 1 or 2, or a version-1 file after the first without its 4 join
// fields.
ViewStatus encode_view(const ViewDefinition& definition, std::vector<ViewRecord>& records);

// The payload bytes of single items (also for damaged fixtures).
Bytes encode_file_section(const ViewDefinition& definition);
Bytes encode_field_entry(const FieldEntry& entry);
Bytes encode_nodes(const std::vector<Node>& nodes);
Bytes encode_operand(const Operand& operand, std::uint8_t version);

}  // namespace lorvik::dictionary::view
