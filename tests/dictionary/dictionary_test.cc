// Opening, closing and reading the dictionary tables, against a scripted
// record manager that records every request it is given.
#include "dictionary/dictionary.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mervane/resident.h"
#include "platform/dos_machine.h"

namespace lorvik::dictionary {
namespace {

// One request as it arrived, copied by value because the caller reuses and overwrites its buffers
// after the call.
struct Seen {
  std::int16_t operation;
  // Ids in a key are stored low byte first, so id 3 shows up as the single character 0x03: its
  // zero high byte ends the text.
  std::string key;   // up to its NUL
  std::string data;  // the data_length bytes passed
  std::uint16_t data_length;
  std::int8_t key_number;
  std::uint8_t marker;  // position block byte 0
};

// Stands in for the record manager: opens mark the position block with a
// serial number, closes succeed; `answer` decides every other request.
// (Closes come when a test's Dictionary goes, after the locals its answer
// may refer to are gone.)
class ScriptedRecordManager {
 public:
  ScriptedRecordManager() {
    // The handler keeps a pointer to this object, so the object must stay where it is for as long
    // as requests can arrive.
    mervane::install_resident(machine_, [this](const mervane::Request& r) { return execute(r); },
                              mervane::ResidentOptions{false, {}});
  }

  platform::DosMachine& machine() { return machine_; }
  std::vector<Seen> seen;
  // The path must match exactly as sent, in lower case and with the directory in front if there is
  // one.
  std::map<std::string, std::int16_t> open_status;  // by path
  std::function<mervane::Reply(const mervane::Request&)> answer;

 private:
  mervane::Reply execute(const mervane::Request& r) {
    Seen s;
    s.operation = r.operation;
    for (std::uint8_t b : r.key) {
      if (b == 0) break;
      s.key += static_cast<char>(b);
    }
    // Limits the copy to the buffer in case the stated length is larger; the stated length itself
    // is recorded unchanged below.
    const std::size_t n = std::min<std::size_t>(r.data_length, r.data.size());
    s.data.assign(r.data.begin(), r.data.begin() + static_cast<std::ptrdiff_t>(n));
    s.data_length = r.data_length;
    s.key_number = r.key_number;
    s.marker = r.position.empty() ? 0 : r.position[0];
    // Recorded before the request is decided, so refused opens are listed as well. The marker was
    // read before an open changes it.
    seen.push_back(s);
    if (r.operation == recman::op::open) {
      const auto it = open_status.find(s.key);
      // Returns without touching the position block, so a table that failed to open keeps marker
      // 0.
      if (it != open_status.end() && it->second != 0) return {it->second, 0, false};
      // Counting before storing makes the first serial 1 and leaves 0 for blocks that no open has
      // filled.
      r.position[0] = ++opens_;
      return {0, 0, false};
    }
    if (r.operation == recman::op::close) return {0, 0, false};
    if (answer) return answer(r);
    return {0, 0, false};
  }

  platform::HostDosMachine machine_;
  std::uint8_t opens_ = 0;
};

class DictionaryTest : public ::testing::Test {
 protected:
  // Declared before the caller, which is built on its machine and must be destroyed first.
  ScriptedRecordManager rm;
  recman::Caller caller{recman::kDeftransPolicy, rm.machine()};

  std::vector<std::string> opened_paths() const {
    std::vector<std::string> out;
    for (const Seen& s : rm.seen) {
      if (s.operation == recman::op::open) out.push_back(s.key);
    }
    return out;
  }
  std::vector<int> close_markers() const {
    std::vector<int> out;
    for (const Seen& s : rm.seen) {
      if (s.operation == recman::op::close) out.push_back(s.marker);
    }
    return out;
  }
};

TEST_F(DictionaryTest, FileDefinitionOpensFileFieldIndexWithTheOwnerName) {
  // A separator is put between this directory and the table name. With an empty directory or a
  // bare drive such as "C:", used in later tests, none is added.
  Dictionary dict(caller, "\\DICT", "ab");
  EXPECT_EQ(dict.open(Kind::file_definition), recman::status::ok);
  EXPECT_EQ(opened_paths(),
            (std::vector<std::string>{"\\DICT\\file.ddf", "\\DICT\\field.ddf", "\\DICT\\index.ddf"}));
  for (const Seen& s : rm.seen) {
    // The owner name travels as the data of the open request with its closing NUL, so two letters
    // make three bytes.
    EXPECT_EQ(s.data, std::string("ab\0", 3));
    EXPECT_EQ(s.key_number, 0);
  }
  EXPECT_EQ(dict.open_attributes(), recman::status::ok);
  EXPECT_EQ(rm.seen.back().key, "\\DICT\\attrib.ddf");

  // Drops the opens, so that the count below covers the closing alone.
  rm.seen.clear();
  dict.close(Kind::file_definition);
  // FILE, FIELD, INDEX, ATTRIB, each on the block its open filled.
  EXPECT_EQ(close_markers(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(rm.seen.size(), 4u);
}

TEST_F(DictionaryTest, FirstFailingOpenEndsTheOpeningAndClosingStillAsksForEveryTable) {
  rm.open_status["field.ddf"] = recman::status::file_not_found.code();
  Dictionary dict(caller, "", "");
  EXPECT_EQ(dict.open(Kind::file_definition), recman::status::file_not_found);
  EXPECT_EQ(opened_paths(), (std::vector<std::string>{"file.ddf", "field.ddf"}));
  EXPECT_EQ(rm.seen[0].data, std::string("\0", 1));  // an empty owner name
  EXPECT_TRUE(dict.table(Table::file).is_open());
  EXPECT_FALSE(dict.table(Table::field).is_open());

  rm.seen.clear();
  dict.close(Kind::file_definition);
  // Tables never opened get their zeroed blocks.
  EXPECT_EQ(close_markers(), (std::vector<int>{1, 0, 0, 0}));
}

TEST_F(DictionaryTest, ViewOpensViewDdfInTheCurrentDirectory) {
  rm.open_status["view.ddf"] = recman::status::file_not_found.code();
  Dictionary dict(caller, "C:", "Tz9.w#Pk");
  EXPECT_EQ(dict.open(Kind::view), recman::status::file_not_found);
  // The three definition tables carry the dictionary's directory, but the view table is asked for
  // by its bare name.
  EXPECT_EQ(opened_paths(), (std::vector<std::string>{"C:file.ddf", "C:field.ddf",
                                                      "C:index.ddf", "view.ddf"}));
  rm.seen.clear();
  dict.close(Kind::view);
  // Five closes go out. The first three carry the markers of their opens; the attribute table was
  // never opened and the view table failed, so both send 0.
  EXPECT_EQ(close_markers(), (std::vector<int>{1, 2, 3, 0, 0}));
}

TEST_F(DictionaryTest, NotResidentIsTheOpenStatus) {
  platform::HostDosMachine bare;  // nothing hooked
  recman::Caller none(recman::kDeftransPolicy, bare);
  Dictionary dict(none, "", "x");
  EXPECT_EQ(dict.open(Kind::view), recman::status::not_resident);
}

// A record of `length` bytes with the given first bytes.
mervane::Reply give(const mervane::Request& r, const std::string& record) {
  // Copies no more than fits. A record longer than the stated length is reported as short, with
  // the length delivered; a smaller one succeeds with its own size, and noticing that it is too
  // small is left to the reader.
  const std::size_t n = std::min(record.size(), r.data.size());
  std::copy_n(record.begin(), n, r.data.begin());
  if (record.size() > r.data_length) return {recman::status::data_buffer_short.code(), r.data_length, false};
  return {recman::status::ok.code(), static_cast<std::uint16_t>(record.size()), false};
}

TEST_F(DictionaryTest, ReadsPassTheRecordSizeAndKeepTheReturnedKeyForGetNext) {
  Dictionary dict(caller, "", "");
  ASSERT_EQ(dict.open(Kind::file_definition), recman::status::ok);
  FieldRecord stored;
  stored.id = 9;
  stored.file_id = 3;
  stored.name = make_name("City");
  const auto bytes = stored.encode();
  rm.answer = [&](const mervane::Request& r) {
    // Overwrites the key in the request, as a found record would. The test then checks that the
    // next read sends back 0x77 and not the 3 it first asked for.
    if (r.operation == recman::op::get_equal) r.key[0] = 0x77;  // the key value found
    return give(r, std::string(bytes.begin(), bytes.end()));
  };
  rm.seen.clear();
  const Read<FieldRecord> first = dict.read_field(recman::op::get_equal, 1, id_key(3));
  ASSERT_EQ(first.status, recman::status::ok);
  EXPECT_EQ(first.record.id, 9);
  EXPECT_EQ(trim_blanks(view_of(first.record.name)), "City");
  // No key is passed here: the Dictionary has to supply the one returned by the read before.
  const Read<FieldRecord> next = dict.read_field(recman::op::get_next, 1);
  EXPECT_EQ(next.status, recman::status::ok);
  ASSERT_EQ(rm.seen.size(), 2u);
  EXPECT_EQ(rm.seen[0].key, "\x03");
  EXPECT_EQ(rm.seen[0].data_length, 32);
  EXPECT_EQ(rm.seen[0].key_number, 1);
  EXPECT_EQ(rm.seen[1].operation, recman::op::get_next);
  EXPECT_EQ(rm.seen[1].key, "\x77");
  EXPECT_EQ(rm.seen[1].marker, 2);  // the field table's block
}

TEST_F(DictionaryTest, ShortRecordsAreReportedNotReadPast) {
  Dictionary dict(caller, "", "");
  ASSERT_EQ(dict.open(Kind::file_definition), recman::status::ok);
  ASSERT_EQ(dict.open_attributes(), recman::status::ok);
  std::string record;
  // Holds the record by reference, so assigning a new value changes what the next read returns.
  rm.answer = [&](const mervane::Request& r) { return give(r, record); };

  // Two id bytes, low byte first, and six letters. The length is given explicitly because the text
  // contains a zero byte, where a plain conversion would stop.
  record = std::string("\x05\x00" "Orders", 8);
  const Read<FileRecord> file = dict.read_file(recman::op::get_first, 1);
  EXPECT_EQ(file.status, status::wrong_record_length);
  EXPECT_EQ(file.record.id, 5);
  EXPECT_EQ(file.length, 8);

  record = std::string(12, '\x01');
  EXPECT_EQ(dict.read_index(recman::op::get_next, 0).status, recman::status::data_buffer_short);  // longer than 10
  record = std::string(10, '\x01');
  EXPECT_EQ(dict.read_index(recman::op::get_next, 0).status, recman::status::ok);

  // The value starts after five bytes: field id, kind and a two-byte size. Of the 8 bytes present,
  // 3 are left for the 9 claimed.
  record = std::string("\x01\x00" "H\x09\x00" "Tot", 8);  // 9 value bytes claimed, 3 there
  const Read<AttributeRecord> attr =
      dict.read_attribute(recman::op::get_equal, 0, attribute_key(1, AttributeKind::heading),
                          attribute_read_length(AttributeKind::heading));
  EXPECT_EQ(attr.status, status::wrong_record_length);
  EXPECT_EQ(rm.seen.back().data_length, 26);

  // 5 + 22 = 27 bytes, one more than the 26 offered, so this is the shortest record that no longer
  // fits.
  record = std::string("\x01\x00" "H\x16\x00", 5) + std::string(22, 'x');  // 27 bytes
  EXPECT_EQ(dict.read_attribute(recman::op::get_equal, 0, attribute_key(1, AttributeKind::mask),
                                kHeadingReadLength)
                .status,
            recman::status::data_buffer_short);
  // The literal is split before the "a" because a hex escape takes every hex digit that follows,
  // and "\x00a" would be one byte.
  record = std::string("\x01\x00" "V\x04\x00" "a\0b\0", 9);
  const Read<AttributeRecord> list = dict.read_attribute(
      recman::op::get_equal, 0, attribute_key(1, AttributeKind::value_list), kListReadLength);
  EXPECT_EQ(list.status, recman::status::ok);
  EXPECT_EQ(std::string(list.record.value.begin(), list.record.value.end()),
            std::string("a\0b\0", 4));
  EXPECT_EQ(rm.seen.back().data_length, 261);
  EXPECT_EQ(rm.seen.back().key, "\x01");  // field id 1, then 0x00 ...
}

TEST_F(DictionaryTest, ViewReadOfALongRecordHandsBackThePartThatFits) {
  Dictionary dict(caller, "", "");
  ASSERT_EQ(dict.open(Kind::view), recman::status::ok);
  const ViewRecord stored = ViewRecord::make("Sales", 2, 0, Bytes(100, 0x42));
  const Bytes bytes = stored.encode();
  rm.answer = [&](const mervane::Request& r) {
    return give(r, std::string(bytes.begin(), bytes.end()));
  };
  Bytes raw;
  // Of the 124 bytes stored, 44 arrive: 24 ahead of the payload and 20 of its 100 bytes. The
  // decoded record keeps the full payload length of 100 beside the shorter payload, so a caller
  // can tell how much is absent.
  const Read<ViewRecord> r = dict.read_view(recman::op::get_first, 0, {}, 44, &raw);
  EXPECT_EQ(r.status, recman::status::data_buffer_short);
  EXPECT_EQ(raw.size(), 44u);
  EXPECT_EQ(trim_blanks(view_of(r.record.name)), "Sales");
  EXPECT_EQ(r.record.payload_length, 100);
  EXPECT_EQ(r.record.payload.size(), 20u);
  EXPECT_EQ(rm.seen.back().data_length, 44);
  // The view table is the fourth open here, because the attribute table was not opened.
  EXPECT_EQ(rm.seen.back().marker, 4);  // the view table's block
  dict.close(Kind::view);  // while `bytes` is there for the scripted answer
}

}  // namespace
}  // namespace lorvik::dictionary
