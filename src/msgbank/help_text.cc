#include "msgbank/help_text.h"

#include <array>
#include <string>
#include <string_view>

#include "msgbank/help_record.h"

namespace lorvik::msgbank {

namespace {

constexpr int kEnd = platform::ByteReader::kEnd;
constexpr int kControlZ = 0x1A;
constexpr int kMaxDigits = 8;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

void report_format_error(platform::Console& console, int line_number, std::int32_t number) {
  console.write(" Error:   Invalid Text File Format On Line " + std::to_string(line_number) +
                " of Message " + std::to_string(number) + "\r\n");
}

}  // namespace

HelpTextReader::Number HelpTextReader::read_number() {
  int c = in_.get();
  while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = in_.get();
  for (;;) {
    if (c == kEnd || c == kControlZ) return {Number::Kind::end, 0};
    if (c != ';') break;
    // A comment line: passed over with its line end; what follows it must
    // begin the next comment or number at once.
    do {
      c = in_.get();
    } while (c != '\r' && c != '\n' && c != kControlZ && c != kEnd);
    if (c == kControlZ || c == kEnd) return {Number::Kind::end, 0};
    // A lone LF is the whole line end; after a CR comes its LF.
    if (c == '\r') in_.get();
    c = in_.get();
  }
  std::int32_t value = 0;
  for (int digits = 0; is_digit(c); c = in_.get()) {
    if (++digits > kMaxDigits) return {Number::Kind::malformed, 0};
    value = value * 10 + (c - '0');
  }
  if (c != ',') return {Number::Kind::malformed, 0};
  return {Number::Kind::number, value};
}

HelpTextReader::Line HelpTextReader::read_line(std::span<std::uint8_t> destination) {
  Line line;
  int c = in_.get();
  while (c != '"' && c != kEnd) c = in_.get();
  if (c == kEnd) {
    line.end_of_file = true;
    return line;
  }
  for (;;) {
    c = in_.get();
    if (c == '"') {
      // The line end: CR LF, or a lone LF (the two characters after the
      // quote are otherwise taken unseen).
      if (in_.get() != '\n') in_.get();
      return line;
    }
    if (c == '\r') {
      in_.get();  // LF
      return line;
    }
    if (c == '\n') return line;
    if (c == kEnd) {
      line.end_of_file = true;
      return line;
    }
    // A zero byte ends a line in the record: inside a text it would split
    // the line in two, so it is left out.
    if (c == 0) continue;
    if (line.stored < destination.size()) {
      destination[line.stored++] = static_cast<std::uint8_t>(c);
    } else {
      line.cut = true;
    }
  }
}

namespace {

// One message while its lines are read.
class MessageBuilder {
 public:
  MessageBuilder(platform::Console& console, TextTotals& totals)
      : console_(console), totals_(totals) {}

  void begin(std::int32_t number) {
    number_ = number;
    write_number(record_, number);
    length_ = kNumberLength;
    line_number_ = 1;
    line_count_warned_ = false;
    size_warned_ = false;
    full_ = false;
  }

  std::int32_t number() const { return number_; }
  int line_number() const { return line_number_; }
  std::span<const std::uint8_t> record() const {
    return std::span<const std::uint8_t>(record_).first(length_);
  }

  // Reads the next line of the message into the record, within the limits.
  HelpTextReader::Line add_line(HelpTextReader& text) {
    const bool keep = line_number_ <= kMaxLines && !full_;
    // Room for the text, leaving one byte for its terminator.
    std::span<std::uint8_t> room;
    if (keep) room = std::span<std::uint8_t>(record_).subspan(length_, kMaxRecordLength - 1 - length_);
    const HelpTextReader::Line line = text.read_line(room);
    if (line_number_ > kMaxLines) {
      if (!line_count_warned_) {
        line_count_warned_ = true;
        warn(" Warning: Message " + std::to_string(number_) + " truncated to " +
             std::to_string(kMaxLines) + " lines of text.\r\n");
      }
    } else if (full_) {
      warn_size();
    } else {
      std::size_t kept = line.stored;
      const std::string_view stored(reinterpret_cast<const char*>(record_.data() + length_), kept);
      if (visible_length(stored) > kMaxVisible) {
        kept = visible_prefix_length(stored, kMaxVisible);
        warn(" Warning: Line " + std::to_string(line_number_) + " of Message " +
             std::to_string(number_) + " truncated to " + std::to_string(kept) +
             " characters.\r\n");
      }
      record_[length_ + kept] = 0;
      length_ += kept + 1;
      // A line cut for want of room ends the record, even if the cut to the
      // visible limit then left room again.
      if (line.cut) {
        full_ = true;
        warn_size();
      }
      if (length_ == kMaxRecordLength) full_ = true;
    }
    ++line_number_;
    return line;
  }

 private:
  void warn(const std::string& text) {
    console_.write(text);
    ++totals_.warnings;
  }
  void warn_size() {
    if (size_warned_) return;
    size_warned_ = true;
    warn(" Warning: Message " + std::to_string(number_) + " exceeds maximum length of " +
         std::to_string(kMaxLineBytes) + " characters.\r\n");
  }

  platform::Console& console_;
  TextTotals& totals_;
  std::array<std::uint8_t, kMaxRecordLength> record_{};
  std::size_t length_ = kNumberLength;
  std::int32_t number_ = 0;
  int line_number_ = 1;
  bool line_count_warned_ = false;
  bool size_warned_ = false;
  bool full_ = false;  // no later line of the message fits
};

}  // namespace

TextOutcome read_help_text(platform::ByteReader& in, platform::Console& console,
                           MessageStore& store, TextTotals& totals) {
  using Kind = HelpTextReader::Number::Kind;
  HelpTextReader text(in);
  // The input ended (or failed): the message being read is stored only if
  // the file really was read to its end.
  auto read_failed = [&in] { return !in.status().is_ok(); };

  HelpTextReader::Number next = text.read_number();
  if (read_failed()) return TextOutcome::read_failed;
  if (next.kind == Kind::malformed) {
    report_format_error(console, 1, 0);
    return TextOutcome::first_number_malformed;
  }
  if (next.kind == Kind::end) return TextOutcome::finished;

  MessageBuilder message(console, totals);
  auto store_current = [&] {
    if (!store.store_message(message.record())) return false;
    ++totals.stored;
    return true;
  };
  for (;;) {
    message.begin(next.value);
    store.begin_message(next.value);
    do {
      const HelpTextReader::Line line = message.add_line(text);
      if (line.end_of_file) {
        if (read_failed()) return TextOutcome::read_failed;
        return store_current() ? TextOutcome::finished : TextOutcome::store_failed;
      }
      next = text.read_number();
      if (read_failed()) return TextOutcome::read_failed;
      if (next.kind == Kind::malformed) {
        report_format_error(console, message.line_number(), message.number());
        return TextOutcome::format_error;
      }
      if (next.kind == Kind::end) {
        return store_current() ? TextOutcome::finished : TextOutcome::store_failed;
      }
    } while (next.value == message.number());
    if (!store_current()) return TextOutcome::store_failed;
  }
}

}  // namespace lorvik::msgbank
