// The three standard descriptors.  A program started with one of them closed
// would otherwise get its first opened file as that descriptor, and read its
// answers from, or print its messages into, that file.
#pragma once

namespace lorvik::platform {

// The descriptors among 0, 1 and 2 that were found closed.
struct ClosedStreams {
  bool input = false;
  bool output = false;
  bool errors = false;
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed.  Called
// first in every program's main, before any file is opened.  False when one
// could not be opened (the program then ends with status 1 at once).
// `closed`, when given, tells which were closed (a program that writes data
// to its standard output may refuse to send it to /dev/null).
bool ensure_standard_streams(ClosedStreams* closed = nullptr);

}  // namespace lorvik::platform
