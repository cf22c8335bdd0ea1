// Reading a report layout file front to back, one byte or word at a time
// through a 512-byte buffer, into a Layout (layout.h).
//
//   Layout layout;
//   switch (read_layout(file, Release2Reading::deftrans, &layout)) {
//     case 0: ...                  // the whole file
//     case kInvalidLayout: ...     // not a layout version, or an unknown item code
//     default: ...                 // kReadFailed: short, unreadable or too long a text
//   }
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
inline constexpr std::int16_t kInvalidLayout = -1;

class LayoutReader {
 public:
  static constexpr std::size_t kBufferSize = 512;

  LayoutReader(platform::ReadableFile& file, Release2Reading reading);

  // The two leading bytes and the version text, which sets frame.form.  A
  // file too short to hold them is not a layout either.
  std::int16_t read_version(Frame& frame);

  // Called with each frame word as it is read; false stops the reading, and
  // read_frame answers kStopped.
  using WordRead = std::function<bool(FrameWord, std::int16_t)>;
  static constexpr std::int16_t kStopped = -2;
  // The dimensions, print switches, extra block, page heading and footer
  // values and printer attributes.
  std::int16_t read_frame(Frame& frame, const WordRead& word_read = {});

  // The whole item list up to its end code, groups and expressions included,
  // in the form read_version found.
  std::int16_t read_items(Layout& layout);

 private:
  std::int16_t byte(std::uint8_t* value);
  std::int16_t word(std::int16_t* value);
  std::int16_t uword(std::uint16_t* value);
  std::int16_t name(std::string* value);
  std::int16_t text(std::uint16_t length, std::string* value);
  std::int16_t item_header(Item& item);
  std::int16_t item_body(Item& item, Layout& layout);
  std::int16_t summary_body(Item& item, Layout& layout);
  std::int16_t expression(Layout& layout, Index* root);
  std::int16_t operand(Layout& layout, Node& node);

  platform::ReadableFile& file_;
  platform::ByteReader in_;
  Release2Reading reading_;
  Form form_ = Form::release_4_2;
  bool size_known_ = false;
  std::uint64_t size_ = 0;
};

// The whole file: version, frame and items.
std::int16_t read_layout(platform::ReadableFile& file, Release2Reading reading, Layout* layout);

}  // namespace lorvik::layoutfile
