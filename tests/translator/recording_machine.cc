/*
 * Notes down record manager requests on their way to another DOS machine, then turns the notes
 * into lines of text for comparison. interrupt() decodes the request block in emulated memory,
 * appends a copy to calls_ and hands the interrupt on; summary() later formats calls_. Requests
 * carry no table name, so an open stores one in tables_ under the address of its position block,
 * and later requests with that block look it up there.
 */
#include "recording_machine.h"

#include <algorithm>

#include "mervane/request_block.h"
#include "platform/dos_name.h"
#include "recman/recman.h"

namespace lorvik::translator::testing {

namespace {

std::string text_to_nul(const std::vector<std::uint8_t>& bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), 0);
  return std::string(bytes.begin(), end);
}

std::string table_of_path(const std::string& path) {
  // "dict\field.ddf" is cut to "field.ddf", then to "field", and gives "FIELD". A path with no
  // separator is taken from its start.
  std::string base = path.substr(
      path.find_last_of("\\/:") == std::string::npos ? 0 : path.find_last_of("\\/:") + 1);
  return platform::to_upper_ascii(base.substr(0, base.find('.')));
}

std::uint16_t word(const std::vector<std::uint8_t>& bytes) {
  // Low byte first: the bytes 5, 1 give 261. A buffer too short for a word counts as 0.
  return bytes.size() < 2 ? 0 : static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The key as the tests name it: a name for FILE and VIEW, an id for FIELD
// and INDEX, id and kind for ATTRIB.
std::string key_text(const RecordedCall& call) {
  if (call.table == "FILE" || call.table == "VIEW") {
    std::string name(call.key.begin(),
                     call.key.begin() + std::min<std::size_t>(20, call.key.size()));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
  }
  std::string text = "id=" + std::to_string(word(call.key));
  // A key of 3, 0, 'H' becomes "id=3H".
  if (call.table == "ATTRIB" && call.key.size() > 2) text += static_cast<char>(call.key[2]);
  return text;
}

const char* operation_name(std::int16_t operation) {
  namespace op = recman::op;
  switch (operation) {
    case op::open:
      return "open";
    case op::close:
      return "close";
    case op::get_equal:
      return "get_equal";
    case op::get_next:
      return "get_next";
    case op::get_previous:
      return "get_previous";
    case op::get_greater:
      return "get_greater";
    case op::get_first:
      return "get_first";
    default:
      return "op?";
  }
}

}  // namespace

bool RecordingMachine::interrupt(std::uint8_t number, platform::Registers& regs) {
  // Interrupt 0x2F has other uses too, so it counts as a request only with these two values in AX.
  const bool request =
      number == 0x7B || (number == 0x2F && (regs.ax == 0xAB01 || regs.ax == 0xAB02));
  if (request) {
    const auto view = mervane::read_request_block(memory(), platform::FarAddress{regs.dx, regs.ds});
    if (view) {
      const mervane::Request& r = view->request;
      RecordedCall call;
      call.operation = r.operation;
      call.key_number = r.key_number;
      call.data_length = r.data_length;
      call.key.assign(r.key.begin(), r.key.end());
      call.data.assign(r.data.begin(), r.data.end());
      const std::uint8_t* position = r.position.data();
      // For an open, the key buffer holds the path. Opening another file with the same block
      // replaces the entry.
      if (r.operation == recman::op::open) tables_[position] = table_of_path(text_to_nul(call.key));
      const auto it = tables_.find(position);
      call.table = it == tables_.end() ? "?" : it->second;
      calls_.push_back(std::move(call));
    }
  }
  // Handing on comes last, because handling the request may change the buffers, and the record
  // must show them as passed.
  return inner_.interrupt(number, regs);
}

std::vector<std::string> RecordingMachine::summary() const {
  namespace op = recman::op;
  std::vector<std::string> lines;
  for (const RecordedCall& call : calls_) {
    std::string line = std::string(operation_name(call.operation)) + " " + call.table;
    if (call.operation == op::open) {
      line += " " + text_to_nul(call.key) + " owner=" + text_to_nul(call.data);
    } else if (call.operation != op::close) {
      line += " k" + std::to_string(call.key_number);
      if (call.table == "FILE" || call.table == "VIEW" || call.table == "ATTRIB") {
        line += " len=" + std::to_string(call.data_length);
      }
      // Only these two operations show the key, since they search by it.
      if (call.operation == op::get_equal || call.operation == op::get_greater) {
        line += " " + key_text(call);
      }
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace lorvik::translator::testing
