#include "cmdfile/compiled_form.h"

namespace lorvik::cmdfile {

void BodyWriter::menu_selection(std::string_view text) {
  out_.put(static_cast<char>(kSelectionLead));
  out_.put(static_cast<char>(kSelectionMark));
  out_.write(text);
  out_.put('\0');
}

void BodyWriter::free_selection(std::string_view text) {
  out_.put(static_cast<char>(kSelectionLead));
  out_.put(static_cast<char>(kSelectionMark));
  out_.write(text);
  for (std::size_t n = text.size(); n < kSelectionWidth; ++n) out_.put(' ');
  out_.put('\0');
}

void BodyWriter::string(std::string_view text) {
  out_.write(text);
  out_.put('\0');
}

HeaderCheck read_header(platform::ByteReader& in) {
  std::size_t length = 0;
  bool prefix_matches = true;
  for (;;) {
    const int c = in.get();
    if (c == platform::ByteReader::kEnd) return HeaderCheck::incomplete;
    if (c == '\r' || c == '\n') break;
    if (length < kCompiledHeaderPrefix.size() &&
        c != static_cast<unsigned char>(kCompiledHeaderPrefix[length])) {
      prefix_matches = false;
    }
    ++length;
  }
  if (!prefix_matches || length < kCompiledHeaderPrefix.size()) {
    return HeaderCheck::not_command_file;
  }
  if (in.get() == platform::ByteReader::kEnd) return HeaderCheck::incomplete;
  return HeaderCheck::valid;
}

void BodyReader::read_text(BodyEntry* entry) {
  entry->text.clear();
  entry->more = false;
  entry->cut_by_end = false;
  for (;;) {
    if (entry->text.size() >= text_limit_) {
      entry->more = true;
      return;
    }
    const int c = in_.get();
    if (c == platform::ByteReader::kEnd) {
      entry->cut_by_end = true;
      return;
    }
    if (c == 0) return;
    entry->text.push_back(static_cast<char>(c));
  }
}

void BodyReader::read_more_text(BodyEntry* entry) { read_text(entry); }

void BodyReader::next(BodyEntry* entry) {
  entry->text.clear();
  entry->more = false;
  entry->cut_by_end = false;
  if (strings_due_ > 0 || strings_to_end_) {
    if (strings_due_ > 0) --strings_due_;
    if (in_.peek() == platform::ByteReader::kEnd) {
      strings_due_ = 0;
      strings_to_end_ = false;
      entry->kind = BodyEntry::Kind::end;
      return;
    }
    entry->kind = BodyEntry::Kind::string;
    read_text(entry);
    return;
  }
  const int first = in_.get();
  const int second = first == platform::ByteReader::kEnd ? first : in_.get();
  if (second == platform::ByteReader::kEnd) {
    entry->kind = BodyEntry::Kind::end;
    return;
  }
  entry->first = static_cast<std::uint8_t>(first);
  entry->second = static_cast<std::uint8_t>(second);
  if (first == kSelectionLead && second == kSelectionMark) {
    entry->kind = BodyEntry::Kind::menu_selection;
    read_text(entry);
    return;
  }
  if (first == 0) {
    entry->kind = BodyEntry::Kind::extended_key;
    if (second == kFchainScanCode) strings_due_ = 1;
    if (second == kFmenuScanCode) strings_to_end_ = true;
    return;
  }
  entry->kind = BodyEntry::Kind::keystroke;
}

}  // namespace lorvik::cmdfile
