// The progress line of long work (load, save, verify, salvage): records
// done, the rate and, where the total is known, a percentage, drawn on a
// terminal over itself at most five times a second and removed at the end.
// Without a terminal it draws nothing and costs a branch per update.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace lorvik::platform {
class Console;
}

namespace lorvik::mvutil {

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kRedrawInterval{200};

  // terminal: where the line goes, or nullptr for none.  what: the first
  // word of the line ("load").
  ProgressLine(platform::Console* terminal, std::string what, Clock clock = {});
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The position a finished run reaches (bytes, records, addresses); 0 when
  // it is not known, and then no percentage is shown.
  void set_total(std::uint64_t total) { total_ = total; }
  // Records done so far, and the position reached.
  void update(std::uint64_t records, std::uint64_t position) {
    if (terminal_ != nullptr) redraw_if_due(records, position);
  }
  // A line shown at once, for work that reports no steps (verify).
  void show(const std::string& text);
  // Removes the line, if one is shown.
  void finish();

  // The text of the line, without the control characters around it.
  static std::string format(const std::string& what, std::uint64_t records, double seconds,
                            std::uint64_t position, std::uint64_t total);

 private:
  void redraw_if_due(std::uint64_t records, std::uint64_t position);
  void draw(const std::string& text);

  platform::Console* terminal_;
  std::string what_;
  Clock clock_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point last_drawn_;
  std::uint64_t total_ = 0;
  bool shown_ = false;
};

// The standard error (the console diagnostics go to, written at once) when
// it is a terminal, for progress lines; nullptr when it is not one.
platform::Console* standard_error_terminal();

}  // namespace lorvik::mvutil
