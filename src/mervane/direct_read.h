// Reading a keyed file's database directly, beside the engine, for what no
// record manager request answers: whether the file has an owner name and
// its access mode, and salvaging the records of a file too damaged to be
// opened or read along its keys.  Every connection made here is read-only
// and leaves the file as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lorvik::mervane {

// The version of the SQLite library the engine runs on ("3.40.1").
std::string_view database_library_version();

struct OwnerSetting {
  bool has_owner = false;
  int mode = 0;  // 0 to 3, with an owner name
};

// Answers 0 and fills *setting, or the status that refuses the file (30:
// not a keyed file; 2: it could not be read).  It says nothing of the name.
// For a file open through the engine (whose close tidies the log away).  A
// file that the server settings of the environment put on the server is
// read there (its catalog row).
std::int16_t read_owner_setting(const std::string& host_path, OwnerSetting* setting);

// Whether the server settings of the environment put the keyed file at
// host_path (a resolved path, existing or not) on the database server: such
// a file has no database on the host for the readers here.
bool served_by_server(const std::string& host_path);

// Takes the salvaged records, in the order of their addresses.
class SalvageSink {
 public:
  virtual ~SalvageSink() = default;
  // False stops the salvage (the sink could not take the record).
  virtual bool record(std::span<const std::uint8_t> data) = 0;
  // How far the search has come: the address it stands at, and the highest
  // address the file has had (0 when not known).
  virtual void searched(std::uint32_t /*address*/, std::uint32_t /*highest*/) {}
};

struct SalvageResult {
  std::uint64_t salvaged = 0;  // records handed to the sink
  // Records that could not be read, or were read with a length that does
  // not fit the file (passed over); exact only when losses_known.
  std::uint64_t lost = 0;
  bool losses_known = true;  // false: damage was met and the keys cannot count the records
  bool damage_met = false;   // some part of the records could not be read
  bool owner_unread = false; // the owner setting could not be read, so it was not checked
  bool stopped = false;      // the sink stopped the salvage
};

// Reads every record of the keyed file at host_path that can still be read,
// ignoring the keys.  A protected file needs its owner name (`owner`), as an
// open does; modes 1 and 3 read without it.  Answers 0 with *result filled
// (losses included), or the status that refuses the file: 30 when it is no
// keyed file's database or its records table cannot be read at all, 51 for
// a wrong owner name.
std::int16_t salvage_records(const std::string& host_path, std::string_view owner,
                             SalvageSink& sink, SalvageResult* result);

}  // namespace lorvik::mervane
