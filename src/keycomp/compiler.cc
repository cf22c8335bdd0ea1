#include "keycomp/compiler.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "cmdfile/compiled_form.h"
#include "cmdfile/vocabulary.h"

namespace lorvik::keycomp {

namespace {

constexpr int kEnd = platform::ByteReader::kEnd;
constexpr int kControlZ = 0x1A;

bool is_white_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool starts_item(int c) { return c == '.' || c == '"' || c == '%' || c == '#'; }

class Compiler {
 public:
  Compiler(platform::ByteReader& in, platform::ByteWriter& out, platform::Console& console)
      : in_(in), out_(out), body_(out), console_(console) {}

  Conversion run() {
    body_.header();
    while (next_item()) {
      encode_item();
      if (unknown_command_) {
        console_.write("Error: invalid command occurred.\r\n");
        break;
      }
      if (!out_.ok()) return Conversion::write_failed;
    }
    if (!out_.ok()) return Conversion::write_failed;
    if (tab_count_ > 0) {
      console_.write("Warning: " + std::to_string(tab_count_) +
                     " tab character(s) occurred and replaced.\r\n");
    }
    if (!in_.status().is_ok()) return Conversion::read_failed;
    return unknown_command_ ? Conversion::failed : Conversion::done;
  }

 private:
  // Reads up to the next item and its content.  False at the end of input.
  bool next_item() {
    for (;;) {
      int c = in_.get();
      while (is_white_space(c)) {
        if (c == '\r') ++line_;
        c = in_.get();
      }
      if (c == kEnd || c == kControlZ) return false;
      if (starts_item(c)) return read_content(static_cast<char>(c));
      if (c != ';') return false;  // a stray character ends the input
      if (!skip_comment()) return false;
    }
  }

  // A comment runs to the end of its line; the LF after its CR goes with it.
  bool skip_comment() {
    ++line_;
    int c = in_.get();
    while (c != '\r' && c != '\n') {
      if (c == kEnd) return false;
      c = in_.get();
    }
    if (c == '\r' && in_.peek() == '\n') in_.get();
    return true;
  }

  // Reads an item's content after its start character.  False when the input
  // ends inside the item (Control-Z, or the end after a backslash): the
  // unfinished item is dropped.
  bool read_content(char start) {
    start_ = start;
    length_ = 0;
    bool too_long = false;
    for (;;) {
      int c = in_.get();
      if (c == kEnd) return in_.status().is_ok();  // a read failure drops the item
      if (c == static_cast<unsigned char>(start)) return true;
      if (c == kControlZ) return false;
      if (c == '\r' || c == '\n') {
        if (c == '\r') ++line_;
        return true;
      }
      if (c == '\\') {
        c = in_.get();
        if (c == kEnd || c == kControlZ) return false;
        if (c == '\r' || c == '\n') {
          if (c == '\r') ++line_;
          return true;
        }
      }
      if (too_long) continue;
      if (length_ == kItemLimit) {
        // The rest of the item, up to its closing delimiter or its line end,
        // is left out so that it is never read as further items.
        too_long = true;
        console_.write(" Item too long on line number " + std::to_string(line_) + ": " +
                       std::string(1, start_) + std::string(content()) + "\r\n");
        continue;
      }
      if (c == '\t') {
        ++tab_count_;
        console_.write(" Tab character on line number " + std::to_string(line_) + ": " +
                       std::string(1, start_) + std::string(content()) + "\r\n");
        c = ' ';
      }
      content_[length_++] = static_cast<char>(c);
    }
  }

  std::string_view content() const { return {content_.data(), length_}; }

  void encode_item() {
    switch (start_) {
      case '.':
        encode_command();
        break;
      case '"':
        for (char c : content()) body_.typed(c);
        break;
      case '%':
        body_.free_selection(without_zero_bytes());
        break;
      case '#':
        body_.string(without_zero_bytes());
        break;
    }
  }

  // A zero byte would end a selection text or a string early and throw every
  // later entry out of step, so such bytes are left out.
  std::string_view without_zero_bytes() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < length_; ++i) {
      if (content_[i] != '\0') content_[kept++] = content_[i];
    }
    length_ = kept;
    return content();
  }

  void encode_command() {
    std::string_view name = content();
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::array<char, kItemLimit> upper{};
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const std::string_view key(upper.data(), name.size());
    if (const auto menu_text = cmdfile::menu_text_for_keyword(key)) {
      body_.menu_selection(*menu_text);
    } else if (const cmdfile::ControlKeystroke* control = cmdfile::control_keystroke_for_name(key)) {
      body_.control(*control);
    } else if (const auto scan_code = cmdfile::scan_code_for_key_name(key)) {
      body_.extended_key(*scan_code);
    } else {
      unknown_command_ = true;
      console_.write(" Unknown command on line number " + std::to_string(line_) + ": " +
                     std::string(name) + "\r\n");
    }
  }

  platform::ByteReader& in_;
  platform::ByteWriter& out_;
  cmdfile::BodyWriter body_;
  platform::Console& console_;

  std::uint64_t line_ = 1;
  std::uint64_t tab_count_ = 0;
  bool unknown_command_ = false;

  char start_ = 0;
  std::array<char, kItemLimit> content_{};
  std::size_t length_ = 0;
};

}  // namespace

Conversion compile_command_file(platform::ByteReader& in, platform::ByteWriter& out,
                                platform::Console& console) {
  return Compiler(in, out, console).run();
}

}  // namespace lorvik::keycomp
