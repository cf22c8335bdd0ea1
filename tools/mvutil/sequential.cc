/*
 * Parses and writes records framed by a decimal length. SequentialReader::next() pulls single
 * bytes from a ByteSource, so files and the console parse alike, and write_sequential_record()
 * pushes the same framing into a ByteSink. After an error the source may stand mid-record, so
 * calling next() again is not a way to resume.
 */
#include "mvutil/sequential.h"

#include <span>

#include "platform/byte_io.h"
#include "platform/console.h"

namespace lorvik::mvutil {

namespace {
constexpr int kControlZ = 0x1A;
}

int FileSource::get() { return reader_.get(); }

std::string FileSource::failure() const {
  return reader_.status().is_ok() ? std::string{} : reader_.status().to_string();
}

int ConsoleSource::get() { return console_.read_char(); }

void FileSink::write(std::string_view bytes) { writer_.write(bytes); }

void ConsoleSink::write(std::string_view bytes) { console_.write(bytes); }

SequentialReader::Result SequentialReader::fail(const std::string& what) {
  const std::string why = source_.failure();
  // count_ holds completed records, so the first is record 1; a source failure outranks the format
  // complaint.
  message_ = "record " + std::to_string(count_ + 1) + ": " + (why.empty() ? what : why);
  return Result::error;
}

SequentialReader::Result SequentialReader::next(std::vector<std::uint8_t>& record) {
  int c = source_.get();
  if (c == -1) {
    // -1 also follows a read failure, so failure() must be asked before reporting the end.
    if (!source_.failure().empty()) return fail("");
    return Result::end;
  }
  if (c == kControlZ) return Result::end;

  std::size_t length = 0;
  std::size_t digits = 0;
  for (; c >= '0' && c <= '9'; c = source_.get(), ++digits) {
    length = length * 10 + static_cast<std::size_t>(c - '0');
    // Checked at each digit, before length can overflow; "12," gives 1, then 12, leaving c on the
    // comma.
    if (length > kMaxRecordLength) {
      return fail("the length is more than " + std::to_string(kMaxRecordLength));
    }
  }
  if (digits == 0) return fail("does not begin with its length in decimal");
  if (c != ',') return fail("the length is not followed by a comma");

  record.resize(length);
  // Counted by length alone, so CR, LF or Control-Z inside a record is plain data.
  for (std::size_t i = 0; i < length; ++i) {
    c = source_.get();
    if (c == -1) {
      return fail("ends after " + std::to_string(i) + " of its " + std::to_string(length) +
                  " bytes");
    }
    record[i] = static_cast<std::uint8_t>(c);
  }
  if (source_.get() != '\r' || source_.get() != '\n') return fail("does not end with CR LF");
  ++count_;
  return Result::record;
}

void write_sequential_record(ByteSink& sink, std::span<const std::uint8_t> record) {
  sink.write(std::to_string(record.size()));
  sink.write(",");
  sink.write(std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
  sink.write("\r\n");
}

}  // namespace lorvik::mvutil
