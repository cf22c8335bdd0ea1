// The steps of a view translation, in the order the driver runs them
// (view_translation.h); each answers ok or the status that ends it.
#pragma once

#include <cstdint>

#include "translator/view_run.h"

namespace lorvik::translator {

// Files and joins: reads the file section and writes VIEW FILE, the joins,
// their join fields and indexes.
Status translate_files(ViewRun& run);
// The sort definition, from the rest of the file section.
Status read_sort(ViewRun& run);
// The field list and the expressions of its computed fields.
Status read_fields(ViewRun& run);
// One expression from the next expression section; absent (not a failure)
// when the next record is of another section or the view ends.
Status read_expression(ViewRun& run, std::optional<dictionary::view::Expression>& out);
// The view buffer and its entries, one per field.
Status read_view_buffer(ViewRun& run);

Status write_fields(ViewRun& run);
Status write_restriction(ViewRun& run);
Status write_sort(ViewRun& run);

// Writes an expression from its root (found from node 0) in the run's mode.
Status write_expression(ViewRun& run, const dictionary::view::Expression& e);
// The node array holds a tree: the root is reached from node 0 through
// parents, every node index and operand index reached from it is in range,
// codes are known and no branch loops.  False for a damaged expression.
bool well_formed(const dictionary::view::Expression& e);

}  // namespace lorvik::translator
