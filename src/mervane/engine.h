// The record manager's engine: performs one decoded request on the keyed
// files of this process.  Each keyed file is one SQLite database (its schema:
// docs/keyed-file-schema.md), or, under the root of the server settings, rows
// on a database server (docs/server-schema.md); every status it answers is in
// recman/status.h.
//
//   Engine engine;                       // one per process
//   Reply r = engine.execute(request);   // never throws
//
// Operations (the operation code of the request):
//    0 open      key: DOS path; data: owner name (NUL-terminated); key number:
//                open mode 0 normal, 1/-1 accelerated, -2 read-only,
//                -3 verify (as normal), -4 exclusive.  Fills the position block.
//                A file this user may not write (or on a read-only medium or a
//                full disk) opens for reading; its writes answer 94, 95 or 18.
//    1 close     2 insert    3 update    4 delete
//    5 get equal, 6 next, 7 previous, 8 greater, 9 greater or equal, 10 less,
//   11 less or equal, 12 first, 13 last: the record into the data buffer, its
//      key value into the key buffer (as far as it fits)
//   14 create    data: file specification; key: DOS path; key number -1
//                refuses to replace an existing file
//   15 stat      the file specification, with counts, into the data buffer
//   22 get position (4-byte address into the data buffer)
//   23 get direct (the 4-byte address from the data buffer; key number: the
//      key along which get next/previous go on)
//   26 version   5 bytes: major release word, minor release word, 'L'
//   29 set owner data and key: owner name; key number: access mode 0-3
//   30 clear owner
//  100 verify    (the engine's own, for mvutil verify) on an open file: SQLite's
//                integrity check, then every key entry against its record.
//                0 when the file is sound; otherwise a status (44 when keys and
//                records disagree, 30 when SQLite finds damage) and a short text
//                in the data buffer saying what is wrong (data length: its length).
//  101 insert batch (the engine's own, for mvutil load) on an open file: four
//                bytes of room, then records each its length (2 bytes, low
//                first) and its bytes; inserted in order as that many inserts.
//                The four bytes answer how many went in (data length 4); the
//                status is that of the record after them, or 0.  A count short
//                of the records with status 0: the rest met another process's
//                lock and are sent again.  A batch whose records run past its
//                data length answers 32 and inserts none.
//  102 rename file (the engine's own, for UPGRADE) key: DOS path; data: the
//                new DOS path (NUL-terminated within the data length).  The
//                keyed file and what the store keeps beside it take the new
//                name.  12 when no keyed file is at the old name, 59 when one
//                is at the new, 85 when either is open in this process (or
//                the file in another process or client), 25 when the new
//                name cannot be made for this file: its directory is missing,
//                or one name is under the server's root and the other not.
//  103 remove file (the engine's own, for UPGRADE) key: DOS path.  The keyed
//                file with its records is gone; 12 and 85 as for rename.
//  104 copy file (the engine's own, for UPGRADE) key: DOS path; data: the
//                new DOS path, as for rename.  A new keyed file at the new
//                name holds what the file holds: its specification, its
//                records at their addresses, its owner.  Statuses as for
//                rename; the copy is there whole or not at all.
//                None of these uses a position block.
//  105 hold directory (the engine's own, for UPGRADE) key: the DOS path of a
//                file in the directory; key number 0 holds, 1 lets go (6
//                otherwise).  A directory under the server's root is held
//                on the server for as long as this process holds it (a
//                connection of its own): 85 while another client holds it.
//                Any other directory: 0, nothing held (the host's lock is
//                the caller's).  No position block.
//
// Note for the call path: operation 100 needs nothing but the position block of
// an open file and a data buffer for the text (say 256 bytes); mvutil opens the
// file read-only (-2) and asks for it.  Reply.data_length is the length that
// came back when data did (gets, stat, get position, version, verify, and with
// status 22 the part that fitted); after any other request, and after every
// failure, it is the data length the caller passed, unchanged.  not_taken
// replies change nothing, the position block included.
//
// The engine starts one background thread (at the first open) that commits
// accelerated batches and ends shared read snapshots when they grow old; a
// process that forks keeps using its engine only in the parent.  (A child
// that makes requests all the same, as tests do, speaks to the database
// server on connections of its own: the parent's sessions there, idle ones
// included, are left as they were.)
#pragma once

#include <memory>

#include "mervane/keyed_file_hooks.h"
#include "mervane/request.h"
#include "mervane/server_settings.h"
#include "platform/env.h"
#include "recman/interface.h"

namespace lorvik::mervane {

// The engine's major release, answered by the version operation.
inline constexpr std::uint16_t kEngineMajorRelease = 6;
inline constexpr std::uint16_t kEngineMinorRelease = 0;

class Engine {
 public:
  // DOS names are found through `env`; `hooks` are asked before every step
  // on a keyed file's host files.  The keyed files under the root of the
  // server settings of the environment (MERVANE_SERVER, MERVANE_ROOT) are
  // the server's.
  explicit Engine(platform::Env& env = platform::Env::host(),
                  KeyedFileHooks& hooks = KeyedFileHooks::none());
  // With server settings of the caller's instead (none in use: every keyed
  // file is an SQLite file on the host).  Settings that cannot be used make
  // every open and create answer io_error.
  Engine(platform::Env& env, KeyedFileHooks& hooks, const ServerSettings& settings);
  ~Engine();  // closes every file still open (committing accelerated batches)
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Reply execute(const Request& request);  // never throws

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lorvik::mervane
