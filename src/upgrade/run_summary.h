// What one UPGRADE run did, counted as it goes, for the summary that ends the
// screen and the log:
//
//   Summary:
//     names changed by the replacement table: 3
//     names typed by the operator: 2
//     names left invalid: 0
//     attributes carried over: 4
//     views stored: 2, not stored: 0, skipped: 1
//     layouts converted: 1, already converted: 1, not converted: 0
//     command files converted: 1, already converted: 1, not converted: 0
//     warnings: 5
//
// (names: of files and fields; a view not stored is one that could not be
// read or stored, which fails the run; a view skipped is one the operator
// passed over with ESC at a name already taken, which does not).
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "upgrade/conversion_outcome.h"

namespace lorvik::upgrade {

struct RunSummary {
  // The dictionary files are in the release 4 form (converted by this run or
  // before it): the summary is written when the run closes.
  bool started = false;
  // FIELD.DDF (and USER.DDF) were brought to the release 4 form by this run.
  bool dictionary_converted = false;
  // A check-only run: the summary says that nothing was changed.
  bool check_only = false;

  int by_table = 0;
  int by_operator = 0;
  int left_invalid = 0;
  int views_stored = 0;
  int views_not_stored = 0;
  int views_skipped = 0;
  std::array<int, 3> layouts{};        // by Outcome
  std::array<int, 3> command_files{};  // by Outcome
  int warnings = 0;

  // An attribute record written; a field met again on the walk counts once.
  void attribute_written(std::uint16_t field_id, char kind) { attributes_.insert({field_id, kind}); }
  int attributes() const { return static_cast<int>(attributes_.size()); }
  // The attribute table's commit failed: none of them counts as on disk.
  void attributes_not_kept() { attributes_.clear(); }

  // The lines above, each ended by CR LF, after an empty line.
  std::string text() const;
  // After ESC at the replacement table: what the run changed.
  std::string escaped_text() const;

 private:
  std::set<std::pair<std::uint16_t, char>> attributes_;
};

inline void count(std::array<int, 3>& by_outcome, Outcome outcome) {
  ++by_outcome[static_cast<std::size_t>(outcome)];
}

}  // namespace lorvik::upgrade
