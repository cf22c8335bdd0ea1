/*
 * Turns a report layout file into keystrokes in two passes over one reader: the frame is written
 * while it is read, whereas the items are read completely and checked before the first of them is
 * written. translate_layout runs the version check, frame, items and final flush in that order,
 * each depending on the one before. Console messages tell the user how far it got, and failures
 * come back as Status::reported().
 */
#include "translator/layout_translation.h"

#include "layoutfile/layout_reader.h"
#include "translator/layout_answers.h"
#include "translator/layout_items.h"

namespace lorvik::translator {

namespace {

using layoutfile::Frame;
using layoutfile::FrameWord;
using layoutfile::LayoutReader;

constexpr LineMode kSpace = LineMode::space_after;
constexpr LineMode kEnd = LineMode::end_line;

constexpr std::string_view kInvalid = "Invalid Layout File.";
constexpr std::string_view kNotConverted = "Error Converting Layout File.";

constexpr std::uint16_t kFormFeed = 0x0001;
constexpr std::uint16_t kNoExtraAnswer = 0x0002;
constexpr std::uint16_t kSuppress = 0x0004;

// The report's switches, once the dimensions are written.
Status write_switches(ScriptWriter& out, std::uint16_t switches) {
  out.write_comment("Define global report print switches");
  out.write_keyword("SWITCHES", kEnd);
  out.write_keyword("FORMFEED", kSpace);
  // Both switches are answered whatever their value, since the menu is walked in a fixed order;
  // the closing ESC leaves it.
  out.write_yes_no((switches & kFormFeed) != 0, kEnd);
  out.write_keyword("SUPPRESS", kSpace);
  out.write_yes_no((switches & kSuppress) != 0, kSpace);
  return out.write_esc(kEnd);
}

// The report frame, each word written as it is read.
bool write_frame(LayoutReader& reader, Frame& frame, ScriptWriter& out,
                 platform::Console& console) {
  console.write("Extracting layout dimensions...");
  out.write_comment("Initialize report and set report dimensions");
  out.write_keyword("REPORT", kEnd);
  out.write_keyword("MANAGE", kSpace);
  out.write_keyword("RELEASE", kSpace);
  out.write_esc(kEnd);
  if (!out.write_keyword("DIMENSIONS", kEnd).ok()) return false;

  // The words go out as they are read; a failed write stops the reading.
  const layoutfile::LayoutStatus read = reader.read_frame(frame, [&](FrameWord word,
                                                                     std::int16_t value) {
    // Returning false stops read_frame. The answers must keep the order of the dimension menu, and
    // frame.print_switches must already be filled when the words that use it arrive.
    switch (word) {
      case FrameWord::dimension1:
      case FrameWord::dimension2:
      case FrameWord::extra2:
      case FrameWord::extra3:
        return out.write_number(value).ok();
      case FrameWord::dimension3:
        out.write_number(value);
        // Without the extra words this is the last dimension, so the switches follow at once;
        // otherwise they wait until extra4 is written.
        return (frame.has_extra() ? out.status() : write_switches(out, frame.print_switches)).ok();
      case FrameWord::extra1:
        out.write_number(value);
        // The yes/no question is answered only for a value above 1. The bit is inverted: set means
        // No, clear means Yes.
        if (value > 1) out.write_yes_no((frame.print_switches & kNoExtraAnswer) == 0, kEnd);
        return out.status().ok();
      case FrameWord::extra4:
        out.write_number(value);
        return write_switches(out, frame.print_switches).ok();
      default:
        return true;
    }
  });
  if (!read.ok()) return false;
  // Only the low byte holds attributes for the keywords; with none set, the ATTRIBUTE menu is not
  // entered at all.
  const auto attributes = static_cast<std::uint8_t>(frame.printer_attributes & 0xFF);
  if (attributes != 0) {
    out.write_comment("Define report printer attributes");
    out.write_keyword("ATTRIBUTE", kSpace);
    write_attribute_keywords(out, attributes);
  }
  return out.status().ok();
}

}  // namespace

Status translate_layout(platform::ReadableFile& file, ScriptWriter& out, platform::Console& console,
                        const ConstantText& constant_text) {
  // A layout gives tens of thousands of small tokens: they reach the file in
  // large pieces, and whatever was written before a failure is handed over.
  out.gather();
  LayoutReader reader(file, layoutfile::Release2Reading::deftrans);
  layoutfile::Layout layout;
  // A bad version ends with "Invalid Layout File." alone, without the conversion message that
  // later failures get.
  if (!reader.read_version(layout.frame).ok()) {
    console.write(kInvalid);
    out.flush();
    return Status::reported();
  }
  bool done = write_frame(reader, layout.frame, out, console);
  if (done) {
    console.write("Extracting layout items...");
    const layoutfile::LayoutStatus read = reader.read_items(layout);
    // An invalid file gets this message and the conversion message below; a read that fails for
    // another reason gets only the latter. The validity check comes before write_layout_items
    // because the item writers look up codes and references without testing them.
    if (read.is_invalid() || (read.ok() && !layout_items_valid(layout))) {
      console.write(kInvalid);
    }
    done = read.ok() && layout_items_valid(layout) &&
           write_layout_items(layout, out, constant_text).ok();
  }
  // Flushed even after a failure, so the output keeps what was written up to there. Gathered text
  // may meet its first write error here, which turns a finished translation into a failed one.
  if (!out.flush().ok()) done = false;
  if (!done) {
    console.write(kNotConverted);
    return Status::reported();
  }
  return {};
}

}  // namespace lorvik::translator
