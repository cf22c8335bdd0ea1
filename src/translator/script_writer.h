// The writing routines of DEFTRANS's output command file.  Every token,
// separator, escape, comment and line end of a translation goes through these
// routines, so that all translations write the text in exactly one way.
//
//   ScriptWriter out(file);
//   out.write_comment("Define fields for file definition");
//   out.write_keyword("DICTIONARY", LineMode::space_after);
//   out.write_text("Customers", LineMode::end_line);   // "Customers" .ENTER. CR LF
//
// Each routine hands its bytes to the file at once and returns 0 or the
// failure of that write; after the first failure every routine writes nothing
// and returns the failure again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/byte_io.h"
#include "platform/env.h"
#include "platform/status.h"

namespace lorvik::translator {

// What follows a keyword or choice token (and ends a text token's ENTER).
enum class LineMode { space_after, end_line };

// The status a routine returns after a failed or short write to the file.
inline constexpr std::int16_t kWriteFailed = platform::dos_error::write_failed.code();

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
  std::int16_t write_token(char delimiter, std::string_view text, LineMode mode);
  std::int16_t write_keyword(std::string_view word, LineMode mode);
  std::int16_t write_text(std::string_view text, LineMode mode);
  std::int16_t write_choice(std::string_view name, LineMode mode);
  // Text between double quotes, escaped as a text token is, without its
  // control bytes and split as a text token is, but not entered: only the
  // separator of the line mode follows.
  std::int16_t write_quoted(std::string_view text, LineMode mode);
  std::int16_t write_enter(LineMode mode);
  std::int16_t write_esc(LineMode mode);
  std::int16_t write_constant(LineMode mode);
  std::int16_t write_complete(LineMode mode);
  std::int16_t write_yes_no(bool flag, LineMode mode);
  // The number right-aligned in three columns (wider numbers in full), as a
  // text token that ends its line.
  std::int16_t write_number(std::int16_t number);
  // ";", ";" + ten blanks + text, ";" on three lines (control bytes left
  // out of the text, so that it stays on its line).
  std::int16_t write_comment(std::string_view text);
  std::int16_t write_line_end();
  std::int16_t write_raw(std::string_view text, bool line_end);

  // From now on the routines collect their bytes and hand them to the file
  // in large pieces, whenever the buffer is full, instead of at once; a
  // failed write is seen by the routine during which it happened.  For
  // translations that write many small tokens.
  void gather() { gathering_ = true; }
  // Hands over what was collected and ends gathering; 0 or the first failure.
  std::int16_t flush();

  // 0, or the first failure of any routine.
  std::int16_t status() const { return status_; }
  // Closes the file; the first failure of the whole life of the writer.
  std::int16_t close();

 private:
  // Hands what the routine collected to the file.
  std::int16_t commit();
  // A text (its control bytes already left out) as text tokens of at most
  // the compiler's 80 characters each.
  void put_text_pieces(std::string_view text);

  platform::ByteWriter out_;
  std::int16_t status_ = 0;
  bool closed_ = false;
  bool gathering_ = false;
};

}  // namespace lorvik::translator
