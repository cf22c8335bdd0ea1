#include "msgbank/exporter.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "msgbank/command_line.h"
#include "msgbank/help_file.h"
#include "msgbank/help_record.h"
#include "platform/whole_output.h"
#include "recman/companion_files.h"

namespace lorvik::msgbank {

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

void write_line(std::string_view number, std::span<const std::uint8_t> text,
                platform::ByteWriter& out) {
  out.write(number);
  out.write(",\"");
  out.write(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  out.write("\"\r\n");
}

}  // namespace

void write_help_record(std::span<const std::uint8_t> record, platform::ByteWriter& out) {
  const std::string number = std::to_string(read_number(record));
  if (record.size() <= kNumberLength) {
    write_line(number, {}, out);
    return;
  }
  std::span<const std::uint8_t> rest = record.subspan(kNumberLength);
  // Each pass takes the bytes up to the next zero and steps over that zero: "A", 0, 0, "B" gives
  // the lines "A", an empty one and "B". The last has no zero, so length + 1 would be 2 with 1
  // byte left; the minimum keeps subspan in range.
  while (!rest.empty()) {
    const auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    const auto length = static_cast<std::size_t>(end - rest.begin());
    write_line(number, rest.first(length), out);
    rest = rest.subspan(std::min(length + 1, rest.size()));
  }
}

int export_help_records(const std::vector<std::string>& parameters,
                        const std::string& input_name, platform::Env& env,
                        platform::Console& console, recman::Caller& record_manager) {
  const Naming naming = name_output(parameters, input_name, Direction::export_);
  if (!naming.error.empty()) {
    console.write(naming.error);
    return kFailure;
  }
  const std::string& output_name = naming.output_name;

  HelpFile help(record_manager, input_name);
  recman::Status status = help.open(recman::open_mode::normal);
  if (status != recman::status::ok) {
    report_record_manager_error(console, "Opening ", input_name, status);
    return kFailure;
  }
  // The text is written beside its name and put in place only when the
  // whole export succeeded; a text file it replaces is kept (its comments,
  // say, which no export gives back).
  platform::WholeOutput text_file(env, output_name);
  // Nothing is written over the help record file, under any name of it, nor
  // over what the record manager keeps beside it.
  if (recman::reaches_keyed_file(env, input_name, output_name) || !text_file.create().is_ok()) {
    console.write(" Error:   Couldn't create " + output_name + "\r\n");
    help.close();
    return kFailure;
  }
  console.write("\r\n Converting " + input_name + " to " + output_name + "...\r\n");

  bool failed = false;
  std::uint32_t written = 0;
  {
    platform::ByteWriter out(text_file.file());
    std::array<std::uint8_t, kMaxRecordLength> record{};
    std::uint16_t length = 0;
    // The end of the range, beyond the reach of a 32-bit sum.
    std::int64_t range_end = 0;
    if (naming.range) {
      range_end = std::int64_t{naming.range->start} + naming.range->count;
      status = help.get_equal(naming.range->start, record, length);
      if (status != recman::status::ok) {
        console.write(" Error:   Couldn't retrieve starting record.\r\n");
      }
    } else {
      status = help.get_first(record, length);
      if (status != recman::status::ok) {
        report_record_manager_error(console, "Reading ", input_name, status);
      }
    }
    if (status != recman::status::ok) {
      out.finish();
      help.close();
      return kFailure;
    }
    while (status == recman::status::ok) {
      const std::span<const std::uint8_t> read =
          std::span<const std::uint8_t>(record).first(std::min<std::size_t>(length, record.size()));
      if (naming.range && read_number(read) >= range_end) break;
      ++written;
      write_help_record(read, out);
      status = help.get_next(record, length);
    }
    // The end of the file ends the export; anything else is a record that
    // could not be read, and the text would be short of it.
    if (status != recman::status::ok && status != recman::status::end_of_file) {
      report_record_manager_error(console, "Reading ", input_name, status);
      failed = true;
    } else if (!naming.range) {
      // A whole-file export that ends with fewer records than the file holds
      // has met a damaged key: the text would silently lack the rest.
      std::uint32_t held = 0;
      std::uint32_t key_entries = 0;
      const recman::Status counted = help.count_records(held, key_entries);
      if (counted != recman::status::ok) {
        report_record_manager_error(console, "Reading ", input_name, counted);
        failed = true;
      } else if (key_entries != held) {
        console.write(" Error Reading " + input_name + ".  Its key holds " +
                      std::to_string(key_entries) + " entries for " + std::to_string(held) +
                      " record(s).\r\n");
        failed = true;
      } else if (written != held) {
        console.write(" Error Reading " + input_name + ".  " + std::to_string(written) +
                      " of its " + std::to_string(held) + " record(s) could be read.\r\n");
        failed = true;
      }
    }
    if (!out.finish().is_ok()) {
      console.write(" Error:   Couldn't write " + output_name + "\r\n");
      failed = true;
    }
  }
  status = help.close();
  if (status != recman::status::ok) {
    report_record_manager_error(console, "Closing ", input_name, status);
    failed = true;
  }
  if (!failed && !text_file.commit(platform::WholeOutput::Replaced::kept).is_ok()) {
    console.write(" Error:   Couldn't write " + output_name + "\r\n");
    failed = true;
  }
  console.write("\r\n" + std::to_string(written) + " record(s) were read from " + input_name +
                ".\r\n");
  if (!failed && !text_file.kept_as().empty()) console.write(" " + text_file.kept_note() + "\r\n");
  return failed ? kFailure : kSuccess;
}

}  // namespace lorvik::msgbank
