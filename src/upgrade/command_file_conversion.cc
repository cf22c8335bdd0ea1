/*
 * Rewrites a compiled command file entry by entry: bytes come from one input buffer, pass through
 * a body reader and gather in a pending string that goes to the replacement file in pieces. The
 * eight header bytes are taken from the buffer first, and the body reader goes on from where they
 * end. Only the text of a menu selection can change on the way. The write helpers return no
 * status; a failed write shows in the replacement file's own state, which the main loop asks after
 * each entry.
 */
#include "upgrade/command_file_conversion.h"

#include <algorithm>
#include <array>

#include "cmdfile/compiled_form.h"
#include "cmdfile/input_buffer.h"
#include "upgrade/field_names.h"
#include "upgrade/file_conversion.h"

namespace lorvik::upgrade {

namespace {

constexpr std::size_t kHeaderLength = 8;
constexpr std::size_t kInputBuffer = 8 * 1024;  // below the size read ahead by a thread
constexpr std::size_t kOutputPiece = 8 * 1024;

enum class HeaderFound { release2, already_converted, not_command_file };

// The header line: six characters and CR LF.  A file too short for it, or
// whose line does not end with CR LF, counts as converted already.
HeaderFound read_header_line(cmdfile::InputBuffer& in) {
  std::array<char, kHeaderLength> line{};
  for (char& c : line) {
    const int got = in.get();
    if (got == cmdfile::InputBuffer::kEnd) return HeaderFound::already_converted;
    c = static_cast<char>(got);
  }
  const std::string_view text(line.data(), line.size());
  if (text.substr(6) != "\r\n") return HeaderFound::already_converted;
  if (text.substr(0, 3) != cmdfile::kCompiledHeaderPrefix) return HeaderFound::not_command_file;
  // Only "4.0" is told apart here. "lkc2.0" falls through to release2, and so does the prefix with
  // any other three characters after it.
  if (text.substr(3, 3) == "4.0") return HeaderFound::already_converted;
  return HeaderFound::release2;
}

class CommandCopy {
 public:
  CommandCopy(Session& session, const ReplacementTable& table, const std::string& path,
              ReplacementFile& copy)
      : session_(session),
        names_(session, table, FieldNames::Lookup::field_then_file),
        path_(path),
        copy_(copy) {}

  Outcome run(cmdfile::InputBuffer& in) {
    switch (read_header_line(in)) {
      case HeaderFound::already_converted: return Outcome::already_converted;
      case HeaderFound::not_command_file: return Outcome::not_converted;
      case HeaderFound::release2: break;
    }
    put(cmdfile::kCompiledHeader);
    cmdfile::BodyReader body(in, kSelectionTextLimit);
    cmdfile::BodyEntry entry;
    for (body.next(&entry); entry.kind != cmdfile::BodyEntry::Kind::end; body.next(&entry)) {
      switch (entry.kind) {
        case cmdfile::BodyEntry::Kind::keystroke:
        case cmdfile::BodyEntry::Kind::extended_key: {
          const char pair[2] = {static_cast<char>(entry.first), static_cast<char>(entry.second)};
          // The length is given because a zero byte in the pair would otherwise end the text
          // early.
          put({pair, 2});
          break;
        }
        case cmdfile::BodyEntry::Kind::menu_selection:
          put("\x0D\xFF");
          if (entry.more) {
            session_.console().report(
                "Selection text longer than 80 characters copied unchanged in \"" +
                shown(session_.real_path(path_)) +
                "\"\r\n");
            // Only the first piece is in the entry at this point, so the name conversion cannot be
            // used; the remaining pieces are fetched and copied one after another.
            rest_of_text(body, entry);
          } else if (entry.text.size() == kNameWidth && !entry.cut_by_end) {
            put(name_text(entry.text));
          } else {
            put(entry.text);
          }
          // The zero byte that ends the text needs an explicit length, since "\0" alone would make
          // an empty view. It is left out when the input ended inside the text, so the copy stops
          // at the same place.
          if (!entry.cut_by_end) put(std::string_view("\0", 1));
          break;
        case cmdfile::BodyEntry::Kind::string:
          rest_of_text(body, entry);
          if (!entry.cut_by_end) put(std::string_view("\0", 1));
          break;
        case cmdfile::BodyEntry::Kind::end:
          break;
      }
      // Asked after each entry so that a full disk, for example, ends the work early instead of
      // after the whole body.
      if (!copy_.ok()) return Outcome::not_converted;
    }
    // Whatever is left below the 8192 byte mark is still in memory here. The write state must be
    // asked after this flush, not before it, or a failure of the last piece would go unseen.
    flush();
    if (!in.status().is_ok() || !copy_.ok()) return Outcome::not_converted;
    return Outcome::converted;
  }

 private:
  void put(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= kOutputPiece) flush();
  }
  void flush() {
    copy_.write(pending_);
    pending_.clear();
  }

  // A text copied as it stands, the pieces after the first included.
  void rest_of_text(cmdfile::BodyReader& body, cmdfile::BodyEntry& entry) {
    put(entry.text);
    while (entry.more) {
      body.read_more_text(&entry);
      put(entry.text);
    }
  }

  // A selection text of 20 characters as a dictionary name.
  std::string name_text(std::string_view text) {
    std::array<char, kNameWidth> name;
    std::copy(text.begin(), text.end(), name.begin());
    // A "*" from position 2 on: the suffix starts one place before it.
    std::size_t suffix = kNameWidth;
    // For "ORDERS.*" the star is at 7 and the suffix starts at 6, so "ORDERS" and 14 blanks are
    // looked up. Searching from 2 keeps the suffix at 1 or later, so at least one character of the
    // name remains.
    const std::size_t star = text.find('*', 2);
    if (star != std::string_view::npos) {
      suffix = star - 1;
      std::fill(name.begin() + static_cast<std::ptrdiff_t>(suffix), name.end(), ' ');
    }
    const std::array<char, kNameWidth> before = name;
    // A true result means the name is still invalid. The half-mended form is then dropped and the
    // name from before the conversion is written, with its suffix put back below.
    if (names_.convert(name)) {
      session_.warning("WARNING: unable to make \"" +
                                shown(std::string_view(before.data(), before.size())) +
                                "\" a valid file/field name\r\n");
      name = before;
    }
    std::string result(name.begin(), name.end());
    if (suffix != kNameWidth) {
      result.erase(result.find_last_not_of(' ') + 1);
      result += ".*";
      // "ORDERS" becomes "ORDERS.*" and 12 blanks. The padding is only for results shorter than
      // 20.
      if (result.size() < kNameWidth) result.resize(kNameWidth, ' ');
    }
    return result;
  }

  Session& session_;
  FieldNames names_;
  // Held by reference, as are the session and the copy, so the object must not outlive the call
  // that made it.
  const std::string& path_;
  ReplacementFile& copy_;
  std::string pending_;
};

}  // namespace

Outcome convert_command_file(Session& session, const ReplacementTable& table,
                             const std::string& path) {
  static constexpr ConversionTexts kTexts{"Converting command file", "command",
                                          "Command file already converted",
                                          "Command file not converted",
                                          "damaged, or not a compiled command file"};
  return convert_file(session, path, kTexts,
                      [&](platform::ReadableFile& file, ReplacementFile& copy) {
                        cmdfile::InputBuffer in(file, kInputBuffer);
                        return CommandCopy(session, table, path, copy).run(in);
                      });
}

}  // namespace lorvik::upgrade
