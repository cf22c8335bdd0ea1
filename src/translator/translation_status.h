// What a routine of a translation answers.  Its kinds never share a number
// space, though their numbers may meet (29 is a failed write of the command
// file and a record manager status of another meaning):
//
//   ok
//   reported        the routine has printed its message: nothing more is said
//   record_manager  a dictionary read's status (the record manager's, or the
//                   dictionary's own 230), shown as "Mervane Error n" where
//                   the translation says so
//   dos             a failed file service: 29 a write of the command file, 30 a
//                   read of the layout file
//   own             the translation's own finding about the definition (ViewCode)
//
//   Status st = out.write_keyword("VIEW", LineMode::space_after);
//   if (!st.ok()) return st;
//   if (st.is(ViewCode::file_not_found)) ...
#pragma once

#include <cstdint>
#include <ostream>

#include "dictionary/dictionary.h"
#include "dictionary/view_reader.h"
#include "platform/status.h"
#include "recman/status.h"

namespace lorvik::translator {

// The view translation's findings, by the numbers it is known by.
enum class ViewCode : std::int16_t {
  no_memory = 222,
  file_not_found = 239,    // a file name FILE.DDF does not hold
  field_not_found = 240,   // a field name FIELD.DDF does not hold
  bad_file_section = 250,  // the file section unreadable, or a field's type differs
  damaged = dictionary::view::ViewStatus::kDamagedCode,
  does_not_fit = dictionary::view::ViewStatus::kDoesNotFitCode,
  bad_version = dictionary::view::ViewStatus::kBadVersionCode,
  after_note = 261,  // a field behind a NOTE or LVAR field
};

class Status {
 public:
  enum class Kind : std::int16_t { ok, reported, record_manager, dos, own };

  constexpr Status() = default;
  constexpr Status(dictionary::ReadStatus read)  // NOLINT: a read's status is one
      : kind_(read.ok() ? Kind::ok : Kind::record_manager), code_(read.code()) {}
  constexpr Status(recman::Status status)  // NOLINT: so is a request's
      : Status(dictionary::ReadStatus(status)) {}
  constexpr Status(platform::DosError error)  // NOLINT: and a file service's
      : kind_(Kind::dos), code_(error.code()) {}
  constexpr Status(ViewCode code)  // NOLINT
      : kind_(Kind::own), code_(static_cast<std::int16_t>(code)) {}
  // A view read's status: its record reads stay record manager statuses,
  // its findings about the bytes become the view's own.
  constexpr Status(dictionary::view::ViewStatus view)  // NOLINT
      : Status(from_view(view)) {}
  static constexpr Status reported() {
    Status s;
    s.kind_ = Kind::reported;
    s.code_ = -1;
    return s;
  }

  constexpr Kind kind() const { return kind_; }
  constexpr bool ok() const { return kind_ == Kind::ok; }
  constexpr bool is_reported() const { return kind_ == Kind::reported; }
  constexpr bool is(ViewCode code) const {
    return kind_ == Kind::own && code_ == static_cast<std::int16_t>(code);
  }
  // The number a message shows: the record manager's status (or the
  // dictionary's 230), the DOS error, the view's code; 0 when ok, -1 when
  // reported.
  constexpr std::int16_t code() const { return code_; }

  // One number and its kind: a status is as cheap to hand back as a number.
  friend constexpr bool operator==(Status, Status) = default;

 private:
  static constexpr Status from_view(dictionary::view::ViewStatus view) {
    switch (view.kind()) {
      case dictionary::view::ViewStatus::Kind::ok:
        return {};
      case dictionary::view::ViewStatus::Kind::damaged:
        return ViewCode::damaged;
      case dictionary::view::ViewStatus::Kind::does_not_fit:
        return ViewCode::does_not_fit;
      case dictionary::view::ViewStatus::Kind::bad_version:
        return ViewCode::bad_version;
      case dictionary::view::ViewStatus::Kind::record_read:
        break;
    }
    return view.read();
  }

  Kind kind_ = Kind::ok;
  std::int16_t code_ = 0;
};

// "record manager 4", "DOS error 29", "view 239", "reported", for test output.
inline std::ostream& operator<<(std::ostream& out, Status s) {
  switch (s.kind()) {
    case Status::Kind::ok:
      return out << "ok";
    case Status::Kind::reported:
      return out << "reported";
    case Status::Kind::record_manager:
      return out << "record manager " << s.code();
    case Status::Kind::dos:
      return out << "DOS error " << s.code();
    case Status::Kind::own:
      return out << "view " << s.code();
  }
  return out;
}

}  // namespace lorvik::translator
