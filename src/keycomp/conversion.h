// What the compiler and the lister hand back to the entry.
#pragma once

namespace lorvik::keycomp {

enum class Conversion {
  done,          // the output is complete (warnings may have been printed)
  failed,        // the input was refused; the message has been printed
  write_failed,  // the output could not be written; nothing printed yet
  read_failed,   // the input could not be read to its end; nothing printed yet
};

}  // namespace lorvik::keycomp
