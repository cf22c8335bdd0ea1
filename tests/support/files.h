// Whole-file helpers for tests (host paths, bytes exactly).
#pragma once

#include <string>
#include <string_view>

namespace lorvik::testing {

std::string read_file(const std::string& host_path);  // throws when missing
bool file_exists(const std::string& host_path);
void write_file(const std::string& host_path, std::string_view bytes);

// Renders bytes for a readable failure message: printable ASCII as is, the
// rest as \r, \n, \t or \xNN.
std::string printable(std::string_view bytes);

}  // namespace lorvik::testing
