// The integrity check of one keyed file: the database itself, and every key
// agreeing with the records.
#pragma once

#include <string>

namespace lorvik::mvutil {

// True when the file is sound; `report` then says what was checked, and
// otherwise what is wrong.
bool verify_keyed_file(const std::string& name, const std::string& owner, std::string* report);

}  // namespace lorvik::mvutil
