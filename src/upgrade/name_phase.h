// The dictionary phase: the conversion of the dictionary files, the
// replacement table asked of the operator, and the walk over every file and
// field definition that makes each name valid (by the table, the global
// replacement character, or the operator's answer), keeps the names the
// operator typed in the rename map, and warns of index segments whose type may
// collate differently now.
#pragma once

#include <cstdint>

#include "recman/file_specification.h"
#include "upgrade/names.h"
#include "upgrade/session.h"

namespace lorvik::upgrade {

inline constexpr int kPhaseEscaped = 27;
inline constexpr int kPhaseDone = 13;

// kPhaseEscaped when the operator ends the replacement table with ESC,
// kPhaseDone otherwise; a fatal failure ends the run from inside.
int dictionary_phase(Session& session, ReplacementTable& table);

// The rename map's file specification: record length 42, page size 512, one
// key of kind (2 bytes) and old name (20 bytes), no duplicates.
recman::FileSpecification rename_map_specification();

}  // namespace lorvik::upgrade
