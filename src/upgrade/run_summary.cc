/*
 * Turns the counters gathered during a run into its closing text. text() gives the full count,
 * while escaped_text() gives the short message for a run left early and looks only at
 * dictionary_converted and check_only. Both only read the summary, so they can be called more than
 * once.
 */
#include "upgrade/run_summary.h"

namespace lorvik::upgrade {

namespace {

// The array is indexed by the numeric value of Outcome, as count() fills it, so converted, already
// converted and not converted must keep the values 0, 1 and 2.
std::string outcomes(const char* what, const std::array<int, 3>& n) {
  return std::string("  ") + what + " converted: " + std::to_string(n[0]) +
         ", already converted: " + std::to_string(n[1]) + ", not converted: " +
         std::to_string(n[2]) + "\r\n";
}

std::string line(const char* what, int n) {
  return std::string("  ") + what + ": " + std::to_string(n) + "\r\n";
}

}  // namespace

std::string RunSummary::text() const {
  return "\r\nSummary:\r\n" + line("names changed by the replacement table", by_table) +
         line("names typed by the operator", by_operator) +
         line("names left invalid", left_invalid) +
         line("attributes carried over", attributes()) + "  views stored: " +
         std::to_string(views_stored) + ", not stored: " + std::to_string(views_not_stored) +
         ", skipped: " + std::to_string(views_skipped) + "\r\n" + outcomes("layouts", layouts) + outcomes("command files", command_files) +
         line("warnings", warnings) +
         (check_only ? "Check only: no file was changed; a run without /C makes these changes.\r\n"
                     : "");
}

std::string RunSummary::escaped_text() const {
  // A check-only run needs the conditional wording here, because only its copy was converted.
  if (dictionary_converted && check_only) {
    return "The dictionary files would be converted to the release 4 form; no name would be "
           "changed.\r\n";
  }
  return dictionary_converted
             ? "The dictionary files were converted to the release 4 form; no name was changed.\r\n"
             : "No file was changed.\r\n";
}

}  // namespace lorvik::upgrade
