// The statements of an open keyed file on the server, by number: each is
// prepared on its connection at its first use.  $1 is always the file's id.
#pragma once

#include <cstddef>

namespace lorvik::mervane {

// The searches along a key read one row; the steps after it read a batch of
// 16, then of 512 rows.  Each limit is written into its statement, so that
// the server's plan for it, made once, is the one for so few rows.
enum ServerStatement : std::size_t {
  kRowsFirst,
  kRowsLast,
  kRowsAtLeast,
  kRowsAbove,
  kRowsBelow,
  kRowsAbove16,
  kRowsBelow16,
  kRowsAbove512,
  kRowsBelow512,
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
  kRecordsFrom,
  kMark,
  kServerStatementCount
};

const char* statement_text(std::size_t id);

}  // namespace lorvik::mervane
