// Writing the item tree back as layout file bytes.
#include "layoutfile/layout_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "cmdfile/memory_files.h"
#include "layoutfile/layout_bytes.h"
#include "layoutfile/layout_reader.h"
#include "platform/fault_env.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lorvik::layoutfile {
namespace {

using lorvik::testing::printable;
using testing::Bytes;

// Checks that a Layout is encoded to the exact bytes expected of it. Most tests start from bytes,
// which this helper parses with read_layout, expecting the default status, and hands back as a
// Layout; encode_layout then turns it into bytes again for comparison. The reading argument
// matters for release 2 input, whose summary texts differ by one byte between the two readings.
// The last two tests go past the encoder to write_layout and save_layout, and check how a failing
// write is reported and what it leaves behind.
Layout read(const std::string& bytes, Release2Reading reading = Release2Reading::deftrans) {
  lorvik::testing::MemoryReadable file(bytes);
  Layout layout;
  EXPECT_EQ(read_layout(file, reading, &layout), LayoutStatus());
  return layout;
}

// Byte equality needs a sample whose names are already in their shortest form, because the writer
// drops trailing blanks.
TEST(LayoutWriter, WritesARelease42FileBackAsItWasRead) {
  const std::string bytes = testing::every_item_kind();
  EXPECT_EQ(printable(encode_layout(read(bytes))), printable(bytes));
}

TEST(LayoutWriter, WritesNamesInTheirShortestForm) {
  Layout layout;
  Item field;
  field.code = code::report_field;
  field.shape = Shape::field;
  field.name_flag = 1;
  field.name = "Twenty characters ok";  // 20: no 0 byte after it
  field.field_name = "Amount   ";           // trailing blanks dropped
  field.mask_flag = 1;
  field.mask = std::string(20, ' ');  // all blanks: an empty name
  layout.items.push_back(field);
  layout.first = 0;
  // The 20-character name runs straight into the next word. "Amount" comes down to six characters
  // and so needs its ending 0 byte. The blank mask leaves just its flag 1 and a 0 byte.
  const std::string expected = Bytes()
                                   .version("lyt4.2")
                                   .frame(0, 0, 0, 0, 0, 0)
                                   .b(32).w(0).w(0).w(0).b(1).raw("Twenty characters ok")
                                   .w(0).raw("Amount").b(0).b(1).b(0)
                                   .b(255);
  EXPECT_EQ(printable(encode_layout(layout)), printable(expected));
}

TEST(LayoutWriter, WritesRelease2ForTheReadingItServes) {
  // A group holding a summary text on a field, written in the release 2
  // form: no name flags, no date part, names in 20 bytes; the summary text's
  // mask only for UPGRADE's reading.
  const std::string release42 = Bytes()
                                    .version("lyt4.2")
                                    .frame(66, 80, 0, 0, 0, 0)
                                    .b(48).w(1).w(1).w(0).b(1).name("Gone").w(0).name("Region")
                                    .b(1).b(0).b(3)
                                    .b(65).w(2).w(1).w(0).b(0).w(4).name("Amount").b(0).b(0)
                                    .b(254)
                                    .b(255);
  Layout layout = read(release42);
  // Switching the form leaves the items as release 4.2 gave them, so the encoder itself has to
  // drop the name "Gone", the name flags and the group's last byte 3.
  layout.frame.form = Form::release_2;
  const Bytes head = Bytes().version("lyt2.0").frame(66, 80, 0, 0, 0, 0);
  const std::string for_deftrans = Bytes(head)
                                       .b(48).w(1).w(1).w(0).w(0).fixed("Region").b(1).b(0)
                                       .b(65).w(2).w(1).w(0).w(4).fixed("Amount").b(0).b(0)
                                       .b(254)
                                       .b(255);
  // Differs from the bytes for deftrans by one more 0 byte, the empty mask of the summary text.
  const std::string for_upgrade = Bytes(head)
                                      .b(48).w(1).w(1).w(0).w(0).fixed("Region").b(1).b(0)
                                      .b(65).w(2).w(1).w(0).w(4).fixed("Amount").b(0).b(0).b(0)
                                      .b(254)
                                      .b(255);
  EXPECT_EQ(printable(encode_layout(layout, Release2Reading::deftrans)), printable(for_deftrans));
  EXPECT_EQ(printable(encode_layout(layout, Release2Reading::upgrade)), printable(for_upgrade));
  // Each reading takes back what was written for it.
  const Layout back = read(for_upgrade, Release2Reading::upgrade);
  EXPECT_EQ(back.items.size(), 2u);
  EXPECT_EQ(back.items[1].field_name, testing::padded("Amount"));
  EXPECT_EQ(read(for_deftrans).items.size(), 2u);
}

TEST(LayoutWriter, WritesDeepNestingWithoutRecursion) {
  // Deep enough that a writer calling itself once per group would risk running out of stack. The
  // loops below must all run kDepth times, as each group needs its own opening, its later values
  // and its closing 254.
  constexpr int kDepth = 200000;
  Bytes bytes = Bytes().version("lyt4.2").frame(1, 1, 0, 0, 0, 0);
  for (int i = 0; i < kDepth; ++i) bytes.b(48).w(1).w(1).w(0).b(0).w(0).name("G").b(0).b(0).b(0);
  bytes.b(97).w(1).w(1).w(0).b(0).w(-1).b(0).b(0);
  for (int i = 0; i < kDepth; ++i) bytes.w(-1);
  bytes.w(0).dbl(1);
  for (int i = 0; i < kDepth; ++i) bytes.w(0).dbl(2).w(12);
  bytes.b(0);
  for (int i = 0; i < kDepth; ++i) bytes.b(254);
  bytes.b(255);
  // Compared with == inside EXPECT_TRUE, so that a mismatch does not print millions of bytes.
  EXPECT_TRUE(encode_layout(read(bytes)) == bytes.str());
}

TEST(LayoutWriter, ReportsAFailedWrite) {
  // Sync and close succeed, so a failure can reach the caller only through the status of write.
  class Failing final : public platform::WritableFile {
   public:
    platform::Status write(std::string_view) override {
      return platform::Status::io_error("disk full");
    }
    platform::Status sync() override { return platform::Status::ok(); }
    platform::Status close() override { return platform::Status::ok(); }
  } file;
  EXPECT_FALSE(write_layout(read(testing::every_item_kind()), file).is_ok());
}

TEST(LayoutWriter, SavesAFileWholeOrNotAtAll) {
  lorvik::testing::TempDir dir;
  const Layout layout = read(testing::every_item_kind());
  ASSERT_TRUE(save_layout(platform::Env::host(), dir.file("SALES.LYT"), layout).is_ok());
  EXPECT_EQ(printable(lorvik::testing::read_file(dir.file("SALES.LYT"))),
            printable(testing::every_item_kind()));

  // Wraps the host's environment, so the failed save works in the same real directory and the
  // check below can look for a leftover there.
  platform::FaultEnv full_disk(platform::Env::host());
  full_disk.fail_writes_after(10);
  EXPECT_FALSE(save_layout(full_disk, dir.file("PART.LYT"), layout).is_ok());
  EXPECT_FALSE(lorvik::testing::file_exists(dir.file("PART.LYT")));
}

}  // namespace
}  // namespace lorvik::layoutfile
