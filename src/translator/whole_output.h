// An output file of DEFTRANS /A: that takes its name only when it is whole.
// Its bytes go to a new temporary file beside it; once every write and the
// close succeeded, the temporary is renamed over the name (replacing what
// stood there), and on any failure it is removed, so that the name holds
// either the whole new file or what it held before.  Every file that /A:
// writes goes through here.
//
//   OutputPlace place{"out", host_directory_of_out};
//   WholeOutput out(env, place, "f_customers.lka");
//   platform::Status st = out.open();
//   if (st.is_ok()) st = out.write(bytes);
//   if (st.is_ok()) st = out.commit();      // else the temporary is gone
//
// The temporary is "~" + name + ".tmp" (or "~" + name + ".N.tmp" when that
// is taken), made exclusively: nothing that stands in the directory is
// written or followed.  The rename goes by host path, so that no search of
// a large directory is needed for each file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/interrupt_removal.h"

namespace lorvik::translator {

struct OutputPlace {
  std::string directory;       // as the user gave it (a DOS name)
  std::string host_directory;  // the host path it resolved to
};

class WholeOutput {
 public:
  // `removed_on_interrupt`: SIGINT, SIGTERM or SIGHUP removes the temporary
  // while it is open (one output of the run at a time can ask for it).
  WholeOutput(platform::Env& env, OutputPlace place, std::string name,
              bool removed_on_interrupt = false);
  // Removes the temporary when the output was not committed.
  ~WholeOutput();
  WholeOutput(const WholeOutput&) = delete;
  WholeOutput& operator=(const WholeOutput&) = delete;

  platform::Status open();
  platform::Status write(std::string_view data);
  // Closes the temporary and renames it over the name.
  platform::Status commit();

  // The output's name as the console shows it: the directory and the name.
  std::string shown_name() const;

 private:
  std::string host_path(std::string_view name) const;
  void abandon();

  platform::Env& env_;
  OutputPlace place_;
  std::string name_;
  bool removed_on_interrupt_;
  std::string temporary_;  // empty while none is there
  std::unique_ptr<platform::WritableFile> file_;
  std::optional<platform::RemoveOnInterrupt> removal_;
};

// A whole file written at once through a WholeOutput.
platform::Status write_whole_file(platform::Env& env, const OutputPlace& place,
                                  const std::string& name, std::string_view bytes);

// The directory and a name in it, as a user would type them.
std::string joined_name(std::string_view directory, std::string_view name);

}  // namespace lorvik::translator
