// mvutil on real keyed files, through the resident record manager.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "mervane/engine.h"
#include "mervane/keyed_file_hooks.h"
#include "mervane/resident.h"
#include "mvutil_runner.h"
#include "platform/dos_machine.h"
#include "recman/interface.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "support/files.h"
#include "support/keyed_store.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace lorvik::mvutil {
namespace {

using namespace std::string_literals;

// Splits at any run of white space and knows no quoting, which is enough for stat's option lines:
// "--segment 1:10:0x20" gives two words. A value containing a blank would come apart.
std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A fixed-length file of 10-byte records: key 0 a unique 4-byte binary
// number, key 1 three bytes with duplicates.
const std::vector<std::string> kTwoKeys = {"--record-length", "10",     "--page-size", "512",
                                           "--segment",       "1:4:0x4", "--segment",   "5:3:1"};

// The binary keys are 256, 2, 65536 and 255; R1 and R3 share their key 1.
const std::string kR1 = "\x00\x01\x00\x00" "bbb" "xyz"s;
// The last three bytes are CR, LF and 0x1A, characters that could end a line or a text file. They
// come through a load and a save only if the record is taken by its length. The s suffix keeps the
// zero bytes; a plain C string would stop after the first byte.
const std::string kR2 = "\x02\x00\x00\x00" "aaa" "\r\n\x1A"s;
// The low byte comes first, so 00 00 01 00 is 65536. Compared as plain bytes the order would be
// R3, R1, R2, R4; compared as numbers it is R2, R4, R1, R3, so a save by key 0 shows which
// comparison was used.
const std::string kR3 = "\x00\x00\x01\x00" "bbb" "123"s;
// 255 is one less than R1's 256 although its first byte is the largest of the four.
const std::string kR4 = "\xFF\x00\x00\x00" "ccc" "end"s;

// gtest makes a new fixture object for each test, so each has its own directory and the tests can
// reuse names such as DATA.DAT. The resident record manager behind mvutil() is shared by them.
class MvutilTest : public ::testing::Test {
 protected:
  // A failed ASSERT_EQ returns from this helper alone; the calling test goes on and reports its
  // own failures after it. gtest allows ASSERT macros only in functions that return void, so the
  // helper cannot hand back the outcome.
  void create_two_key_file(const std::string& name) {
    std::vector<std::string> args = {"create", name};
    args.insert(args.end(), kTwoKeys.begin(), kTwoKeys.end());
    ASSERT_EQ(mvutil(args).status, 0);
  }

  testing::TempDir dir;
};

// The output of stat has two parts: lines that begin with "--", written in the syntax create
// reads, and lines of facts about the contents. The test feeds the first part back to create and
// expects the new file to give the same stat text.
TEST_F(MvutilTest, StatPrintsWhatCreateWasGivenAndCreateTakesItBack) {
  const std::string help = dir.file("HELP.HLP");
  const Outcome created = mvutil({"create", help, "--variable", "--record-length", "12", "--page-size",
                              "1024", "--segment", "1:10:0x20", "--collate", "upper"});
  EXPECT_EQ(created.status, 0);
  EXPECT_EQ(created.output, "");
  // The options come in stat's own order, not the order given: --variable was the first option
  // above and is third here.
  const std::string want =
      "--record-length 12\n"
      "--page-size 1024\n"
      "--variable\n"
      "--segment 1:10:0x20\n"
      "--collate upper\n"
      "records: 0\n"
      "key 0: 0 distinct values\n"
      "owner name: none\n";
  const Outcome stat = mvutil({"stat", help});
  EXPECT_EQ(stat.status, 0);
  EXPECT_EQ(stat.output, want);

  // The option lines make the same file again.
  const std::string copy = dir.file("COPY.HLP");
  std::vector<std::string> args = {"create", copy};
  std::istringstream lines(stat.output);
  for (std::string line; std::getline(lines, line);) {
    // Leaves out "records:", "key 0:" and "owner name:", which create would not take as options.
    if (line.starts_with("--")) {
      for (const std::string& w : words(line)) args.push_back(w);
    }
  }
  EXPECT_EQ(mvutil(args).status, 0);
  // Comparing with the full text again proves that no property was lost on the way, the collation
  // and the variable length among them.
  EXPECT_EQ(mvutil({"stat", copy}).output, want);
}

TEST_F(MvutilTest, CreateReplacesOnlyWhenAsked) {
  const std::string name = dir.file("DATA.DAT");
  create_two_key_file(name);
  // One record marks the old file, so that a kept file (records: 1) can be told from a new, empty
  // one (records: 0).
  ASSERT_EQ(mvutil({"load", name, "-"}, platform::Env::host(), seq({kR1})).status, 0);
  std::vector<std::string> again = {"create", name};
  again.insert(again.end(), kTwoKeys.begin(), kTwoKeys.end());
  const Outcome refused = mvutil(again);
  EXPECT_EQ(refused.status, 1);
  // The advice after the semicolon is added for create; a rename onto a taken name reports the
  // same status 59 without it.
  EXPECT_EQ(refused.errors, "mvutil: cannot create " + name +
                                ": status 59 (create with key number -1: a file of that name "
                                "exists already); give --replace to replace it\n");
  // The refused create must leave the old file and its record alone.
  EXPECT_EQ(mvutil({"stat", name}).output.find("records: 1\n") != std::string::npos, true);

  again.push_back("--replace");
  EXPECT_EQ(mvutil(again).status, 0);
  // A replaced file starts empty; the old record does not carry over.
  EXPECT_NE(mvutil({"stat", name}).output.find("records: 0\n"), std::string::npos);
}

// The input order R3, R2, R1, R4 differs from the order of either key, so a save that merely
// repeated the input would fail. By key 1 the order is aaa (R2), bbb (R3, then R1, as loaded), ccc
// (R4).
TEST_F(MvutilTest, LoadThenSaveInTheOrderOfEachKey) {
  const std::string name = dir.file("DATA.DAT");
  create_two_key_file(name);
  // The 0x1A after the last record ends the input and is not counted as a fifth record, while the
  // 0x1A inside R2 stays data.
  testing::write_file(dir.file("IN.SEQ"), seq({kR3, kR2, kR1, kR4}) + "\x1A");
  const Outcome loaded = mvutil({"load", name, dir.file("IN.SEQ")});
  EXPECT_EQ(loaded.status, 0);
  EXPECT_EQ(loaded.output, "4 records loaded\n");

  struct Case {
    // Options added after the file names of the save.
    std::vector<std::string> extra;
    std::string want;
  };
  // The first and last rows expect the same bytes: key 0 is the default, and key numbers may be
  // written in hexadecimal.
  const Case cases[] = {
      {{}, seq({kR2, kR4, kR1, kR3})},               // by binary number
      {{"--key", "1"}, seq({kR2, kR3, kR1, kR4})},  // duplicates in the order inserted
      {{"--key", "0x0"}, seq({kR2, kR4, kR1, kR3})},
  };
  for (const Case& c : cases) {
    // The same output name is used in each pass, so the later saves must replace the file left by
    // the one before.
    std::vector<std::string> args = {"save", name, dir.file("OUT.SEQ")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome saved = mvutil(args);
    EXPECT_EQ(saved.status, 0);
    EXPECT_EQ(saved.output, "4 records saved\n");
    EXPECT_EQ(testing::printable(testing::read_file(dir.file("OUT.SEQ"))),
              testing::printable(c.want));
  }
  // To the standard output: the records and nothing else.
  const Outcome to_console = mvutil({"save", "--key", "1", name, "-"});
  // The message "4 records saved" must not appear here, since it would become part of the
  // sequential data.
  EXPECT_EQ(to_console.status, 0);
  EXPECT_EQ(testing::printable(to_console.output), testing::printable(seq({kR2, kR3, kR1, kR4})));
}

// A directory reached through a symbolic link holds keyed files like any
// other: made, loaded, read and saved by that name.
TEST_F(MvutilTest, AKeyedFileInALinkedDirectoryIsMadeReadAndWritten) {
  std::filesystem::create_directory(dir.file("real"));
  // The link lies in the middle of the path: DICT points to the directory "real", and FILE.DDF
  // itself is an ordinary name within it.
  ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("DICT").c_str()), 0);
  const std::string name = dir.file("DICT") + "/FILE.DDF";
  create_two_key_file(name);
  // R3 and R1 have different numbers in key 0 but share "bbb" in key 1, which gives the 2 and 1
  // distinct values expected below.
  const Outcome loaded = mvutil({"load", name, "-"}, platform::Env::host(), seq({kR3, kR1}));
  EXPECT_EQ(loaded.status, 0);
  EXPECT_EQ(loaded.errors, "");
  EXPECT_EQ(loaded.output, "2 records loaded\n");
  // The same file by the link's name and by the real one.
  for (const std::string& by : {name, dir.file("real") + "/FILE.DDF"}) {
    SCOPED_TRACE(by);
    const Outcome stat = mvutil({"stat", by});
    EXPECT_EQ(stat.status, 0);
    // Flags come back in hexadecimal, so the second segment, given as 5:3:1, is printed as
    // 5:3:0x1.
    EXPECT_EQ(stat.output,
              "--record-length 10\n"
              "--page-size 512\n"
              "--segment 1:4:0x4\n"
              "--segment 5:3:0x1\n"
              "records: 2\n"
              "key 0: 2 distinct values\n"
              "key 1: 1 distinct values\n"
              "owner name: none\n");
    const Outcome saved = mvutil({"save", by, "-"});
    EXPECT_EQ(saved.status, 0);
    EXPECT_EQ(testing::printable(saved.output), testing::printable(seq({kR1, kR3})));
  }
}

// A load is not undone when it fails: the records before the bad one stay, the bad one is named by
// its number counted from 1, and those after it are not tried.
TEST_F(MvutilTest, LoadStopsAtTheFirstRecordItCannotTake) {
  struct Case {
    std::string input;
    std::string message;
    // What a save by key 0 then gives, so in the order of the binary numbers and not of the input.
    std::string kept;
  };
  // In the first row the third record repeats R1, so R3 is never reached and R2 (2) is saved
  // before R1 (256). In the second, "short" with its CR and LF makes the 7 bytes found where 10
  // were announced. In the third there is no length to read, so nothing is loaded. The message
  // says "1 record" but "0 records" and "2 records".
  const Case cases[] = {
      {seq({kR1, kR2, kR1, kR3}),
       "record 3 not inserted: status 5 (the key value is already present in a key that allows "
       "no duplicates); the file holds 2 records", seq({kR2, kR1})},
      {seq({kR1}) + "10,short\r\n", "record 2: ends after 7 of its 10 bytes; the file holds 1 record",
       seq({kR1})},
      {"x", "record 1: does not begin with its length in decimal; the file holds 0 records",
       ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new keyed file for each case, as records left by an earlier one would change the counts.
    const std::string name = dir.file("DATA" + std::to_string(++n) + ".DAT");
    create_two_key_file(name);
    testing::write_file(dir.file("IN.SEQ"), c.input);
    const Outcome loaded = mvutil({"load", name, dir.file("IN.SEQ")});
    EXPECT_EQ(loaded.status, 1);
    EXPECT_EQ(loaded.errors, "mvutil: " + dir.file("IN.SEQ") + ": " + c.message + "\n");
    EXPECT_EQ(testing::printable(mvutil({"save", name, "-"}).output), testing::printable(c.kept));
    // A failed load must leave its input file as it was.
    EXPECT_EQ(testing::read_file(dir.file("IN.SEQ")), c.input);
  }
}

// The count in a failure message has to be what the file really holds, not what had been read or
// sent. The test makes the writing of the load fail, then compares the message with a later stat.
TEST_F(MvutilTest, ALoadOnAFullDiskSaysWhatTheFileHolds) {
  // An engine of its own, whose keyed files fill their disk on demand.
  mervane::FaultKeyedFileHooks faults;
  // The engine is given the hooks, and the handler below holds the engine by reference, so both
  // are declared ahead of the machine and outlive it.
  mervane::Engine engine(platform::Env::host(), faults);
  platform::HostDosMachine machine;
  // Installed on a machine of this test's own: the faults cannot reach the resident record manager
  // that mvutil() uses for the other tests.
  mervane::install_resident(machine,
                            [&engine](const mervane::Request& r) { return engine.execute(r); });
  // Does what mvutil() does, but on the local machine, so that calls go to the engine with the
  // faults.
  const auto run = [&](const std::vector<std::string>& args, const std::string& input = {}) {
    platform::StringConsole console(input);
    platform::StringConsole diagnostics;
    const int status = run_mvutil(args, platform::Env::host(), console, diagnostics, machine);
    return Outcome{status, console.output(), diagnostics.output()};
  };
  const std::string name = dir.file("FULL.DAT");
  std::vector<std::string> create = {"create", name};
  create.insert(create.end(), kTwoKeys.begin(), kTwoKeys.end());
  ASSERT_EQ(run(create).status, 0);
  std::string input;
  // 3000 records with the keys 0 to 2999, so key 0 has no duplicate that could stop the load
  // first. The rest of each record is the letter r; key 1 is therefore "rrr" throughout, which its
  // duplicates flag permits.
  for (std::uint32_t n = 0; n < 3000; ++n) {
    std::string r(10, 'r');
    // Low byte first, as key 0 stores its numbers: 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) r[static_cast<std::size_t>(i)] = static_cast<char>(n >> (8 * i));
    input += "10," + r + "\r\n";
  }
  // The disk fills at the first write: nothing of the batch reaches it.
  faults.fail_step(mervane::KeyedFileStep::write, 1);
  const Outcome loaded = run({"load", name, "-"}, input);
  // Cleared at once, so that the stat and verify below see the file as the failed load left it,
  // without a new fault.
  faults.clear_faults();
  EXPECT_EQ(loaded.status, 1);
  // Only the end of the message is fixed here, since the status in front of it depends on how the
  // store reports the failure.
  EXPECT_NE(loaded.errors.find("; the file holds 0 records\n"), std::string::npos)
      << loaded.errors;
  const Outcome stat = run({"stat", name});
  EXPECT_NE(stat.output.find("records: 0\n"), std::string::npos) << stat.output;
  // Besides being empty, the file must still pass verify: the failed batch left no half-made
  // entries.
  EXPECT_EQ(run({"verify", name}).status, 0);
}

// The server's form of it: the open file's connection cut (its backend
// ended) before the first batch of the load reaches it.
TEST_F(MvutilTest, ALoadWhoseServerConnectionIsCutSaysWhatTheFileHolds) {
  // Host files have no server connection to cut, so there the test is skipped, not passed.
  if (!testing::keyed_files_on_server()) GTEST_SKIP() << "the server runs' own";
  const std::string name = dir.file("CUT.DAT");
  mervane::Engine engine;
  // Negative means that nothing has been cut yet; afterwards it holds the result of the cut.
  int ended = -1;
  platform::HostDosMachine machine;
  // Every request passes through this handler on its way to the engine. The first insert_batch
  // triggers the cut and is then still executed, so the engine meets the dead connection in the
  // middle of a load whose open had succeeded.
  mervane::install_resident(machine, [&](const mervane::Request& r) {
    // The test on ended keeps a repeated batch from cutting again, which would spoil the count
    // checked below.
    if (r.operation == recman::op::insert_batch && ended < 0) {
      ended = testing::cut_server_connections(name);
    }
    return engine.execute(r);
  });
  const auto run = [&](const std::vector<std::string>& args, const std::string& input = {}) {
    platform::StringConsole console(input);
    platform::StringConsole diagnostics;
    const int status = run_mvutil(args, platform::Env::host(), console, diagnostics, machine);
    return Outcome{status, console.output(), diagnostics.output()};
  };
  std::vector<std::string> create = {"create", name};
  create.insert(create.end(), kTwoKeys.begin(), kTwoKeys.end());
  ASSERT_EQ(run(create).status, 0);
  const Outcome loaded = run({"load", name, "-"}, seq({kR1}));
  // Proves that the cut took place; without it a load failing for another reason could pass for
  // this one.
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(loaded.status, 1);
  EXPECT_NE(loaded.errors.find(": status 2 ("), std::string::npos) << loaded.errors;
  // The message still gives a count although the connection that served the load is gone.
  EXPECT_TRUE(loaded.errors.ends_with("; the file holds 0 records\n")) << loaded.errors;
  // A later command must be able to open the file again through the same engine.
  const Outcome stat = run({"stat", name});
  EXPECT_NE(stat.output.find("records: 0\n"), std::string::npos) << stat.output;
  EXPECT_EQ(run({"verify", name}).status, 0);
}

TEST_F(MvutilTest, MissingFilesAndFailingOutput) {
  const std::string nope = dir.file("NOPE.DAT");
  EXPECT_EQ(mvutil({"stat", nope}).errors, "mvutil: cannot open " + nope + ": status 12 (the file does not exist)\n");
  // Neither the keyed file nor the input exists at this point, so only the status is checked and
  // not which of the two is named.
  EXPECT_EQ(mvutil({"load", dir.file("DATA.DAT"), dir.file("NONE.SEQ")}).status, 1);

  const std::string name = dir.file("DATA.DAT");
  create_two_key_file(name);
  ASSERT_EQ(mvutil({"load", name, "-"}, platform::Env::host(), seq({kR1, kR2, kR3})).status, 0);

  // Nothing is written when the keyed file does not open.
  const Outcome not_opened = mvutil({"save", nope, dir.file("OUT.SEQ")});
  // The keyed file must be opened before the output is created, otherwise a mistyped name would
  // leave an empty OUT.SEQ behind.
  EXPECT_EQ(not_opened.status, 1);
  EXPECT_FALSE(testing::file_exists(dir.file("OUT.SEQ")));

  // A save that cannot write leaves no half-written file.
  platform::FaultEnv full(platform::Env::host());
  // Lets the save begin its output and then fail, so that there is a partial file to take away.
  full.fail_writes_after(5);
  // Only this call gets the failing environment; the load above and the later saves have their
  // own.
  const Outcome failed = mvutil({"save", name, dir.file("OUT.SEQ")}, full);
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(failed.errors.starts_with("mvutil: cannot write " + dir.file("OUT.SEQ") + ": "))
      << failed.errors;
  EXPECT_FALSE(testing::file_exists(dir.file("OUT.SEQ")));

  platform::FaultEnv no_create(platform::Env::host());
  // Fails one step earlier than the case above, and the message tells them apart: "cannot create"
  // here, "cannot write" there.
  no_create.fail_create(dir.file("OUT.SEQ"));
  EXPECT_TRUE(mvutil({"save", name, dir.file("OUT.SEQ")}, no_create)
                  .errors.starts_with("mvutil: cannot create " + dir.file("OUT.SEQ") + ": "));
}

TEST_F(MvutilTest, FilesThatAreNotSoundAreRefusedNotTrusted) {
  // Not a keyed file at all.
  const std::string text = dir.file("README.TXT");
  testing::write_file(text, "just some text\r\n");
  // Both commands must be refused at the open; verify does not get as far as reporting on the
  // contents.
  for (const char* command : {"stat", "verify"}) {
    const Outcome refused = mvutil({command, text});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.errors.starts_with("mvutil: cannot open " + text + ": status "))
        << refused.errors;
  }
  EXPECT_EQ(testing::read_file(text), "just some text\r\n");

  // A keyed file whose pages were overwritten.
  const std::string name = dir.file("DATA.DAT");
  create_two_key_file(name);
  std::string records;
  // 2000 records make the host file larger than the 12000 bytes that the damage below needs.
  for (std::uint32_t k = 0; k < 2000; ++k) {
    std::string r(10, 'x');
    for (std::size_t i = 0; i < 4; ++i) r[i] = static_cast<char>(k >> (8 * i));
    records += seq({r});
  }
  ASSERT_EQ(mvutil({"load", name, "-"}, platform::Env::host(), records).status, 0);
  // Verified before the damage too, so that the failure at the end can only come from it.
  const Outcome sound = mvutil({"verify", name});
  EXPECT_EQ(sound.status, 0);
  EXPECT_EQ(sound.output, name + ": sound, 2000 records\n");
  if (testing::keyed_files_on_server()) {
    // The server keeps its own pages sound: a key entry taken from its rows.
    ASSERT_EQ(testing::run_server_sql(name, "DELETE FROM mervane.key WHERE file_id = $FILE AND "
                                            "key_number = 0 AND address = (SELECT min(address) "
                                            "FROM mervane.record WHERE file_id = $FILE)"),
              1);
  } else {
    std::string bytes = testing::read_file(name);
    // Stops the test if the file is too small, since the loop below writes to every index up to
    // 11999.
    ASSERT_GT(bytes.size(), 12000u);
    // Overwrites 7000 bytes with a running pattern and leaves the first 5000 as they were, so the
    // damage lies in the body of the file and not at its start.
    for (std::size_t i = 5000; i < 12000; ++i) bytes[i] = static_cast<char>(i * 31);
    testing::write_file(name, bytes);
  }
  const Outcome damaged = mvutil({"verify", name});
  EXPECT_EQ(damaged.status, 1);
  // Just the prefix is compared, as the two kinds of damage need not give the same message.
  EXPECT_TRUE(damaged.errors.starts_with("mvutil: ")) << damaged.errors;
}

// Follows one file through being protected, refused without the name or with a wrong one, read
// with the right one, and freed again. Each refusal is followed by a successful save that shows
// the record unharmed.
TEST_F(MvutilTest, OwnerNameProtectsTheFile) {
  const std::string name = dir.file("DATA.DAT");
  create_two_key_file(name);
  ASSERT_EQ(mvutil({"load", name, "-"}, platform::Env::host(), seq({kR1})).status, 0);
  ASSERT_EQ(mvutil({"owner", name, "Sesame42"}).status, 0);
  // Only a hash of the name is stored.
  if (testing::keyed_files_on_server()) {
    // strpos gives 0 when the text is not found, so one row back means that the file's entry
    // exists and its stored value does not contain the name.
    EXPECT_EQ(testing::run_server_sql(name, "SELECT 1 FROM mervane.keyed_file WHERE id = $FILE "
                                            "AND strpos(owner_hash, 'Sesame42') = 0"),
              1);
  } else {
    // Searches the raw bytes of the whole file, so the plain name may not turn up anywhere in it.
    EXPECT_EQ(testing::read_file(name).find("Sesame42"), std::string::npos);
  }

  const Outcome without = mvutil({"stat", name});
  EXPECT_EQ(without.status, 1);
  EXPECT_TRUE(without.errors.starts_with("mvutil: cannot open " + name + ": status ")) << without.errors;
  EXPECT_EQ(mvutil({"stat", name, "--owner", "Wrong"}).status, 1);
  EXPECT_EQ(mvutil({"save", name, "-", "--owner", "Sesame42"}).output, seq({kR1}));

  EXPECT_EQ(mvutil({"owner", name, "--clear"}).status, 1);  // needs the owner name
  // The value of --owner is the present name, needed to open the file; --clear then removes it.
  // Options may stand before the file name.
  EXPECT_EQ(mvutil({"owner", "--owner", "Sesame42", name, "--clear"}).status, 0);
  // Without --owner this works only if the protection is really gone.
  EXPECT_EQ(mvutil({"save", name, "-"}).output, seq({kR1}));
}

// rename, copy and remove go with the whole keyed file: its records, its
// owner name; nothing is put over a file already there.
TEST_F(MvutilTest, RenameCopyAndRemoveTakeTheWholeKeyedFile) {
  // The names track where the data should be: DATA.DAT stays throughout, COPY.DAT is made and then
  // renamed to MOVED.DAT, which is removed at the end.
  const std::string name = dir.file("DATA.DAT");
  const std::string copy = dir.file("COPY.DAT");
  const std::string moved = dir.file("MOVED.DAT");
  create_two_key_file(name);
  ASSERT_EQ(mvutil({"load", name, "-"}, platform::Env::host(), seq({kR1, kR2})).status, 0);
  ASSERT_EQ(mvutil({"owner", name, "Sesame42"}).status, 0);
  const std::string in_key_order = seq({kR2, kR1});

  // The file is protected, yet copy is given no owner name; rename and remove below are not
  // either.
  const Outcome copied = mvutil({"copy", name, copy});
  EXPECT_EQ(copied.status, 0) << copied.errors;
  EXPECT_EQ(copied.output + copied.errors, "");
  EXPECT_EQ(mvutil({"stat", copy}).status, 1);  // the owner name came along
  EXPECT_EQ(mvutil({"save", copy, "-", "--owner", "Sesame42"}).output, in_key_order);

  EXPECT_EQ(mvutil({"rename", copy, moved}).status, 0);
  // With the right owner name given, status 12 can only mean that nothing is left under the old
  // name.
  EXPECT_EQ(mvutil({"stat", copy, "--owner", "Sesame42"}).errors,
            "mvutil: cannot open " + copy + ": status 12 (the file does not exist)\n");
  // By key 1 "aaa" (R2) comes before "bbb" (R1), so the order equals that of key 0; the index of
  // the second key has been carried along as well.
  EXPECT_EQ(mvutil({"save", moved, "-", "--owner", "Sesame42", "--key", "1"}).output,
            seq({kR2, kR1}));

  // MOVED.DAT exists, so rename and copy must both answer 59 instead of replacing it.
  const Outcome taken = mvutil({"rename", name, moved});
  EXPECT_EQ(taken.status, 1);
  EXPECT_EQ(taken.errors, "mvutil: cannot rename " + name + " to " + moved +
                              ": status 59 (create with key number -1: a file of that name "
                              "exists already)\n");
  const Outcome copy_taken = mvutil({"copy", name, moved});
  EXPECT_EQ(copy_taken.status, 1);
  EXPECT_TRUE(copy_taken.errors.starts_with("mvutil: cannot copy " + name + " to " + moved +
                                            ": status 59 "))
      << copy_taken.errors;
  // After both refusals the source still has its records and its owner name.
  EXPECT_EQ(mvutil({"save", name, "-", "--owner", "Sesame42"}).output, in_key_order);

  EXPECT_EQ(mvutil({"remove", moved}).status, 0);
  const Outcome gone = mvutil({"remove", moved});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.errors, "mvutil: cannot remove " + moved + ": status 12 (the file does not exist)\n");
  // Removing the copy must not touch the file it was copied from.
  EXPECT_EQ(mvutil({"save", name, "-", "--owner", "Sesame42"}).output, in_key_order);

  // One name too few, one too many and none at all.
  for (const auto& [args, said] :
       {std::pair{std::vector<std::string>{"rename", name}, "rename takes FILE and NEWFILE"},
        std::pair{std::vector<std::string>{"copy", name, copy, moved}, "copy takes FILE and NEWFILE"},
        std::pair{std::vector<std::string>{"remove"}, "remove takes FILE"}}) {
    const Outcome refused = mvutil(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors, "mvutil: " + std::string(said) + "\n");
  }
}

// The other tests call run_mvutil inside this process; this one starts the built program, so it
// also covers the real standard streams, the exit status and file names relative to the working
// directory.
TEST_F(MvutilTest, TheProgramItself) {
  auto run_program = [](const std::vector<std::string>& args, const std::string& where,
                        const std::string& input = {}) {
    return testing::run_program(std::string(LORVIK_BIN_DIR) + "/mvutil", args, where, input);
  };
  const testing::ProgramResult usage = run_program({}, dir.path());
  EXPECT_EQ(usage.exit_status, 1);
  EXPECT_EQ(usage.output, "");
  EXPECT_TRUE(usage.errors.starts_with("usage: mvutil COMMAND FILE ... [options]\n"));

  // Made as data.dat, loaded as DATA.DAT and saved as Data.Dat: the three spellings must reach the
  // same file, also on a host whose own names depend on case.
  std::vector<std::string> create = {"create", "data.dat"};
  create.insert(create.end(), kTwoKeys.begin(), kTwoKeys.end());
  EXPECT_EQ(run_program(create, dir.path()).exit_status, 0);
  const testing::ProgramResult loaded =
      run_program({"load", "DATA.DAT", "-"}, dir.path(), seq({kR3, kR4}));
  EXPECT_EQ(loaded.exit_status, 0);
  EXPECT_EQ(loaded.output, "2 records loaded\n");
  const testing::ProgramResult saved = run_program({"save", "Data.Dat", "-"}, dir.path());
  EXPECT_EQ(saved.exit_status, 0);
  // R4 (255) comes before R3 (65536), the reverse of the order loaded.
  EXPECT_EQ(testing::printable(saved.output), testing::printable(seq({kR4, kR3})));
  const testing::ProgramResult verified = run_program({"verify", "DATA.DAT"}, dir.path());
  EXPECT_EQ(verified.exit_status, 0) << verified.output;
}

}  // namespace
}  // namespace lorvik::mvutil
