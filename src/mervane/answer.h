// What the engine's operations on a keyed file answer: a record manager
// status, or "busy" (the operation met another process's lock, changed
// nothing, and is to be tried again).  Busy is not a status and has no
// number: the engine turns it into a "not taken" reply, never into a status
// word.
//
//   Answer a = file.insert(request, pos);
//   if (a.busy()) { reply.not_taken = true; return reply; }
//   reply.status = a.status().code();
//
// A status becomes an Answer as it is (a recman::Status is already typed);
// a bare number does not, and an Answer never becomes a number or a status
// by itself, so busy cannot slip into a reply and no status can read as busy.
#pragma once

#include <cstdint>

#include "recman/status.h"

namespace lorvik::mervane {

class Answer {
 public:
  // The answer that is this status.
  constexpr Answer(recman::Status status) : code_(status.code()) {}  // NOLINT: every status is one

  // The answer that met another process's lock.
  static constexpr Answer met_lock() { return Answer(Busy{}); }

  constexpr bool busy() const { return busy_; }
  // The status answered.  Ask busy() first: a busy answer holds none, and
  // says io_error here (the request could not be done).
  constexpr recman::Status status() const { return recman::Status(code_); }

  // A busy answer equals only another busy one, whatever status it is
  // compared with.
  friend constexpr bool operator==(Answer, Answer) = default;

 private:
  struct Busy {};
  constexpr explicit Answer(Busy) : code_(recman::status::io_error.code()), busy_(true) {}

  std::int16_t code_ = 0;
  bool busy_ = false;
};

inline constexpr Answer kBusy = Answer::met_lock();

}  // namespace lorvik::mervane
