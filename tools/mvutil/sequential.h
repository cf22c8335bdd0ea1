// Sequential files of records: each record is its length in decimal, a
// comma, the record's bytes and CR LF.  A Control-Z byte where a record would
// begin, or the end of the input, ends the file.  Reading and writing keep
// memory fixed whatever the number of records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mervane/file_spec.h"

namespace lorvik::platform {
class ByteReader;
class ByteWriter;
class Console;
}  // namespace lorvik::platform

namespace lorvik::mvutil {

inline constexpr std::size_t kMaxRecordLength = mervane::kMaxVariableRecord;

// Where the bytes come from: a file, or the standard input.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int get() = 0;  // 0..255, or -1 at the end (or after a failure)
  virtual std::string failure() const { return {}; }  // why the input ended early
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

class FileSource final : public ByteSource {
 public:
  explicit FileSource(platform::ByteReader& reader) : reader_(reader) {}
  int get() override;
  std::string failure() const override;

 private:
  platform::ByteReader& reader_;
};

class ConsoleSource final : public ByteSource {
 public:
  explicit ConsoleSource(platform::Console& console) : console_(console) {}
  int get() override;

 private:
  platform::Console& console_;
};

class FileSink final : public ByteSink {
 public:
  explicit FileSink(platform::ByteWriter& writer) : writer_(writer) {}
  void write(std::string_view bytes) override;

 private:
  platform::ByteWriter& writer_;
};

class ConsoleSink final : public ByteSink {
 public:
  explicit ConsoleSink(platform::Console& console) : console_(console) {}
  void write(std::string_view bytes) override;

 private:
  platform::Console& console_;
};

class SequentialReader {
 public:
  enum class Result { record, end, error };

  explicit SequentialReader(ByteSource& source) : source_(source) {}

  // The next record into `record` (its old contents replaced).  On error,
  // message() says what is wrong and with which record.
  Result next(std::vector<std::uint8_t>& record);
  const std::string& message() const { return message_; }

 private:
  Result fail(const std::string& what);

  ByteSource& source_;
  std::uint64_t count_ = 0;
  std::string message_;
};

void write_sequential_record(ByteSink& sink, std::span<const std::uint8_t> record);

}  // namespace lorvik::mvutil
