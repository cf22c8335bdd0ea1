// The built msgbank run as a whole process: its exit statuses, the Y/N answer
// from the real standard input, the help record file as mvutil sees it, and a
// load killed part way.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/keyed_store.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace lorvik::msgbank {
namespace {

using lorvik::testing::printable;
using lorvik::testing::read_file;
using lorvik::testing::run_program;
using lorvik::testing::TempDir;
using lorvik::testing::write_file;

const std::string kMsgbank = std::string(LORVIK_BIN_DIR) + "/msgbank";
const std::string kMvutil = std::string(LORVIK_BIN_DIR) + "/mvutil";

const std::string kBanner =
    "LORVIK Help File Processor (MSGBANK) Version 4.01a\r\n"
    "Lorvik utilities for Linux\r\n"
    "\r\n";

TEST(MsgbankProcess, UsageAndExitStatuses) {
  TempDir dir;
  const auto usage = run_program(kMsgbank, {}, dir.path());
  EXPECT_EQ(usage.exit_status, 1);
  EXPECT_EQ(usage.output,
            kBanner +
                " Usage is MSGBANK <input file> [<output file>] [<+C> | <-C> | </S:Index,Length>]\r\n");

  // A quoted name with a blank, and a backslash before a quote kept as a quote.
  write_file(dir.file("MY HELP.TXT"), "1,\"a\"\r\n");
  const auto quoted = run_program(kMsgbank, {"my help.txt", "+C"}, dir.path());
  EXPECT_EQ(quoted.exit_status, 0) << printable(quoted.output);
  EXPECT_EQ(quoted.output, kBanner + "\r\n Converting MY HELP.TXT to MY HELP.HLP...\r\n"
                                     "\r\n1 record(s) were inserted into MY HELP.HLP\r\n");
}

TEST(MsgbankProcess, TheAnswerComesFromStandardInput) {
  TempDir dir;
  write_file(dir.file("HELP.TXT"), "1,\"first\"\r\n");
  ASSERT_EQ(run_program(kMsgbank, {"HELP.TXT"}, dir.path()).exit_status, 0);
  write_file(dir.file("HELP.TXT"), "2,\"second\"\r\n");
  const std::string question = kBanner + "HELP.HLP already exists. Replace? (Y/N) \r\n" +
                               "\r\n Converting HELP.TXT to HELP.HLP...\r\n"
                               "\r\n1 record(s) were inserted into HELP.HLP\r\n";

  // No answer at all: nothing is replaced, the message is added.
  auto run = run_program(kMsgbank, {"HELP.TXT"}, dir.path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, question) << printable(run.output);
  run = run_program(kMsgbank, {"HELP.HLP"}, dir.path());
  EXPECT_EQ(read_file(dir.file("HELP.TXT")), "1,\"first\"\r\n2,\"second\"\r\n");

  write_file(dir.file("HELP.TXT"), "3,\"third\"\r\n");
  run = run_program(kMsgbank, {"HELP.TXT"}, dir.path(), "ok? y\r\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, question) << printable(run.output);
  run_program(kMsgbank, {"HELP.HLP"}, dir.path());
  EXPECT_EQ(read_file(dir.file("HELP.TXT")), "3,\"third\"\r\n");
}

TEST(MsgbankProcess, TheHelpRecordFileIsAnOrdinaryKeyedFile) {
  TempDir dir;
  write_file(dir.file("HELP.TXT"), "1,\"a\"\r\n1,\"b\"\r\n2,\"c\"\r\n");
  ASSERT_EQ(run_program(kMsgbank, {"HELP.TXT", "+C"}, dir.path()).exit_status, 0);
  const auto stat = run_program(kMvutil, {"stat", "HELP.HLP"}, dir.path());
  EXPECT_EQ(stat.exit_status, 0);
  EXPECT_EQ(stat.output,
            "--record-length 4\n--page-size 512\n--variable\n--segment 1:4:0x4\n"
            "records: 2\nkey 0: 2 distinct values\nowner name: none\n");
  const auto save = run_program(kMvutil, {"save", "HELP.HLP", "-"}, dir.path());
  EXPECT_EQ(save.output, std::string("8,\x01\0\0\0a\0b\0\r\n6,\x02\0\0\0c\0\r\n", 22));
}

// With its standard input closed, msgbank must not open the help text as
// descriptor 0 and take its answer from there (the text begins with "y"):
// the answer is the end of the input, N, and the message is added.  A full
// standard output is a failure.
TEST(MsgbankProcess, StandardStreams) {
  using lorvik::testing::run_with_streams;
  using lorvik::testing::Streams;
  TempDir dir;
  write_file(dir.file("HELP.TXT"), "1,\"old\"\r\n");
  ASSERT_EQ(run_program(kMsgbank, {"HELP.TXT"}, dir.path()).exit_status, 0);
  write_file(dir.file("NEW.TXT"), "2,\"yes, a new one\"\r\n");
  Streams closed;
  closed.close_input = closed.close_output = closed.close_errors = true;
  EXPECT_EQ(run_with_streams(kMsgbank, {"NEW.TXT", "HELP"}, dir.path(), closed), 0);
  EXPECT_EQ(run_program(kMsgbank, {"HELP.HLP", "BACK"}, dir.path()).exit_status, 0);
  EXPECT_EQ(read_file(dir.file("BACK.TXT")), "1,\"old\"\r\n2,\"yes, a new one\"\r\n");

  Streams full;
  full.output_path = "/dev/full";
  EXPECT_EQ(run_with_streams(kMsgbank, {"HELP.HLP", "AGAIN"}, dir.path(), full), 1);
  EXPECT_EQ(run_with_streams(kMsgbank, {}, dir.path(), full), 1);
}

// The help text of the kill test: `count` messages of two lines each.
std::string generated_text(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    const std::string number = std::to_string(i);
    text += number + ",\"$e1Message " + number + "$e0, first line of its help text\"\r\n";
    text += number + ",\"and a second line\"\r\n";
  }
  return text;
}

pid_t start_msgbank(const std::string& dir, const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    std::vector<std::string> store{kMsgbank};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : store) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(kMsgbank.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

TEST(MsgbankProcess, ALoadKilledPartWayLeavesASoundFileThatNoCreateCompletes) {
  // Enough messages that the load is still running at the last kill: the
  // server answers each request in about twenty times the host's time.
  const int messages = lorvik::testing::keyed_files_on_server() ? 20000 : 200000;
  TempDir dir;
  const std::string text = generated_text(messages);
  write_file(dir.file("HELP.TXT"), text);
  for (const int delay_ms : {150, 400, 900}) {
    const pid_t pid = start_msgbank(dir.path(), {"HELP.TXT", "+C"});
    ASSERT_GT(pid, 0);
    // The delay counts from the moment the help record file is there (the
    // first time; later runs replace the one before).
    for (int i = 0; i < 1000 && !lorvik::testing::keyed_file_exists(dir.file("HELP.HLP")); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;

    const auto verify = run_program(kMvutil, {"verify", "HELP.HLP"}, dir.path());
    EXPECT_EQ(verify.exit_status, 0) << delay_ms << " ms: " << verify.output;

    const auto again = run_program(kMsgbank, {"HELP.TXT", "-C"}, dir.path());
    EXPECT_EQ(again.exit_status, 0) << delay_ms << " ms";
    EXPECT_EQ(again.output, kBanner + "\r\n Converting HELP.TXT to HELP.HLP...\r\n\r\n" +
                                std::to_string(messages) +
                                " record(s) were inserted into HELP.HLP\r\n")
        << delay_ms << " ms";
    const auto exported = run_program(kMsgbank, {"HELP.HLP", "BACK"}, dir.path());
    EXPECT_EQ(exported.exit_status, 0);
    EXPECT_TRUE(read_file(dir.file("BACK.TXT")) == text) << delay_ms << " ms";
    EXPECT_EQ(read_file(dir.file("HELP.TXT")), text);
    if (!killed) std::cerr << "the load ended before the kill at " << delay_ms << " ms\n";
  }
}

}  // namespace
}  // namespace lorvik::msgbank
