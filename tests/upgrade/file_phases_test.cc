// The layout and command file phases of a whole run: the names they meet
// take what the dictionary phase of the same run made of them.
#include <gtest/gtest.h>

#include <filesystem>

#include "conversion_fixture.h"
#include "dictionary/dictionary.h"
#include "layoutfile/layout_bytes.h"
#include "old_dictionary_fixture.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "upgrade/upgrade.h"

namespace lorvik::upgrade::testing {
namespace {

using dictionary::Type;
using layoutfile::testing::Bytes;
using lorvik::testing::read_file;
using lorvik::testing::TempDir;
using lorvik::testing::write_file;

// Three field names cover the three ways a name can go. "Ship Date" is valid and stays, "AMT(1)"
// becomes "AMT_1_" through the table, and "1QTY" has no character the table replaces but is still
// not accepted, so the operator types "QUANTITY" for it.
TEST(FilePhases, LayoutsAndCommandFilesTakeTheNamesOfTheDictionaryPhase) {
  TempDir dir;
  dictionary::OldFormBuilder b(dir.path(), false);
  b.dictionary()
      .file("ORDERS", "ORD.DAT")
      .field("Ship Date", Type::date, 4)
      .field("AMT(1)", Type::money, 8)
      .field("1QTY", Type::integer, 2);
  ASSERT_TRUE(b.build().ok()) << b.failure();
  const std::string layout =
      Bytes().version("lyt2.0").frame(66, 80, 0, 0, 0, 0)
          .b(48).w(1).w(1).w(0).w(1).fixed("Ship Date").b(1).b(0)
          .b(49).w(2).w(1).w(0).w(1).fixed("1QTY").b(0)
          .b(254)
          .b(32).w(3).w(1).w(0).w(1).fixed("AMT(1)").b(0)
          .b(255);
  write_file(dir.file("MONTH.LYT"), layout);
  // The second name carries ".*" after the field name, so the conversion has to replace just the
  // part before it and pad the result again.
  write_file(dir.file("MONTH.LKC"), "lkc2.0\r\n" + selection(padded("1QTY")) +
                                        selection(padded("AMT(1).*")));
  // Its heading already names release 4.0, so it must be reported as converted and left alone.
  write_file(dir.file("NEW.LKC"), "lkc4.0\r\n");
  // A host name holding a backslash would be read back as the path A\B.LKC,
  // another file: neither is converted.
  const std::string other = "lkc2.0\r\n" + selection(padded("1QTY"));
  write_file(dir.file("A\\B.LKC"), other);
  std::filesystem::create_directory(dir.file("A"));
  write_file(dir.file("A/B.LKC"), other);

  std::string upper = dir.path();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The directory is typed twice, once for layouts and once for command files. Each time the
  // prompt comes back after the files are done and needs an Esc.
  const std::string keys = "_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n"  // the table
                           "QUANTITY\r\n"                           // for 1QTY
                           "y\r\n\x1b" +                            // no views
                           dir.path() + "\r\n\x1b" + dir.path() + "\r\n\x1b";
  const RunResult r = run_with_input({"/D:" + dir.path()}, keys);
  EXPECT_EQ(r.status, 0);
  const std::string from = "\r\n All layouts";
  // Without this check a missing heading would hand npos to substr, which throws.
  ASSERT_NE(r.screen.find(from), std::string::npos) << r.screen;
  // Only the part from the layouts on is compared. The summary agrees with the files: one name by
  // the table, one typed, one layout converted, and one command file converted beside one that
  // already was. Neither B.LKC is mentioned among the command files.
  EXPECT_EQ(r.screen.substr(r.screen.find(from)),
            "\r\n All layouts that were stored with the LORVIK REPORT OPTION\r\n"
            "must be converted to contain the correct names for all the file\r\n"
            "and field names that may have changed.\r\n"
            "\r\nEnter a directory which contains layout definitions (ESC to end)\r\n=> "
            "\r\nConverting layout file \"" + upper + "\\MONTH.LYT\" . . .\r\n"
            "File converted successfully\r\n"
            "\r\nEnter a directory which contains layout definitions (ESC to end)\r\n=> "
            "\r\n All command files that were created with LORVIK must be\r\n"
            "converted to contain the correct names for all the file and\r\n"
            "field names that may have changed.\r\n"
            "\r\nEnter a directory which contains command files (ESC to end)\r\n=> "
            "\r\nConverting command file \"" + upper + "\\MONTH.LKC\" . . .\r\n"
            "File converted successfully\r\n"
            "\r\nConverting command file \"" + upper + "\\NEW.LKC\" . . .\r\n"
            "Command file already converted\r\n"
            "\r\nEnter a directory which contains command files (ESC to end)\r\n=> " +
                summary_text({.table = 1,
                              .typed = 1,
                              .layouts = {1, 0, 0},
                              .commands = {1, 1, 0},
                              .warnings = 2}) +
                "\r\nClosing Dictionary Files . . .\r\n");
  // Every item gains a 0 byte before the word that precedes its name, and the item on the DATE
  // field also gains a closing 1.
  EXPECT_EQ(read_file(dir.file("MONTH.LYT")),
            Bytes().version("lyt4.2").frame(66, 80, 0, 0, 0, 0)
                .b(48).w(1).w(1).w(0).b(0).w(1).name("Ship Date").b(1).b(0).b(1)
                .b(49).w(2).w(1).w(0).b(0).w(1).name("QUANTITY").b(0)
                .b(254)
                .b(32).w(3).w(1).w(0).b(0).w(1).name("AMT_1_").b(0)
                .b(255).str());
  // "QUANTITY" is four characters longer than "1QTY", yet the field keeps its width because the
  // padding shrinks to match.
  EXPECT_EQ(read_file(dir.file("MONTH.LKC")), "lkc4.0\r\n" + selection(padded("QUANTITY")) +
                                                  selection(padded("AMT_1_.*")));
  EXPECT_EQ(read_file(dir.file("NEW.LKC")), "lkc4.0\r\n");
  // Both are compared, since converting either one through the other's name would show up here.
  EXPECT_EQ(read_file(dir.file("A\\B.LKC")), other);
  EXPECT_EQ(read_file(dir.file("A/B.LKC")), other);
  // Nothing may remain in the run's working directory, the rename map included.
  EXPECT_TRUE(r.working_files.empty());
}

}  // namespace
}  // namespace lorvik::upgrade::testing
