/*
 * Draws a progress report that overwrites itself on one terminal line. update() goes through a
 * time check to format() and draw(), while show() draws at once. Both set shown_, by which
 * finish() and the destructor know whether there is a line to erase.
 */
#include "mvutil/progress.h"

#include <unistd.h>

#include "platform/console.h"

namespace lorvik::mvutil {

namespace {

// Back to the start of the line, and the rest of it erased.
constexpr std::string_view kReturn = "\r";
constexpr std::string_view kEraseToEnd = "\x1b[K";

}  // namespace

ProgressLine::ProgressLine(platform::Console* terminal, std::string what, Clock clock)
    : terminal_(terminal), what_(std::move(what)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
  if (terminal_ != nullptr) {
    started_ = clock_();
    // Counting from construction means update() draws nothing in the first 200 ms, so short work
    // shows no line.
    last_drawn_ = started_;
  }
}

ProgressLine::~ProgressLine() { finish(); }

std::string ProgressLine::format(const std::string& what, std::uint64_t records, double seconds,
                                 std::uint64_t position, std::uint64_t total) {
  std::string line = what + ": " + std::to_string(records) + (records == 1 ? " record" : " records");
  if (seconds > 0) {
    line += ", " + std::to_string(static_cast<std::uint64_t>(static_cast<double>(records) / seconds)) +
            " records/s";
  }
  if (total != 0) {
    // Rounded down, so 199 of 200 gives 99% and 100% appears only once the total is reached; a
    // position beyond it stays at 100.
    const std::uint64_t percent = position >= total ? 100 : position * 100 / total;
    line += ", " + std::to_string(percent) + "%";
  }
  return line;
}

void ProgressLine::redraw_if_due(std::uint64_t records, std::uint64_t position) {
  const auto now = clock_();
  if (now - last_drawn_ < kRedrawInterval) return;
  last_drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  draw(format(what_, records, seconds, position, total_));
}

void ProgressLine::show(const std::string& text) {
  if (terminal_ != nullptr) draw(what_ + ": " + text);
}

void ProgressLine::draw(const std::string& text) {
  std::string out(kReturn);
  out += text;
  // Erasing after the text removes the tail of a longer line drawn before.
  out += kEraseToEnd;
  terminal_->write(out);
  terminal_->flush();
  shown_ = true;
}

void ProgressLine::finish() {
  // This also covers a null terminal_, since draw() is reached only with a terminal.
  if (!shown_) return;
  std::string out(kReturn);
  out += kEraseToEnd;
  terminal_->write(out);
  terminal_->flush();
  shown_ = false;
}

platform::Console* standard_error_terminal() {
  if (::isatty(2) != 1) return nullptr;
  return &platform::Console::standard_error();
}

}  // namespace lorvik::mvutil
