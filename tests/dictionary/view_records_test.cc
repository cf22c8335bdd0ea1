// The stored view: byte layouts written out by hand, the record split of
// the writer, and the reader's section reads and continuation rule.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dictionary/view_reader.h"
#include "dictionary/view_writer.h"

namespace lorvik::dictionary::view {
namespace {

// Lets encoded bytes be compared with expected layouts, which are put together as strings.
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }
// Pads a name with blanks to the 20 bytes it takes in a stored entry, so "Orders" gets 14 blanks.
// The name must not be longer than 20 characters: the subtraction is unsigned and would wrap, and
// the string constructor would throw.
std::string name20(const std::string& s) { return s + std::string(20 - s.size(), ' '); }
// Gives the low 16 bits of a number, low byte first: w(0x0104) is 04 01, and w(-1) is FF FF, the
// mark that ends the sort, field, node and operand lists below.
std::string w(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
// Built with a count, so that a zero byte is kept; a string made from the literal "\0" would be
// empty.
std::string b1(int v) { return std::string(1, static_cast<char>(v)); }

std::vector<Bytes> encoded(const std::vector<ViewRecord>& records) {
  std::vector<Bytes> out;
  for (const ViewRecord& r : records) out.push_back(r.encode());
  return out;
}

// A field of the file Orders in which n varies the id and the name: n = 0 gives id 1 and name F0.
// Encoded it takes 54 bytes, 14 of numbers and flags and two names of 20, and the record split
// tests count on that size.
FieldEntry dictionary_field(int n) {
  FieldEntry f;
  f.file_id = 1;
  f.field_id = static_cast<std::uint16_t>(n + 1);
  f.size = 4;
  f.type = 1;
  f.name = make_name("F" + std::to_string(n));
  f.file = make_name("Orders");
  return f;
}

// The view most writer tests start from: a primary file without joins, then a file joined to it by
// one field, and one sort entry. The order in d.files is the order in the record, and the layout
// tests below spell out these values, so a change here must be made there too.
ViewDefinition small_view() {
  ViewDefinition d;
  d.name = make_name("Sales");
  FileEntry orders;
  orders.file_id = 2;
  orders.name = make_name("Orders");
  FileEntry customers;
  customers.file_id = 1;
  customers.name = make_name("Customers");
  customers.join_index = 3;
  customers.null_marker = 1;
  JoinField j;
  j.file = make_name("Orders");
  j.offset = 0x0104;
  j.used = 1;
  customers.joins.push_back(j);
  d.files = {orders, customers};
  SortEntry s;
  s.field_id = 5;
  s.file = make_name("Orders");
  s.field = make_name("Date");
  s.flags = 0x4003;
  s.size = 4;
  d.sort.answer = 1;
  d.sort.entries = {s};
  d.buffer = ViewBuffer{}.encode();
  return d;
}

TEST(ViewWriter, FileSectionLayout) {
  // The join count stands before the join fields, so Orders ends after its fourth single byte
  // while Customers goes on for 25 bytes. The file list ends with 0 and the sort list with -1.
  const std::string expected =
      w(2) + name20("Orders") + b1(0) + b1(0) + b1(0) + b1(0) +             // primary, no joins
      w(1) + name20("Customers") + b1(3) + b1(0) + b1(1) + b1(1) +          // joined, 1 join field
      name20("Orders") + b1(0) + w(0x0104) + b1(1) + b1(0) +                // the join field
      w(0) +                                                                // list end
      b1(1) + b1(0) +                                                       // sort bytes
      w(5) + name20("Orders") + name20("Date") + w(0x4003) + w(4) +         // sort entry
      w(-1);                                                                // list end
  EXPECT_EQ(text_of(encode_file_section(small_view())), expected);
}

// Version 1 names the joined file once per file entry and follows it with a fixed block of 16
// bytes, four join fields of 4 bytes each. Orders, which has no joins, still gets the whole block
// as zeros. With no sort entries the sort list is still closed by its end mark.
TEST(ViewWriter, VersionOneFileSectionLayout) {
  ViewDefinition d = small_view();
  d.version = 1;
  d.files[1].join_file = make_name("Orders");
  d.files[1].joins.resize(kVersion1JoinFields);
  d.sort.entries.clear();
  const std::string expected =
      w(2) + name20("Orders") + b1(0) + b1(0) + b1(0) + name20("") + std::string(16, '\0') +
      w(1) + name20("Customers") + b1(3) + b1(0) + b1(1) + name20("Orders") +
      b1(0) + w(0x0104) + b1(1) + std::string(12, '\0') + w(0) + b1(1) + b1(0) + w(-1);
  EXPECT_EQ(text_of(encode_file_section(d)), expected);
}

TEST(ViewWriter, FieldEntryLayouts) {
  FieldEntry f = dictionary_field(0);
  f.view_offset = 7;
  f.offset = 9;
  f.flags = 0x11;
  f.decimals = 2;
  EXPECT_EQ(text_of(encode_field_entry(f)), w(1) + w(1) + w(4) + b1(1) + b1(0) + w(7) + w(9) +
                                                b1(0x11) + b1(2) + name20("F0") +
                                                name20("Orders"));
  FieldEntry c;
  c.size = 6;
  c.type = 6;
  c.name = make_name("Total");
  // Without a file the second name is left out: 14 bytes and one name of 20 make 34.
  EXPECT_EQ(encode_field_entry(c).size(), 34u);
}

TEST(ViewWriter, EighteenFieldsFillOneRecordNineteenTakeTwo) {
  // The two counts lie on either side of the limit. A payload holds at most 998 bytes: 18 entries
  // of 54 bytes take 972, and the end mark brings that to 974, while 19 entries would need 1,026.
  for (const int count : {18, 19}) {
    ViewDefinition d = small_view();
    for (int i = 0; i < count; ++i) d.fields.push_back(dictionary_field(i));
    std::vector<ViewRecord> records;
    ASSERT_EQ(encode_view(d, records), ViewStatus());
    std::vector<const ViewRecord*> fields;
    for (const ViewRecord& r : records) {
      if (r.section == 1) fields.push_back(&r);
    }
    if (count == 18) {
      ASSERT_EQ(fields.size(), 1u);
      EXPECT_EQ(fields[0]->payload.size(), 18u * 54 + 2);
      EXPECT_EQ(text_of(fields[0]->payload).substr(18 * 54), w(-1));
    } else {
      ASSERT_EQ(fields.size(), 2u);
      // The first record holds whole entries and no end mark; the mark comes once, after the last
      // entry of the list.
      EXPECT_EQ(fields[0]->payload.size(), 18u * 54);
      EXPECT_EQ(fields[1]->payload.size(), 54u + 2);
    }
    // Reading back shows that the reader joins the field records and stops at the end mark, with
    // neither a lost nor an extra entry.
    MemoryViewRecords source(encoded(records));
    ViewReader in(source, "Sales");
    ViewDefinition back;
    ASSERT_EQ(read_view(in, back), ViewStatus());
    EXPECT_EQ(back.fields.size(), static_cast<std::size_t>(count));
  }
}

// A view whose expressions take several records each: every record within
// 1024 bytes, every operand whole, and the reader gets everything back.
TEST(ViewWriter, LongExpressionsRunIntoContinuationRecords) {
  ViewDefinition d = small_view();
  // Fills the view up to eight files. The first six rounds take it from two to eight; the last two
  // each drop the eighth file and put another in its place, so the last one ends with id 17.
  for (int i = 0; i < 8; ++i) {
    FileEntry f = d.files[1];
    f.file_id = static_cast<std::uint16_t>(10 + i);
    d.files.resize(std::min<std::size_t>(d.files.size(), 7));
    if (d.files.size() < 8) d.files.push_back(f);
  }
  ASSERT_EQ(d.files.size(), 8u);
  FieldEntry computed;
  computed.type = 2;
  computed.size = 8;
  computed.name = make_name("Sum");
  d.fields = {dictionary_field(0), computed};
  Expression e;
  // Sixty nodes take 480 bytes and their end mark 2. A field operand takes 50 bytes, 10 of numbers
  // and two names, so these sixty alone need 3,000 bytes and cannot stay in the record of the
  // nodes.
  for (int i = 0; i < 60; ++i) {
    Operand o;
    o.file_id = 1;
    o.field_id = static_cast<std::uint16_t>(i + 1);
    o.type = 1;
    o.file = make_name("Orders");
    o.field = make_name("F" + std::to_string(i));
    e.operands.push_back(o);
    e.nodes.push_back({256, -1, static_cast<std::int16_t>(i), 0});
  }
  Operand constant;
  constant.type = 0;
  // A constant carries its value in the record, so this operand takes 310 bytes and has to move as
  // a whole to a record with that much room left.
  constant.value = Bytes(300, 'x');
  e.operands.push_back(constant);
  d.computed = {e};
  d.restriction = e;
  ViewBuffer buffer;
  for (int i = 0; i < 2; ++i) {
    BufferEntry entry;
    entry.heading = std::string(600, static_cast<char>('a' + i));
    entry.format_flags = format_flag::edit_mask;
    entry.mask.fill('Z');
    buffer.columns.push_back(entry);
  }
  d.buffer = buffer.encode();

  std::vector<ViewRecord> records;
  ASSERT_EQ(encode_view(d, records), ViewStatus());
  std::size_t continuations = 0;
  std::size_t buffers = 0;
  for (const ViewRecord& r : records) {
    EXPECT_LE(r.encode().size(), 1024u);
    EXPECT_EQ(r.payload_length, r.payload.size());
    // The comparison adds 1 for a record of that section and 0 for another.
    continuations += r.section == 4;
    buffers += r.section == 3;
  }
  EXPECT_GE(continuations, 4u);
  EXPECT_EQ(buffers, 2u);  // 998 bytes and the rest

  MemoryViewRecords source(encoded(records));
  ViewReader in(source, "SALES");  // any letter case
  ViewDefinition back;
  ASSERT_EQ(read_view(in, back), ViewStatus());
  EXPECT_EQ(back.files.size(), 8u);
  EXPECT_EQ(back.sort.entries.size(), 1u);
  EXPECT_EQ(back.sort.answer, 1);
  ASSERT_EQ(back.computed.size(), 1u);
  ASSERT_TRUE(back.restriction.has_value());
  // Both expressions come from the same e, so the same checks hold for each. The end mark is not
  // counted among the operands: 60 fields and one constant give 61.
  for (const Expression* x : {&back.computed[0], &*back.restriction}) {
    ASSERT_EQ(x->operands.size(), 61u);
    EXPECT_EQ(x->operands[59].field, make_name("F59"));
    EXPECT_EQ(x->operands[60].value, Bytes(300, 'x'));
    EXPECT_EQ(x->nodes.size(), 60u);
  }
  EXPECT_EQ(back.buffer, d.buffer);
  // Writing what was read gives the same records.
  std::vector<ViewRecord> again;
  // Comparing the encoded bytes also covers the values not checked one by one above, such as
  // flags, join fields and the padding of names.
  ASSERT_EQ(encode_view(back, again), ViewStatus());
  EXPECT_EQ(encoded(again), encoded(records));
}

// The view buffer is cut into whole payloads, whatever its entries: a buffer
// of 1,000 bytes (an entry of 980 bytes among others) gives 998 and 2.
TEST(ViewWriter, ViewBufferInPiecesOfWholePayloads) {
  for (const std::size_t size : {std::size_t{998}, std::size_t{1000}, std::size_t{2500}}) {
    ViewDefinition d = small_view();
    ViewBuffer buffer;
    BufferEntry small;
    small.heading = "Qty";  // 14 bytes
    BufferEntry large;
    // Sizes the heading so that the whole buffer comes to the wanted size: 14 bytes go to the
    // small entry, 11 to the large one besides its heading, and 7 to the buffer itself. For 1,000
    // the heading is 968 characters. The assertion below catches a change in these fixed parts.
    large.heading = std::string(size - 5 - 2 - 14 - 11, 'h');
    buffer.titles = {small};
    buffer.columns = {large};
    d.buffer = buffer.encode();
    ASSERT_EQ(d.buffer.size(), size);
    std::vector<ViewRecord> records;
    ASSERT_EQ(encode_view(d, records), ViewStatus());
    std::vector<std::size_t> pieces;
    Bytes joined;
    for (const ViewRecord& r : records) {
      if (r.section != 3) continue;
      pieces.push_back(r.payload.size());
      joined.insert(joined.end(), r.payload.begin(), r.payload.end());
    }
    // A buffer of exactly 998 bytes gives one piece and no empty one after it; 2,500 is 998 + 998
    // + 504.
    const std::map<std::size_t, std::vector<std::size_t>> expected = {
        {998, {998}}, {1000, {998, 2}}, {2500, {998, 998, 504}}};
    EXPECT_EQ(pieces, expected.at(size)) << size;
    EXPECT_EQ(joined, d.buffer);
  }
}

TEST(ViewWriter, RefusesWhatDoesNotFit) {
  ViewDefinition d = small_view();
  // Nine files of this kind would take 486 bytes with the sort part, far less than a payload, so
  // it is not the record size that refuses them.
  d.files.resize(9, d.files[1]);
  std::vector<ViewRecord> records;
  EXPECT_EQ(encode_view(d, records), ViewStatus::does_not_fit());
  d = small_view();
  Expression e;
  // A node takes 8 bytes and the list 2 more for its end, which is above the 998 of a payload.
  // Operands may run on into continuation records, but a node list this long is refused.
  e.nodes.resize(130);  // 1042 bytes of nodes
  d.restriction = e;
  EXPECT_EQ(encode_view(d, records), ViewStatus::does_not_fit());
  d = small_view();
  d.version = 3;
  EXPECT_EQ(encode_view(d, records), ViewStatus::does_not_fit());
  // The same vector went through all three refusals, so a record left behind by any of them would
  // show here.
  EXPECT_TRUE(records.empty());
}

// One stored record with a payload written out by hand, so that the reader can be given records
// the writer would not produce.
Bytes record(const std::string& name, int version, int section, const std::string& payload) {
  return ViewRecord::make(name, static_cast<std::uint8_t>(version),
                          static_cast<std::uint8_t>(section), Bytes(payload.begin(), payload.end()))
      .encode();
}

TEST(ViewReader, NegativeNodeCodesReadAsTheirAbsoluteValue) {
  // The words are one node (code, parent and two more), the end of the nodes and the end of the
  // operands. Code -272 is stored as F0 FE and is not taken for the end mark -1; the parent keeps
  // its sign.
  MemoryViewRecords source({record("V", 2, 2, w(-272) + w(-1) + w(1) + w(2) + w(-1) + w(-1))});
  ViewReader in(source, "V");
  // The second argument is true for the first section read of a reader in these tests and false
  // for those after it.
  ASSERT_EQ(in.read_section(Section::expression, true), ViewStatus());
  std::vector<Node> nodes;
  ASSERT_EQ(in.read_nodes(nodes), ViewStatus());
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].code, 272);
  EXPECT_EQ(nodes[0].parent, -1);
}

TEST(ViewReader, AnotherSectionIsReadAgainByTheNextSectionRead) {
  MemoryViewRecords source({record("V", 2, 0, w(0)), record("V", 1, 3, "LK"),
                            record("W", 2, 3, "LK")});
  ViewReader in(source, "v");
  ASSERT_EQ(in.read_section(Section::files, true), ViewStatus());
  // The next record belongs to the buffer section, so this read reports the end but leaves the
  // record in place for the read below.
  EXPECT_EQ(in.read_section(Section::fields, false), ViewStatus(recman::status::end_of_file));
  ASSERT_EQ(in.read_section(Section::buffer, false), ViewStatus());
  // The version is that of the record read last: the file record had 2, this one has 1.
  EXPECT_EQ(in.version(), 1);
  EXPECT_EQ(text_of(Bytes(in.payload().begin(), in.payload().end())), "LK");
  // Another view's record.
  EXPECT_EQ(in.read_section(Section::buffer, false), ViewStatus(recman::status::end_of_file));
}

TEST(ViewReader, VersionOtherThanOneOrTwo) {
  MemoryViewRecords source({record("V", 0, 0, w(0))});
  ViewReader in(source, "V");
  EXPECT_EQ(in.read_section(Section::files, true), ViewStatus::bad_version());
}

TEST(ViewReader, AnOperandThatDoesNotFitIsTakenFromTheNextContinuation) {
  // The node array fills the expression record; the operand follows in a
  // continuation record, its end marker in a second one.
  const std::string operand = w(1) + w(0) + w(2) + w(0) + b1(1) + b1(0) + w(42);
  MemoryViewRecords source({record("V", 2, 2, w(256) + w(-1) + w(0) + w(0) + w(-1)),
                            record("V", 2, 4, operand), record("V", 2, 4, w(-1))});
  ViewReader in(source, "V");
  ASSERT_EQ(in.read_section(Section::expression, true), ViewStatus());
  std::vector<Node> nodes;
  ASSERT_EQ(in.read_nodes(nodes), ViewStatus());
  Operand o;
  ASSERT_EQ(in.read_operand(o), ViewStatus());
  EXPECT_EQ(o.file_id, 1);
  EXPECT_EQ(o.value, (Bytes{42, 0}));
  ASSERT_EQ(in.read_operand(o), ViewStatus());
  // The end mark is handed over as an operand with file id -1 and an ok status, so a caller has to
  // look at the id to know when to stop.
  EXPECT_EQ(o.file_id, -1);
}

TEST(ViewReader, AnOperandPastItsRecordWithoutContinuationIsDamage) {
  // The operand announces 200 bytes of value and the record ends after 3. The reader looks for a
  // continuation record, meets the buffer record instead and steps back.
  const std::string cut = w(1) + w(0) + w(200) + w(0) + b1(0) + b1(0) + "abc";
  MemoryViewRecords source({record("V", 2, 2, w(-1) + cut), record("V", 2, 3, "LK")});
  ViewReader in(source, "V");
  ASSERT_EQ(in.read_section(Section::expression, true), ViewStatus());
  std::vector<Node> nodes;
  ASSERT_EQ(in.read_nodes(nodes), ViewStatus());
  Operand o;
  EXPECT_EQ(in.read_operand(o), ViewStatus::damaged());
  // The buffer record stepped back over is still there for its section read.
  EXPECT_EQ(in.read_section(Section::buffer, false), ViewStatus());
}

// The parts hand over what they read whole before the failure they meet,
// so that a caller takes those first, in the order of the records.
TEST(ViewReader, AFieldRecordHandsOverItsWholeEntriesBeforeItsDamage) {
  const Bytes whole = encode_field_entry(dictionary_field(0));
  const Bytes cut = encode_field_entry(dictionary_field(1));
  // One whole entry of 54 bytes and the first 10 bytes of another, with no end mark.
  const std::string payload =
      text_of(whole) + text_of(Bytes(cut.begin(), cut.begin() + 10));
  MemoryViewRecords source({record("V", 2, 0, w(0)), record("V", 2, 1, payload)});
  ViewReader in(source, "V");
  ASSERT_EQ(in.read_section(Section::files, true), ViewStatus());
  std::vector<FieldEntry> fields;
  bool ended = false;
  EXPECT_EQ(read_field_record(in, fields, ended), ViewStatus::damaged());
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].name, make_name("F0"));
  // The list has not been closed by its mark, which a caller can tell apart from a finished list
  // even though the record is used up.
  EXPECT_FALSE(ended);
  EXPECT_EQ(read_field_record(in, fields, ended), ViewStatus(recman::status::end_of_file));
}

TEST(ViewReader, AnExpressionShowsEachOperandBeforeTheNextIsRead) {
  // Two field operands, the second in a continuation record.
  const std::string field =
      w(1) + w(3) + w(0) + w(0) + b1(1) + b1(0) + name20("Orders") + name20("Qty");
  const std::vector<Bytes> records = {
      record("V", 2, 0, w(0)), record("V", 2, 2, w(256) + w(-1) + w(0) + w(0) + w(-1) + field),
      record("V", 2, 4, field + w(-1))};
  {
    MemoryViewRecords source(records);
    ViewReader in(source, "V");
    ASSERT_EQ(in.read_section(Section::files, true), ViewStatus());
    std::optional<Expression> e;
    int shown = 0;
    // The check returns true to go on; here it does so for both operands, since both name the
    // field Qty.
    EXPECT_EQ(read_expression(in, e, [&](Operand& o) {
                ++shown;
                return o.field == make_name("Qty");
              }),
              ViewStatus());
    EXPECT_EQ(shown, 2);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->operands.size(), 2u);
  }
  // A check that stops at the first operand: the continuation record has not
  // been read, and nothing is handed back.
  MemoryViewRecords source(records);
  ViewReader in(source, "V");
  ASSERT_EQ(in.read_section(Section::files, true), ViewStatus());
  std::optional<Expression> e;
  // Stopping is not an error: the status is ok, and the empty optional is what tells the caller
  // that no expression was handed back.
  EXPECT_EQ(read_expression(in, e, [](Operand&) { return false; }), ViewStatus());
  EXPECT_FALSE(e.has_value());
  // This read would meet the end of the records if the continuation had already been taken.
  EXPECT_EQ(in.read_section(Section::continuation, false), ViewStatus());
}

}  // namespace
}  // namespace lorvik::dictionary::view
