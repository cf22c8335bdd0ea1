// mvutil save and the standard output when things go wrong: an output that
// is the keyed file itself, the output after a failure, damaged keyed files,
// and a standard output that cannot be written.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "mvutil_runner.h"
#include "platform/fault_env.h"
#include "support/files.h"
#include "support/keyed_store.h"
#include "support/raw_sql.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace lorvik::mvutil {
namespace {

namespace fs = std::filesystem;

// 100 fixed-length records of 10 bytes; key 0 a unique 4-byte binary number
// (flags `key_flags`).
std::string records(std::uint32_t n) {
  std::vector<std::string> all;
  for (std::uint32_t k = 0; k < n; ++k) {
    std::string r(10, 'r');
    // The number goes into the first 4 bytes, least significant first, and the other 6 stay 'r'.
    // Records made in number order are thus in key order too, and a save can be compared with this
    // text directly.
    for (std::size_t i = 0; i < 4; ++i) r[i] = static_cast<char>(k >> (8 * i));
    all.push_back(r);
  }
  return seq(all);
}

// The names in `dir` besides the keyed file's own (DATA.DAT and the log a
// killed process leaves beside it).
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (!name.starts_with("DATA.DAT")) names.insert(name);
  }
  return names;
}

// The commands that write a sequential file from a keyed file; salvage reads
// only a database on the host.
std::vector<std::string> writing_commands() {
  if (testing::keyed_files_on_server()) return {"save"};
  return {"save", "salvage"};
}

// What a keyed file holds, to show that it was left alone: its bytes on the
// host, its records on the server.
std::string held(const std::string& name) {
  if (testing::keyed_files_on_server()) return mvutil({"save", name, "-"}).output;
  return testing::read_file(name);
}

class SaveFaults : public ::testing::Test {
 protected:
  // DATA.DAT with `n` records, in place of one made before.
  std::string make_file(std::uint32_t n, const std::string& key_flags = "0x04") {
    const std::string name = dir.file("DATA.DAT");
    EXPECT_EQ(mvutil({"create", name, "--record-length", "10", "--segment", "1:4:" + key_flags,
                      "--replace"})
                  .status,
              0);
    EXPECT_EQ(mvutil({"load", name, "-"}, platform::Env::host(), records(n)).status, 0);
    return name;
  }

  testing::TempDir dir;
};

TEST_F(SaveFaults, AnOutputThatIsTheKeyedFileItselfIsRefusedBeforeAnythingIsWritten) {
  const std::string name = make_file(100);
  ::symlink(name.c_str(), dir.file("LINK.SEQ").c_str());
  ::link(name.c_str(), dir.file("HARD.SEQ").c_str());
  const std::string before = held(name);
  std::vector<std::string> outputs = {name, dir.file("data.dat"), dir.path() + "/./DATA.DAT",
                                      dir.file("LINK.SEQ")};
  // (A hard link needs the file on the host.)
  if (!testing::keyed_files_on_server()) outputs.push_back(dir.file("HARD.SEQ"));
  for (const std::string& output : outputs) {
    SCOPED_TRACE(output);
    const Outcome saved = mvutil({"save", name, output});
    EXPECT_EQ(saved.status, 1);
    EXPECT_EQ(saved.output, "");
    EXPECT_EQ(saved.errors,
              "mvutil: " + output + " is " + name + " itself (another name of it, or a link to it)\n");
    EXPECT_EQ(held(name), before);
  }
  EXPECT_TRUE(fs::is_symlink(dir.file("LINK.SEQ")));
  EXPECT_EQ(fs::exists(dir.file("HARD.SEQ")), !testing::keyed_files_on_server());
  EXPECT_EQ(mvutil({"verify", name}).output, name + ": sound, 100 records\n");

  // Loading the keyed file into itself is refused the same way.
  const Outcome loaded = mvutil({"load", name, dir.file("LINK.SEQ")});
  EXPECT_EQ(loaded.status, 1);
  EXPECT_EQ(loaded.errors, "mvutil: " + dir.file("LINK.SEQ") + " is " + name +
                               " itself (another name of it, or a link to it)\n");
  EXPECT_EQ(held(name), before);
}

// Its companion files are the keyed file too: a save or salvage into its
// journal (which the next open would take for a hot journal and use) or its
// log, in any case of the name and through a link, is refused, and nothing
// is written there.
TEST_F(SaveFaults, AnOutputThatIsACompanionOfTheKeyedFileIsRefused) {
  const std::string name = make_file(100);
  ::symlink(dir.file("DATA.DAT-shm").c_str(), dir.file("INDEX.SEQ").c_str());
  const std::string before = held(name);
  for (const std::string& command : writing_commands()) {
    for (const std::string& output :
         {dir.file("DATA.DAT-journal"), dir.file("data.dat-WAL"), dir.file("DATA.DAT.mvnew"),
          dir.file("INDEX.SEQ")}) {
      SCOPED_TRACE(command + " " + output);
      const Outcome saved = mvutil({command, name, output});
      EXPECT_EQ(saved.status, 1);
      EXPECT_EQ(saved.output, "");
      EXPECT_EQ(saved.errors, "mvutil: " + output + " is a companion file of " + name +
                                  " (its log, its log's index, its journal or a create's "
                                  "temporary), or a link to one\n");
      EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"INDEX.SEQ"});
      for (const char* companion : {"DATA.DAT-journal", "data.dat-WAL", "DATA.DAT-wal",
                                    "DATA.DAT-shm", "DATA.DAT.mvnew"}) {
        EXPECT_FALSE(fs::exists(dir.file(companion))) << companion;
      }
      EXPECT_EQ(held(name), before);
    }
  }
  EXPECT_EQ(mvutil({"verify", name}).output, name + ": sound, 100 records\n");
}

// Whatever stood at the output's name stands there as it was, and a name
// that was free stays free.
TEST_F(SaveFaults, AFailedSaveOrSalvageLeavesTheOutputAsItWas) {
  const std::string name = make_file(3000);
  testing::write_file(dir.file("TARGET.SEQ"), "kept\r\n");
  ::symlink(dir.file("TARGET.SEQ").c_str(), dir.file("LINK.SEQ").c_str());
  testing::write_file(dir.file("SHARED.SEQ"), "shared\r\n");
  ::link(dir.file("SHARED.SEQ").c_str(), dir.file("OTHER.SEQ").c_str());
  testing::write_file(dir.file("old.seq"), "old\r\n");

  struct Case {
    std::string output;
    std::string existing;  // its host path, empty when the name is free
    std::string bytes;
  };
  const Case cases[] = {
      {dir.file("NEW.SEQ"), "", ""},
      {dir.file("OLD.SEQ"), dir.file("old.seq"), "old\r\n"},  // in another case
      {dir.file("LINK.SEQ"), dir.file("TARGET.SEQ"), "kept\r\n"},
      {dir.file("OTHER.SEQ"), dir.file("SHARED.SEQ"), "shared\r\n"},
  };
  const std::set<std::string> names = names_in(dir.path());
  for (const std::string& command : writing_commands()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(command + " " + c.output);
      platform::FaultEnv full(platform::Env::host());
      full.fail_writes_after(1);
      const Outcome saved = mvutil({command, name, c.output}, full);
      EXPECT_EQ(saved.status, 1);
      EXPECT_EQ(saved.output, "");
      EXPECT_TRUE(saved.errors.starts_with("mvutil: cannot write " + c.output + ": "))
          << saved.errors;
      if (!c.existing.empty()) {
        EXPECT_EQ(testing::read_file(c.existing), c.bytes);
      }
      EXPECT_EQ(names_in(dir.path()), names);
    }
  }
  EXPECT_TRUE(fs::is_symlink(dir.file("LINK.SEQ")));
  EXPECT_EQ(testing::read_file(dir.file("OTHER.SEQ")), "shared\r\n");
}

TEST_F(SaveFaults, AnInterruptedSaveOrSalvageLeavesNoOutputOfItsOwn) {
  const std::string name = make_file(3000);
  testing::write_file(dir.file("SHARED.SEQ"), "shared\r\n");
  ::link(dir.file("SHARED.SEQ").c_str(), dir.file("OTHER.SEQ").c_str());
  const std::set<std::string> names = names_in(dir.path());
  for (const std::string& command : writing_commands()) {
    for (const int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      for (const std::string& output : {dir.file("NEW.SEQ"), dir.file("OTHER.SEQ")}) {
        SCOPED_TRACE(command + " " + output + " " + std::to_string(signo));
        const int ended = testing::in_child_process([&] {
          const rlimit no_core{0, 0};
          ::setrlimit(RLIMIT_CORE, &no_core);
          platform::FaultEnv env(platform::Env::host());
          env.signal_after_writes(signo, 4096);
          return mvutil({command, name, output}, env).status;
        });
        EXPECT_EQ(ended, 128 + signo);
        EXPECT_EQ(names_in(dir.path()), names);
        EXPECT_EQ(testing::read_file(dir.file("OTHER.SEQ")), "shared\r\n");
      }
    }
  }
  // Not interrupted, both write the whole file.
  for (const std::string& command : writing_commands()) {
    SCOPED_TRACE(command);
    EXPECT_EQ(mvutil({command, name, dir.file("NEW.SEQ")}).status, 0);
    EXPECT_EQ(testing::read_file(dir.file("NEW.SEQ")), records(3000));
  }
}

TEST_F(SaveFaults, ADamagedFileIsNotSavedAsIfWhole) {
  struct Case {
    const char* what;
    std::string key_flags;
    std::string damage;         // on the host's database
    std::string server_damage;  // on the server's rows
    std::string message;
  };
  const Case cases[] = {
      {"a key entry whose record is gone", "0x04",
       "DELETE FROM mervane_record WHERE address = (SELECT min(address) FROM mervane_record)",
       "DELETE FROM mervane.record WHERE file_id = $FILE AND address = "
       "(SELECT min(address) FROM mervane.record WHERE file_id = $FILE)",
       "DATA.DAT is damaged: key 0 holds 2000 entries for 1999 records (mvutil verify tells "
       "more)"},
      {"records that no key entry leads to", "0x04",
       "DELETE FROM mervane_key WHERE key_number = 0 AND address IN "
       "(SELECT address FROM mervane_record ORDER BY address LIMIT 10)",
       "DELETE FROM mervane.key WHERE file_id = $FILE AND key_number = 0 AND address IN "
       "(SELECT address FROM mervane.record WHERE file_id = $FILE ORDER BY address LIMIT 10)",
       "DATA.DAT is damaged: key 0 holds 1990 entries for 2000 records (mvutil verify tells "
       "more)"},
      {"the same along a key with duplicates", "0x05",
       "DELETE FROM mervane_key WHERE key_number = 0 AND address IN "
       "(SELECT address FROM mervane_record ORDER BY address LIMIT 10)",
       "DELETE FROM mervane.key WHERE file_id = $FILE AND key_number = 0 AND address IN "
       "(SELECT address FROM mervane.record WHERE file_id = $FILE ORDER BY address LIMIT 10)",
       "DATA.DAT is damaged: 1990 of its 2000 records could be read along key 0 (mvutil verify "
       "tells more)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = make_file(2000, c.key_flags);
    ASSERT_TRUE(testing::damage_keyed_file(name, c.damage, c.server_damage));
    const std::string out = dir.file("OUT.SEQ");
    const Outcome saved = mvutil({"save", name, out});
    EXPECT_EQ(saved.status, 1);
    EXPECT_EQ(saved.output, "");
    EXPECT_EQ(saved.errors, "mvutil: " + dir.path() + "/" + c.message + "\n");
    EXPECT_FALSE(fs::exists(out));
    const Outcome to_console = mvutil({"save", name, "-"});
    EXPECT_EQ(to_console.status, 1);
    EXPECT_EQ(to_console.errors, saved.errors);
  }
}

// The segment rows are for readers from outside; verify holds them to the
// stored specification, which the engine itself works from.
TEST_F(SaveFaults, VerifyFindsSegmentRowsThatDisagreeWithTheSpecification) {
  struct Case {
    const char* what;
    std::string damage;
    std::string problem;
  };
  // make_file gives the key one segment of length 4 with flags 4, so the rows change each of these
  // in turn. The added row names key 1, which the specification does not have, and with the row
  // deleted the counts differ: 0 against 1.
  const Case cases[] = {
      {"another length", "UPDATE mervane_segment SET length = 3",
       "segment rows: key 0 segment 0 does not agree with the file specification"},
      {"other flags", "UPDATE mervane_segment SET flags = 5",
       "segment rows: key 0 segment 0 does not agree with the file specification"},
      {"a row too many", "INSERT INTO mervane_segment VALUES (1, 0, 5, 2, 0, 0, 0)",
       "segment rows: key 1 segment 0 does not agree with the file specification"},
      {"a row missing", "DELETE FROM mervane_segment",
       "segment rows: 0 rows for the 1 segments of the file specification"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = make_file(10);
    // Sound before the damage, so the failure below can only come from the changed rows.
    ASSERT_EQ(mvutil({"verify", name}).status, 0);
    ASSERT_TRUE(testing::run_raw_sql(name, c.damage));
    const Outcome verified = mvutil({"verify", name});
    EXPECT_EQ(verified.status, 1);
    EXPECT_EQ(verified.output, "");
    EXPECT_EQ(verified.errors, "mvutil: " + name + " is not sound: status 30 (the file is not a "
                               "keyed file of this record manager, or it is damaged): " +
                                   c.problem + "\n");
    fs::remove(name);
  }
}

// Runs the mvutil program with its standard output as `redirect` says (a
// shell redirection); its exit status and what it wrote to the standard
// error.
struct Redirected {
  // -1 if the shell did not end by a normal exit, which no expected status matches.
  int exit_status;
  std::string errors;
};
Redirected run_redirected(const std::string& args, const std::string& redirect,
                          const std::string& errors_file) {
  // The line goes through the shell without quoting, so the arguments and paths must hold no
  // spaces or special characters. The standard error has its own file and stays readable when the
  // standard output is broken.
  const std::string command = std::string(LORVIK_BIN_DIR) + "/mvutil " + args + " " + redirect +
                              " 2>" + errors_file;
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing::read_file(errors_file)};
}

TEST_F(SaveFaults, AStandardOutputThatCannotBeWrittenFailsTheRun) {
  const std::string name = make_file(100);
  const std::string errors = dir.file("ERRORS.TXT");
  struct Case {
    std::string args;
    std::string redirect;
  };
  std::vector<Case> cases = {
      {"stat " + name, "> /dev/full"},
      {"stat " + name, ">&-"},
      {"verify " + name, "> /dev/full"},
      {"save " + name + " -", "> /dev/full"},
      {"save " + name + " -", ">&-"},
      {"--help", "> /dev/full"},
      {"help salvage", "> /dev/full"},
      {"--version", "> /dev/full"},
  };
  if (!testing::keyed_files_on_server()) {
    cases.push_back({"salvage " + name + " -", "> /dev/full"});
    cases.push_back({"salvage " + name + " -", ">&-"});
    cases.push_back({"salvage " + name + " " + dir.file("SALVAGED.SEQ"), "> /dev/full"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + " " + c.redirect);
    const Redirected r = run_redirected(c.args, c.redirect, errors);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.errors, "mvutil: cannot write the standard output\n");
  }

  // With its standard output closed, no file mvutil writes takes its place.
  const Redirected saved = run_redirected("save " + name + " " + dir.file("OUT.SEQ"), ">&-", errors);
  EXPECT_EQ(saved.exit_status, 1);
  EXPECT_EQ(saved.errors, "mvutil: cannot write the standard output\n");
  EXPECT_EQ(testing::read_file(dir.file("OUT.SEQ")), records(100));
}

}  // namespace
}  // namespace lorvik::mvutil
