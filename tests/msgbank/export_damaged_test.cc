// Export of a damaged help record file: a key that leads to no record, or a
// scan that ends before the records the file says it holds, is a failure
// with a message, never a short text file reported as the whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "mervane/resident.h"
#include "msgbank/msgbank.h"
#include "platform/console.h"
#include "platform/env.h"
#include "support/files.h"
#include "support/keyed_store.h"
#include "support/temp_dir.h"

namespace lorvik::msgbank {
namespace {

const std::string kBanner =
    "LORVIK Help File Processor (MSGBANK) Version 4.01a\r\n"
    "Lorvik utilities for Linux\r\n"
    "\r\n";

class ExportDamaged : public ::testing::Test {
 protected:
  ExportDamaged() {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
    if (::chdir(dir_.path().c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir_.path();
  }
  ~ExportDamaged() override {
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot go back";
  }

  int run(const std::vector<std::string>& parameters, std::string* output) {
    platform::StringConsole console;
    const int status =
        run_msgbank(parameters, platform::Env::host(), console, mervane::resident_machine());
    *output = console.output();
    return status;
  }

  testing::TempDir dir_;
  std::string previous_;
};

TEST_F(ExportDamaged, FailsWithAMessageInsteadOfAShortText) {
  std::string text;
  for (int n = 1; n <= 40; ++n) text += std::to_string(n) + ",\"message " + std::to_string(n) + "\"\r\n";
  struct Case {
    const char* what;
    std::string damage;         // on the host's database
    std::string server_damage;  // on the server's rows
    std::string message;
    int read;  // the records the text got
    // What the server's engine answers instead, when not the same: it
    // refuses a key entry whose record is gone (status 30) where an SQLite
    // file's walk passes over it.
    std::string server_answer;
  };
  const Case cases[] = {
      {"a key entry whose record is gone",
       "DELETE FROM mervane_record WHERE address = (SELECT min(address) FROM mervane_record)",
       "DELETE FROM mervane.record WHERE file_id = $FILE AND address = "
       "(SELECT min(address) FROM mervane.record WHERE file_id = $FILE)",
       " Error Reading H.HLP.  Its key holds 40 entries for 39 record(s).\r\n", 39,
       " Error Reading H.HLP.  Mervane Status = 30\r\n"},
      {"records that no key entry leads to",
       "DELETE FROM mervane_key WHERE address IN "
       "(SELECT address FROM mervane_record ORDER BY address LIMIT 4)",
       "DELETE FROM mervane.key WHERE file_id = $FILE AND address IN "
       "(SELECT address FROM mervane.record WHERE file_id = $FILE ORDER BY address LIMIT 4)",
       " Error Reading H.HLP.  Its key holds 36 entries for 40 record(s).\r\n", 36, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::write_file(dir_.file("H.TXT"), text);
    std::string output;
    ASSERT_EQ(run({"H.TXT", "+C"}, &output), 0) << output;
    ASSERT_TRUE(testing::damage_keyed_file(dir_.file("H.HLP"), c.damage, c.server_damage));
    EXPECT_EQ(run({"H.HLP", "BACK"}, &output), 1);
    const std::string converting = kBanner + "\r\n Converting H.HLP to BACK.TXT...\r\n";
    if (testing::keyed_files_on_server() && !c.server_answer.empty()) {
      EXPECT_EQ(output, converting + c.server_answer);
    } else {
      EXPECT_EQ(output, converting + c.message + "\r\n" + std::to_string(c.read) +
                            " record(s) were read from H.HLP.\r\n");
    }
    EXPECT_FALSE(testing::file_exists(dir_.file("BACK.TXT")));
  }
}

}  // namespace
}  // namespace lorvik::msgbank
