// mvutil stat's owner line, load --skip-existing, and the progress line's
// standard error: a terminal gets it, a pipe gets nothing, and a failure
// clears it before its message.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "mervane/resident.h"
#include "mvutil/mvutil.h"
#include "platform/console.h"
#include "platform/env.h"
#include "mvutil_runner.h"
#include "support/files.h"
#include "support/keyed_store.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace lorvik::mvutil {
namespace {

using namespace std::string_literals;

// 6-byte records: a unique 2-byte key, then a unique 2-byte key of its own.
const std::string kA = "AA" "a1" "xx", kB = "BB" "b1" "xx", kC = "CC" "c1" "xx", kD = "DD" "d1" "xx";

class OwnerStatAndSkip : public ::testing::Test {
 protected:
  void SetUp() override {
    name = dir.file("DATA.DAT");
    // Segment positions count from 1: 1:2:0 is the key in bytes 1 and 2 ("AA"), 3:2:0 the key in
    // bytes 3 and 4 ("a1"). Neither allows duplicates, which the load tests depend on. A fatal
    // failure here keeps the test body from running.
    ASSERT_EQ(mvutil({"create", name, "--record-length", "6", "--segment", "1:2:0", "--segment",
                      "3:2:0"})
                  .status,
              0);
  }
  testing::TempDir dir;
  std::string name;
};

TEST_F(OwnerStatAndSkip, StatTellsTheOwnerSettingButNeverTheName) {
  const std::string secret = "Pw#4xyz";
  struct Case {
    std::string mode;
    bool needs_owner;
    std::string line;
  };
  // Modes 0 and 2 refuse an open without the name, while 1 and 3 let it through read-only. That is
  // enough for stat, so needs_owner decides whether the second stat below fails.
  const Case cases[] = {
      {"0", true, "owner name: set, access mode 0 (needed for every access)\n"},
      {"1", false, "owner name: set, access mode 1 (without it the file opens read-only)\n"},
      {"2", true, "owner name: set, access mode 2 (needed for every access)\n"},
      {"3", false, "owner name: set, access mode 3 (without it the file opens read-only)\n"},
  };
  // The owner line comes last, straight after the last key, and is printed for a file with no
  // owner too.
  EXPECT_TRUE(mvutil({"stat", name}).output.ends_with("key 1: 0 distinct values\nowner name: none\n"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(mvutil({"owner", name, secret, "--mode", c.mode}).status, 0);
    const Outcome with = mvutil({"stat", name, "--owner", secret});
    EXPECT_EQ(with.status, 0);
    EXPECT_TRUE(with.output.ends_with("key 1: 0 distinct values\n" + c.line)) << with.output;
    // Neither the name itself nor a hash of it may show; argon2 hashes carry that word at their
    // start.
    EXPECT_EQ(with.output.find(secret), std::string::npos);
    EXPECT_EQ(with.output.find("argon2"), std::string::npos);
    const Outcome without = mvutil({"stat", name});
    EXPECT_EQ(without.status, c.needs_owner ? 1 : 0) << without.errors;
    // In modes 1 and 3 stat prints the same text with and without the name; in modes 0 and 2 it
    // prints nothing to the standard output.
    EXPECT_EQ(without.output, c.needs_owner ? "" : with.output);
    // Each round has to start from a file without an owner, because the next owner command passes
    // no current name.
    ASSERT_EQ(mvutil({"owner", name, "--clear", "--owner", secret}).status, 0);
  }
}

// A load into a file that opened read-only for want of its owner name says
// that the file has one; a file opened read-only for another reason does not.
TEST_F(OwnerStatAndSkip, ALoadRefusedForWantOfTheOwnerNameSaysSo) {
  const std::string refused =
      "mvutil: -: record 1 not inserted: status 46 (the file is open read-only (open mode -2, or "
      "no owner name for a file that allows reading without it))";
  ASSERT_EQ(mvutil({"owner", name, "Pw#4xyz", "--mode", "1"}).status, 0);
  const Outcome without = mvutil({"load", name, "-"}, platform::Env::host(), seq({kA}));
  EXPECT_EQ(without.status, 1);
  EXPECT_EQ(without.errors, refused + "; " + name +
                                " has an owner name: give it with --owner; the file holds 0 "
                                "records\n");
  const Outcome with =
      mvutil({"load", name, "-", "--owner", "Pw#4xyz"}, platform::Env::host(), seq({kA}));
  EXPECT_EQ(with.status, 0) << with.errors;
  EXPECT_EQ(with.output, "1 records loaded\n");
}

TEST_F(OwnerStatAndSkip, SkipExistingFinishesAnInterruptedLoad) {
  // A load that stopped after two records, then the whole file again.
  ASSERT_EQ(mvutil({"load", name, "-"}, platform::Env::host(), seq({kA, kB})).status, 0);
  const std::string all = seq({kA, kB, kC, kD});
  // Without the option the load ends at AA, the first record, so CC and DD are never reached and
  // the count stays at 2.
  const Outcome plain = mvutil({"load", name, "-"}, platform::Env::host(), all);
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.output, "");
  EXPECT_EQ(plain.errors,
            "mvutil: -: record 1 not inserted: status 5 (the key value is already present in a key "
            "that allows no duplicates); the file holds 2 records\n");

  // AA and BB are skipped, CC and DD go in. The option stands before the operands here and after
  // them further down; both places must work.
  const Outcome skipping =
      mvutil({"load", "--skip-existing", name, "-"}, platform::Env::host(), all);
  EXPECT_EQ(skipping.status, 0);
  EXPECT_EQ(skipping.output, "2 records loaded, 2 skipped (a unique key already present)\n");
  EXPECT_EQ(skipping.errors, "");
  EXPECT_EQ(mvutil({"save", name, "-"}).output, all);

  // A record whose other unique key is taken is skipped as well; one that is
  // refused for anything else still ends the load.
  const std::string clash = "EE" "a1" "yy";
  // EE is new to the first key, but its a1 belongs to AA in the second, so record 1 is skipped.
  // The five bytes of EEEEE fall short of the record length of 6 and end the load. Skipped records
  // count in the numbering, hence "record 2".
  const Outcome refused =
      mvutil({"load", name, "-", "--skip-existing"}, platform::Env::host(),
             seq({clash, "EEEEE", kD}));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.output, "");
  EXPECT_EQ(refused.errors,
            "mvutil: -: record 2 not inserted: status 32 (insert/update: the data length is "
            "shorter than the fixed record length, or longer than a variable-length record may "
            "be); the file holds 4 records\n");
  EXPECT_EQ(mvutil({"save", name, "-"}).output, all);
}

// Runs mvutil with its standard error on a pseudo-terminal and gives back
// what the terminal received.
std::string standard_error_on_a_terminal(const std::vector<std::string>& args) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  std::vector<std::string> words = {testing::program_path("mvutil")};
  words.insert(words.end(), args.begin(), args.end());
  // The pointers lead into the strings of words, so words must be complete before this loop and
  // stay unchanged until the exec.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    ::dup2(slave, 2);
    // The child's standard output is thrown away, so whatever the terminal receives came from the
    // standard error.
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(slave);
  // The parent has given up its slave end, so the read can end when the child exits. Reading comes
  // before waitpid, since a child blocked on a full terminal buffer would never end.
  std::string got;
  char buf[256];
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      got.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed its side
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return got;
}

TEST_F(OwnerStatAndSkip, TheProgressLineGoesToATerminalAndNowhereElse) {
  ASSERT_EQ(mvutil({"load", name, "-"}, platform::Env::host(), seq({kA, kB, kC})).status, 0);
  // A carriage return goes back to the start of the line and ESC [ K erases to its end. The second
  // pair, with no text, is the removal, so nothing of the line stays on the screen.
  EXPECT_EQ(standard_error_on_a_terminal({"verify", name}),
            "\rverify: checking 3 records\x1b[K\r\x1b[K");

  const testing::ProgramResult piped = testing::run_program("mvutil", {"verify", name}, dir.path());
  EXPECT_EQ(piped.exit_status, 0);
  EXPECT_EQ(piped.output, name + ": sound, 3 records\n");
  EXPECT_EQ(piped.errors, "");
  testing::write_file(dir.file("IN.SEQ"), seq({kD}));
  const testing::ProgramResult loaded = testing::run_program("mvutil", {"load", name, "IN.SEQ"}, dir.path());
  EXPECT_EQ(loaded.output, "1 records loaded\n");
  EXPECT_EQ(loaded.errors, "");
}

TEST_F(OwnerStatAndSkip, AFailureClearsTheProgressLineBeforeItsMessage) {
  ASSERT_EQ(mvutil({"load", name, "-"}, platform::Env::host(), seq({kA, kB, kC})).status, 0);
  ASSERT_TRUE(testing::damage_keyed_file(
      name, "DELETE FROM mervane_key WHERE key_number = 1",
      "DELETE FROM mervane.key WHERE file_id = $FILE AND key_number = 1"));
  // The terminal and the diagnostics are one standard error.
  platform::StringConsole console;
  platform::StringConsole standard_error;
  EXPECT_EQ(run_mvutil({"verify", name}, platform::Env::host(), console, standard_error,
                       mervane::resident_machine(), &standard_error),
            1);
  EXPECT_EQ(console.output(), "");
  // The line, cleared, then the message on a line of its own.
  EXPECT_EQ(standard_error.output(),
            "\rverify: checking 3 records\x1b[K\r\x1b[K"
            "mvutil: " + name + " is not sound: status 44 (verify: a key entry does not agree "
            "with its record (the data buffer tells which)): record 1: no entry in key 1\n");
}

}  // namespace
}  // namespace lorvik::mvutil
