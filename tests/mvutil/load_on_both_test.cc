// A load of many records (more than one request holds) gives the same file
// on the host and on the database server: the same records in the order of
// each key (duplicates in the order loaded), the same refusals with the same
// messages, the same counts.  In a server run the second file is the
// server's; in a plain run both are host files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mvutil_runner.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lorvik::mvutil {
namespace {

constexpr int kRecords = 20000;

// 8-byte records: a unique 5-digit key, a key of three values that repeat,
// and two bytes more.  The unique values do not follow the order loaded.
std::string record(int i) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05d", (i * 7919) % 100000);
  return std::string(digits) + static_cast<char>('A' + i % 3) + "xy";
}

std::vector<std::string> records(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back(record(i));
  return out;
}

// The sequential file of `rs` in the order of the key at `offset` (of
// `length` bytes): equal values keep the order given.
std::string in_key_order(std::vector<std::string> rs, std::size_t offset, std::size_t length) {
  std::stable_sort(rs.begin(), rs.end(), [&](const std::string& a, const std::string& b) {
    return a.compare(offset, length, b, offset, length) < 0;
  });
  return seq(rs);
}

struct Case {
  const char* what;
  std::vector<std::string> held;  // loaded first
  std::string input;              // then loaded
  bool skip_existing;
  int status;
  std::string output;
  std::string error;  // after "mvutil: SEQFILE: "
  std::vector<std::string> after;  // what the file holds then
};

std::vector<Case> cases() {
  const std::string refused =
      "status 5 (the key value is already present in a key that allows no duplicates)";
  std::vector<std::string> upto = records(0, 15000);
  std::vector<Case> out;
  out.push_back({"every record", {}, seq(records(0, kRecords)), false, 0,
                 "20000 records loaded\n", "", records(0, kRecords)});
  // Record 15,001 of the input is there already.
  const std::vector<std::string> held = {"99999Bzz", record(15000), "00007Czz"};
  std::vector<std::string> with_held = held;
  with_held.insert(with_held.end(), upto.begin(), upto.end());
  out.push_back({"a unique key already there", held, seq(records(0, kRecords)), false, 1, "",
                 "record 15001 not inserted: " + refused + "; the file holds 15003 records\n",
                 with_held});
  std::vector<std::string> skipped = held;
  for (int i = 0; i < kRecords; ++i) {
    if (i != 15000) skipped.push_back(record(i));
  }
  out.push_back({"a unique key already there, skipped", held, seq(records(0, kRecords)), true, 0,
                 "19999 records loaded, 1 skipped (a unique key already present)\n", "",
                 skipped});
  // Record 12,000 repeats the unique key of record 5.
  std::vector<std::string> repeated = records(0, kRecords);
  repeated[11999] = record(5).substr(0, 5) + "Qqq";
  out.push_back({"a unique key repeated in the input", {}, seq(repeated), false, 1, "",
                 "record 12000 not inserted: " + refused + "; the file holds 11999 records\n",
                 records(0, 11999)});
  // Record 17,000 is cut short.
  out.push_back({"a record cut short", {}, seq(records(0, 16999)) + "8,short\r\n", false, 1, "",
                 "record 17000: ends after 7 of its 8 bytes; the file holds 16999 records\n",
                 records(0, 16999)});
  return out;
}

const char* host_temp() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

TEST(LoadOnBoth, TheSameFileTheSameAnswers) {
  testing::TempDir host(host_temp());
  testing::TempDir served;  // on the server in a server run
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const std::string seq_name = host.file("IN.SEQ");
    testing::write_file(seq_name, c.input);
    std::string saved[2][2];
    int dir_index = 0;
    for (const testing::TempDir* dir : {&host, &served}) {
      const std::string name = dir->file("DATA.DAT");
      ASSERT_EQ(mvutil({"create", name, "--record-length", "8", "--segment", "1:5:0", "--segment",
                        "6:1:0x01", "--replace"})
                    .status,
                0);
      if (!c.held.empty()) {
        ASSERT_EQ(mvutil({"load", name, "-"}, platform::Env::host(), seq(c.held)).status, 0);
      }
      std::vector<std::string> args = {"load", name, seq_name};
      if (c.skip_existing) args.push_back("--skip-existing");
      const Outcome loaded = mvutil(args);
      EXPECT_EQ(loaded.status, c.status) << dir->path();
      EXPECT_EQ(loaded.output, c.output) << dir->path();
      EXPECT_EQ(loaded.errors, c.error.empty() ? "" : "mvutil: " + seq_name + ": " + c.error)
          << dir->path();
      for (int key = 0; key < 2; ++key) {
        const std::string out = host.file("OUT" + std::to_string(dir_index) + ".SEQ");
        ASSERT_EQ(mvutil({"save", name, out, "--key", std::to_string(key)}).status, 0);
        saved[dir_index][key] = testing::read_file(out);
      }
      ++dir_index;
    }
    EXPECT_TRUE(saved[0][0] == in_key_order(c.after, 0, 5)) << "key 0, host";
    EXPECT_TRUE(saved[0][1] == in_key_order(c.after, 5, 1)) << "key 1, host";
    EXPECT_TRUE(saved[1][0] == saved[0][0]) << "key 0, the two files differ";
    EXPECT_TRUE(saved[1][1] == saved[0][1]) << "key 1, the two files differ";
  }
}

}  // namespace
}  // namespace lorvik::mvutil
