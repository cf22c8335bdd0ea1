// How the conversion of one layout or command file ended, and the file
// replacement both use.
#pragma once

namespace lorvik::upgrade {

enum class Outcome { converted, already_converted, not_converted };

}  // namespace lorvik::upgrade
