// Reading a report layout file front to back, one byte or word at a time
// through a 512-byte buffer, into a Layout (layout.h).
//
//   Layout layout;
//   LayoutStatus st = read_layout(file, Release2Reading::deftrans, &layout);
//   st.ok()            the whole file
//   st.is_invalid()    not a layout version, or an unknown item code
//   st == kReadFailed  short, unreadable or too long a text
//
// A program that acts on the frame as it is read (DEFTRANS writes each
// dimension as it comes) uses the LayoutReader's three steps instead.
#pragma once

#include <cstdint>
#include <functional>

#include "layoutfile/layout.h"
#include "layoutfile/layout_input.h"
#include "platform/byte_io.h"
#include "platform/env.h"

namespace lorvik::layoutfile {

// The status of a file whose version text or an item code is not a layout's.
inline constexpr LayoutStatus kInvalidLayout = LayoutStatus::invalid();

class LayoutReader {
 public:
  static constexpr std::size_t kBufferSize = 512;

  LayoutReader(platform::ReadableFile& file, Release2Reading reading);

  // The two leading bytes and the version text, which sets frame.form.  A
  // file too short to hold them is not a layout either.
  LayoutStatus read_version(Frame& frame);

  // Called with each frame word as it is read; false stops the reading, and
  // read_frame answers LayoutStatus::stopped().
  using WordRead = std::function<bool(FrameWord, std::int16_t)>;
  // The dimensions, print switches, extra block, page heading and footer
  // values and printer attributes.
  LayoutStatus read_frame(Frame& frame, const WordRead& word_read = {});

  // The whole item list up to its end code, groups and expressions included,
  // in the form read_version found.
  LayoutStatus read_items(Layout& layout);

 private:
  LayoutStatus byte(std::uint8_t* value);
  LayoutStatus word(std::int16_t* value);
  LayoutStatus uword(std::uint16_t* value);
  LayoutStatus name(std::string* value);
  LayoutStatus text(std::uint16_t length, std::string* value);
  LayoutStatus item_header(Item& item);
  LayoutStatus item_body(Item& item, Layout& layout);
  LayoutStatus summary_body(Item& item, Layout& layout);
  LayoutStatus expression(Layout& layout, Index* root);
  LayoutStatus operand(Layout& layout, Node& node);

  platform::ReadableFile& file_;
  platform::ByteReader in_;
  Release2Reading reading_;
  Form form_ = Form::release_4_2;
  bool size_known_ = false;
  std::uint64_t size_ = 0;
};

// The whole file: version, frame and items.
LayoutStatus read_layout(platform::ReadableFile& file, Release2Reading reading, Layout* layout);

}  // namespace lorvik::layoutfile
