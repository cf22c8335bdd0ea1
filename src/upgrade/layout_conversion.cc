/*
 * Reads a whole layout into memory, changes it there and writes it out in one piece, unlike a
 * command file, which is copied as it is read. The header decides first whether there is anything
 * to do. The checks that can refuse a layout come before the first write, so a refused one leaves
 * the copy empty. Field names are mended through the rename map and replacement table, and the
 * dictionary's field file is asked which group fields are dates.
 */
#include "upgrade/layout_conversion.h"

#include <algorithm>
#include <array>

#include "dictionary/records.h"
#include "layoutfile/layout.h"
#include "layoutfile/layout_reader.h"
#include "layoutfile/layout_writer.h"
#include "recman/interface.h"
#include "recman/recman.h"
#include "upgrade/field_names.h"
#include "upgrade/file_conversion.h"

namespace lorvik::upgrade {

namespace {

namespace lf = layoutfile;

constexpr std::size_t kHeaderLimit = 9;
constexpr std::string_view kConvertedPrefix{"\xFF\xFFlyt4.", 7};
// The length is written out so that the closing zero byte belongs to the view: 2 bytes of 0xFF,
// "lyt2.0" and the zero make 9, which is also the header limit.
constexpr std::string_view kRelease2Header{"\xFF\xFFlyt2.0\0", 9};
constexpr std::int8_t kFieldNameKey = 2;
constexpr std::size_t kFieldTypeAt = 24;
constexpr std::uint8_t kDateType = 3;

// The header bytes up to and including the first zero byte, at most nine.
std::string read_header(platform::ReadableFile& file) {
  std::string header;
  char c = 0;
  std::size_t got = 0;
  // A file that ends or fails early gives a shorter header, which cannot equal the nine byte
  // release 2 header.
  while (header.size() < kHeaderLimit && file.read(&c, 1, &got).is_ok() && got == 1) {
    header.push_back(c);
    if (c == '\0') break;
  }
  return header;
}

// The codes of the release 2 form that UPGRADE reads as text items but that
// the release 4.2 form does not have.
bool has_release2_only_codes(const lf::Layout& layout) {
  return std::any_of(layout.items.begin(), layout.items.end(), [](const lf::Item& item) {
    return item.code == lf::code::release2_text_79 || item.code == lf::code::release2_text_95;
  });
}

class LayoutCopy {
 public:
  LayoutCopy(Session& session, const ReplacementTable& table)
      : session_(session), names_(session, table) {}

  // The layout brought to the release 4.2 form.
  void convert(lf::Layout& layout) {
    lf::Frame& frame = layout.frame;
    frame.form = lf::Form::release_4_2;
    // The heading is dropped only when the frame has its extra part and dimension2 equals the
    // value in extra[3]. That same value then becomes the footer if there is none yet: with
    // dimension2 and extra[3] both 5, a heading of 2 becomes 0 and a footer of 0 becomes 5.
    if (frame.page_heading != 0 && frame.has_extra() && frame.dimension2 == frame.extra[3]) {
      frame.page_heading = 0;
    }
    if (frame.page_footer == 0 && frame.has_extra()) frame.page_footer = frame.extra[3];
    for (lf::Item& item : layout.items) {
      item.name_flag = 0;
      switch (item.shape) {
        case lf::Shape::field:
          field_name(item.spare, item.field_name);
          break;
        case lf::Shape::group:
          field_name(item.spare, item.field_name);
          // The name must be converted before this lookup, because the field file is searched by
          // the name the item will carry from now on.
          item.date_part = is_date_field(item.field_name) ? 1 : 0;
          break;
        case lf::Shape::summary:
        case lf::Shape::summary_text:
          if (item.names_field()) {
            // The marker takes the part of the word before the name, so a marker of 0 leaves the
            // name alone.
            field_name(static_cast<std::uint16_t>(item.field_marker), item.field_name);
          }
          break;
        case lf::Shape::text:
          break;
      }
    }
    for (lf::Node& node : layout.nodes) {
      // Operands of formulas can name fields too; other kinds of node are left as they were read.
      if (node.kind == lf::Node::Kind::operand && node.field_flag != 0) {
        field_name(static_cast<std::uint16_t>(node.field_words[1]), node.field_name);
      }
    }
  }

 private:
  // A name is a dictionary field name when the word just before it is not 0.
  void field_name(std::uint16_t word_before, std::string& name) {
    if (word_before == 0) return;
    std::array<char, kNameWidth> fixed;
    fixed.fill(' ');
    // The name is cut or blank-filled to 20 characters, as the lookup needs: "TOTAL" gets 15
    // blanks. The blanks stay in the stored name.
    std::copy_n(name.begin(), std::min(name.size(), kNameWidth), fixed.begin());
    names_.convert(fixed);
    name.assign(fixed.begin(), fixed.end());
  }

  bool is_date_field(const std::string& name) {
    KeyedFile& fields = session_.file(Slot::field);
    // Without an open field file no group counts as a date, and date_part becomes 0.
    if (!fields.is_open()) return false;
    std::array<std::uint8_t, kNameWidth> key{};
    std::copy_n(name.begin(), std::min(name.size(), kNameWidth), key.begin());
    std::array<std::uint8_t, dictionary::FieldRecord::kSize> record{};
    std::uint16_t length = record.size();
    const auto st =
        session_.call(fields, recman::op::get_equal, record, length, kFieldNameKey, key);
    // The status is tested first, since after a failed lookup the record does not hold the field's
    // data.
    return st.ok() && record[kFieldTypeAt] == kDateType;
  }

  Session& session_;
  FieldNames names_;
};

Outcome copy_layout(Session& session, const ReplacementTable& table,
                    platform::ReadableFile& file, ReplacementFile& copy) {
  const std::string header = read_header(file);
  // The size is checked first so that a short header is not compared. The prefix stops after "4.",
  // so any release 4 layout counts as converted.
  if (header.size() >= kConvertedPrefix.size() &&
      std::string_view(header).substr(0, kConvertedPrefix.size()) == kConvertedPrefix) {
    return Outcome::already_converted;
  }
  // The header check has used up the first nine bytes, and the reader needs the file from its
  // start.
  if (header != kRelease2Header || !file.seek(0).is_ok()) return Outcome::not_converted;
  lf::Layout layout;
  if (!lf::read_layout(file, lf::Release2Reading::upgrade, &layout).ok()) {
    return Outcome::not_converted;
  }
  // Items the release 4.2 form has no code for would make the copy a file
  // no reader of that form takes: the layout is left as it is.
  if (has_release2_only_codes(layout)) return Outcome::not_converted;
  LayoutCopy(session, table).convert(layout);
  // The write returns nothing used here; its failure shows in copy.ok(), which decides the
  // outcome.
  copy.write(lf::encode_layout(layout));
  return copy.ok() ? Outcome::converted : Outcome::not_converted;
}

}  // namespace

Outcome convert_layout(Session& session, const ReplacementTable& table, const std::string& path) {
  static constexpr ConversionTexts kTexts{"Converting layout file", "layout",
                                          "Layout has already been converted",
                                          "Layout file not converted",
                                          "damaged, or not a release 2 layout"};
  // The frame takes the reason text above when the copy itself had no write error, which covers a
  // wrong header, an unreadable body and items without a release 4.2 code.
  return convert_file(session, path, kTexts,
                      [&](platform::ReadableFile& file, ReplacementFile& copy) {
                        return copy_layout(session, table, file, copy);
                      });
}

}  // namespace lorvik::upgrade
