#include "keycomp/keycomp.h"

#include <memory>
#include <string_view>
#include <system_error>

#include "cmdfile/input_buffer.h"
#include "cmdfile/output_buffer.h"
#include "keycomp/compiler.h"
#include "keycomp/lister.h"
#include "platform/byte_io.h"
#include "platform/dos_name.h"
#include "platform/whole_output.h"

namespace lorvik::keycomp {

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
// Reads come from the input in pieces of this size.  The conversions gather
// their output in pieces of their own, larger than the writer's buffer, so
// that the writer hands each piece straight to the file.
constexpr std::size_t kReadBufferSize = 64 * 1024;
constexpr std::size_t kWriteBufferSize = 16 * 1024;
static_assert(cmdfile::OutputBuffer::kSize > kWriteBufferSize);

// Whether the input names a text command file (.LKA...) or a compiled one
// (.LKC...): the text after the first '.' of the name's last component, of
// which only the first three letters count.
enum class Direction { invalid, compile, list };

Direction direction_of(std::string_view upper_name) {
  const std::size_t dot = platform::extension_dot(upper_name);
  if (dot == std::string_view::npos) return Direction::invalid;
  const std::string_view extension = upper_name.substr(dot + 1);
  if (extension.size() < 3 || extension[0] != 'L' || extension[1] != 'K') {
    return Direction::invalid;
  }
  if (extension[2] == 'A') return Direction::compile;
  if (extension[2] == 'C') return Direction::list;
  return Direction::invalid;
}

// The output name: the given name, or else the input's, with everything after
// the first '.' of its last component replaced by the other extension.
std::string output_name_for(const std::vector<std::string>& parameters,
                            const std::string& upper_input, Direction direction) {
  const std::string_view extension = direction == Direction::compile ? "LKC" : "LKA";
  std::string name = parameters.size() == 2 ? parameters[1] : upper_input;
  const std::size_t dot = platform::extension_dot(name);
  if (dot == std::string::npos) {
    name.push_back('.');
  } else {
    name.resize(dot + 1);
  }
  name.append(extension);
  return name;
}

}  // namespace

int run_keycomp(const std::vector<std::string>& parameters, platform::Env& env,
                platform::Console& console) {
  console.write("LORVIK Command File Processor (KEYCOMP) Version 4.01a\r\n");
  console.write("Lorvik utilities for Linux\r\n");
  if (parameters.empty() || parameters.size() > 2) {
    console.write(" Argument list error: usage is KEYCOMP <input file> [<output file>]\r\n");
    return kFailure;
  }
  const std::string input_name = platform::to_upper_ascii(parameters[0]);
  const Direction direction = direction_of(input_name);
  if (direction == Direction::invalid) {
    console.write(" KEYCOMP: Extension for input file must be .LKC or .LKA\r\n");
    return kFailure;
  }
  const std::string output_name = output_name_for(parameters, input_name, direction);

  std::unique_ptr<platform::ReadableFile> input;
  if (!env.open_read(input_name, &input).is_ok()) {
    console.write(" KEYCOMP: Unable to open input file\r\n");
    return kFailure;
  }
  // Written beside its name and put in place only when whole; a listing
  // keeps the text file it replaces (a compiled file is derived data).
  platform::WholeOutput output(env, output_name);
  if (platform::names_same_file(env, input_name, output_name) || !output.create().is_ok()) {
    console.write(" KEYCOMP: Unable to create output file\r\n");
    return kFailure;
  }

  Conversion result = Conversion::done;
  {
    cmdfile::InputBuffer reader(*input, kReadBufferSize);
    platform::ByteWriter writer(output.file(), kWriteBufferSize);
    result = direction == Direction::compile ? compile_command_file(reader, writer, console)
                                             : list_command_file(reader, writer, console);
    reader.stop_reading_ahead();
    input.reset();
    const bool written = writer.finish().is_ok();
    if (!written) result = Conversion::write_failed;
  }
  if (result == Conversion::done) {
    const auto replaced = direction == Direction::list ? platform::WholeOutput::Replaced::kept
                                                       : platform::WholeOutput::Replaced::dropped;
    if (!output.commit(replaced).is_ok()) result = Conversion::write_failed;
  }
  if (result == Conversion::done && !output.kept_as().empty()) {
    console.write(" KEYCOMP: " + output.kept_note() + "\r\n");
  }
  switch (result) {
    case Conversion::done:
      return kSuccess;
    case Conversion::failed:
      return kFailure;
    case Conversion::write_failed:
      console.write(" KEYCOMP: Error writing output file\r\n");
      return kFailure;
    case Conversion::read_failed:
      console.write(" KEYCOMP: Error reading input file\r\n");
      return kFailure;
  }
  return kFailure;
}

}  // namespace lorvik::keycomp
