// The writing routines of DEFTRANS's output command file.  Every token,
// separator, escape, comment and line end of a translation goes through these
// routines, so that all translations write the text in exactly one way.
//
//   ScriptWriter out(file);
//   out.write_comment("Define fields for file definition");
//   out.write_keyword("DICTIONARY", LineMode::space_after);
//   out.write_text("Customers", LineMode::end_line);   // "Customers" .ENTER. CR LF
//
// Each routine hands its bytes to the file at once and answers ok or the
// DOS error of that write (29); after the first failure every routine writes
// nothing and answers the failure again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/byte_io.h"
#include "platform/env.h"
#include "platform/status.h"
#include "translator/translation_status.h"

namespace lorvik::translator {

// What follows a keyword or choice token (and ends a text token's ENTER).
enum class LineMode { space_after, end_line };

// The status a routine answers after a failed or short write to the file.
inline constexpr platform::DosError kWriteFailed = platform::dos_error::write_failed;

// The two lines that open and close every command file.
inline constexpr std::string_view kFasterLine =
    ".FFASTER. .FFASTER. .FFASTER. .FFASTER. .FFASTER. ";
inline constexpr std::string_view kSlowerLine =
    ".FSLOWER. .FSLOWER. .FSLOWER. .FSLOWER. .FSLOWER. ";

class ScriptWriter {
 public:
  // What gathering collects before it hands the bytes to the file.
  static constexpr std::size_t kGatherBuffer = 64 * 1024;

  explicit ScriptWriter(platform::WritableFile& file);
  ScriptWriter(const ScriptWriter&) = delete;
  ScriptWriter& operator=(const ScriptWriter&) = delete;

  // Delimiter ('.', '"' or '%'), the text escaped, the delimiter, then the
  // separators of the line mode; a text token also gets " .ENTER. ".
  // Control bytes (below 0x20, and DEL) are left out of the text, so that it
  // stays one token; a text of more than 80 characters is written as
  // consecutive text tokens of at most 80 characters, one blank apart, with
  // the ENTER after the last (the compiler types them as one text).
  Status write_token(char delimiter, std::string_view text, LineMode mode);
  Status write_keyword(std::string_view word, LineMode mode);
  Status write_text(std::string_view text, LineMode mode);
  Status write_choice(std::string_view name, LineMode mode);
  // Text between double quotes, escaped as a text token is, without its
  // control bytes and split as a text token is, but not entered: only the
  // separator of the line mode follows.
  Status write_quoted(std::string_view text, LineMode mode);
  Status write_enter(LineMode mode);
  Status write_esc(LineMode mode);
  Status write_constant(LineMode mode);
  Status write_complete(LineMode mode);
  Status write_yes_no(bool flag, LineMode mode);
  // The number right-aligned in three columns (wider numbers in full), as a
  // text token that ends its line.
  Status write_number(std::int16_t number);
  // ";", ";" + ten blanks + text, ";" on three lines (control bytes left
  // out of the text, so that it stays on its line).
  Status write_comment(std::string_view text);
  Status write_line_end();
  Status write_raw(std::string_view text, bool line_end);

  // From now on the routines collect their bytes and hand them to the file
  // in large pieces, whenever the buffer is full, instead of at once; a
  // failed write is seen by the routine during which it happened.  For
  // translations that write many small tokens.
  void gather() { gathering_ = true; }
  // Hands over what was collected and ends gathering; ok or the first failure.
  Status flush();

  // ok, or the first failure of any routine.
  Status status() const { return status_; }
  // Closes the file; the first failure of the whole life of the writer.
  Status close();

 private:
  // Hands what the routine collected to the file.
  Status commit();
  // A text (its control bytes already left out) as text tokens of at most
  // the compiler's 80 characters each.
  void put_text_pieces(std::string_view text);

  platform::ByteWriter out_;
  Status status_;
  bool closed_ = false;
  bool gathering_ = false;
};

}  // namespace lorvik::translator
