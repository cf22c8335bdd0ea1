// Reading a help text file: numbered lines, grouped into messages.
//
//   ; a comment line
//   10,"First line of message 10"
//   10,"$e1Second$e0 line, with attribute codes"
//   11,"Message 11"
//
// Each line: the message number (at most 8 digits; none is 0) directly
// followed by a comma; anything up to the opening quotation mark; the text up
// to the closing quotation mark (or the end of the line); then the line end,
// CR LF or a lone LF.  Consecutive lines with the same number form one message.  Where a number is
// expected, blanks, TABs and line ends are skipped, ';' starts a comment line,
// and Control-Z or the end of the file ends the input.  A comment line must be
// followed directly by another comment line or a numbered line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/byte_io.h"
#include "platform/console.h"

namespace lorvik::msgbank {

// The help text file, one piece at a time.
class HelpTextReader {
 public:
  explicit HelpTextReader(platform::ByteReader& in) : in_(in) {}

  struct Number {
    enum class Kind { number, end, malformed };
    Kind kind = Kind::end;
    std::int32_t value = 0;
  };
  // The next message number, or the end of the input, or a malformed number
  // (a character other than a digit before the comma, or more than 8 digits).
  Number read_number();

  struct Line {
    std::size_t stored = 0;    // bytes of the text kept in the destination
    bool cut = false;          // the text went on beyond the destination
    bool end_of_file = false;  // the file ended inside the line
  };
  // The text of the line whose number was just read, as far as it fits in
  // `destination`; the rest of it is passed over.  Zero bytes in the text
  // are left out (in a record a zero byte ends the line).
  Line read_line(std::span<std::uint8_t> destination);

 private:
  platform::ByteReader& in_;
};

// Where finished messages go.
class MessageStore {
 public:
  virtual ~MessageStore() = default;
  // A message with this number begins; its lines follow.
  virtual void begin_message(std::int32_t number) = 0;
  // The message's whole record.  False when it could not be stored (the
  // store has said why); reading then stops.
  virtual bool store_message(std::span<const std::uint8_t> record) = 0;
};

enum class TextOutcome {
  finished,                // the input ended; every message was stored
  first_number_malformed,  // nothing was stored
  format_error,            // the messages before the current one were stored
  store_failed,            // the messages before the failing one were stored
  read_failed,             // the file could not be read to its end
};

struct TextTotals {
  std::uint32_t stored = 0;
  std::uint32_t warnings = 0;
};

// Reads the whole help text, builds each message's record within the limits
// of a help record (cutting over-long lines, too many lines, too much text,
// with a warning on the console for each) and hands every message to the
// store as soon as its last line has been read.  Format errors are reported
// on the console here.
TextOutcome read_help_text(platform::ByteReader& in, platform::Console& console,
                           MessageStore& store, TextTotals& totals);

}  // namespace lorvik::msgbank
