// The statements of an open keyed file on the server, by number: each is
// prepared on its connection at its first use.  $1 is always the file's id.
#pragma once

#include <cstddef>

namespace lorvik::mervane {

enum ServerStatement : std::size_t {
  kRowsFirst,
  kRowsLast,
  kRowsAtLeast,
  kRowsAbove,
  kRowsBelow,
  kRecord,
  kEntryAddress,
  kLockFile,
  kInsertRecord,
  kInsertKey,
  kDeleteKey,
  kDeleteRecord,
  kUpdateRecord,
  kWriteMark,
  kCountRecords,
  kCountKeys,
  kCountDistinct,
  kOwner,
  kSetOwner,
  kUnlockShared,
  kUnlockExclusive,
  kRecordsFrom,
  kMark,
  kServerStatementCount
};

const char* statement_text(std::size_t id);

}  // namespace lorvik::mervane
