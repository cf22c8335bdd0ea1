// Each status of the table answered by the engine where its meaning says:
// one request, after the steps that set the scene, per status.  A status the
// table gains needs a scene here, or a line in kAnsweredElsewhere naming the
// tests that bring it about.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "engine_client.h"
#include "mervane/engine.h"
#include "recman/interface.h"
#include "recman/status.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lorvik::mervane {
namespace {

using recman::Status;
using testing::Block;
using testing::Bytes;
using testing::bytes;
using testing::cat;
using testing::Client;
using testing::le16;
using testing::le32;
using testing::spec_bytes;
namespace op = recman::op;
namespace status = recman::status;

// A file of 12-byte records: a 4-byte number (key 0, unique, not
// modifiable) and an 8-byte name (key 1, duplicates, modifiable).
Bytes row(std::uint32_t n, std::string_view name) {
  Bytes text = bytes(name);
  // Pads a short name with blanks and cuts a long one, so "again" becomes "again" and three blanks
  // and the row stays at 12 bytes.
  text.resize(8, ' ');
  return cat({le32(n), text});
}

// What one request needs: a directory, an engine, a client and one position block. Each test
// builds its own, so no file or open position carries over from one status to the next.
struct Scene {
  Scene() : path(dir.file("num.dat")) {}

  // Creates the numbered file, opens it (mode 0) and inserts rows 1 and 2.
  std::int16_t open_numbered() {
    // A status other than zero ends the set-up at once and becomes its answer. The request for
    // status ok relies on this, since it returns the result of the whole set-up.
    if (const std::int16_t st = client.create(path, spec_bytes(12, 512, {{1, 4, 0x04}, {5, 8, 0x03}}))) {
      return st;
    }
    if (const std::int16_t st = client.open(pos, path)) return st;
    if (const std::int16_t st = client.insert(pos, row(1, "one"))) return st;
    return client.insert(pos, row(2, "two"));
  }
  // A request with data and key buffers of the sizes given.
  std::int16_t request(std::int16_t operation, Bytes data, std::uint16_t data_length, Bytes key,
                       std::int8_t key_number) {
    return client.call(operation, pos, data, data_length, key, key_number).status;
  }

  // The order of these members matters. The path is made from the directory and the client from
  // the engine, so each must come after what it uses; on destruction the engine goes before its
  // directory does.
  lorvik::testing::TempDir dir;
  Engine engine;
  Client client{engine};
  Block pos{};
  std::string path;
};

// One row of the table: a status and the steps that should end in it.
struct Answer {
  Status status;
  std::function<std::int16_t(Scene&)> request;  // the last request's answer
};
// Googletest prints a parameter through this, so a failed test shows the status and not the raw
// bytes of the function object.
void PrintTo(const Answer& a, std::ostream* os) { *os << a.status; }

// The set-up steps inside a scene drop their own results, so a step that fails shows up only as a
// wrong last answer. Each scene should leave one thing wrong, or another status may be answered
// first.
const Answer kAnswers[] = {
    {status::ok, [](Scene& s) { return s.open_numbered(); }},
    {status::bad_operation,
     [](Scene& s) {
       s.open_numbered();
       // Both buffers are large enough for this file, which leaves the operation number as the
       // only thing to refuse.
       return s.request(77, Bytes(12), 12, Bytes(255), 0);
     }},
    {status::not_open, [](Scene& s) { return s.client.get(op::get_first, s.pos, 0).status; }},
    {status::key_not_found,
     [](Scene& s) {
       s.open_numbered();
       return s.client.get(op::get_equal, s.pos, 0, le32(9)).status;
     }},
    {status::duplicate_key,
     [](Scene& s) {
       s.open_numbered();
       // Only the number 1 clashes; the name goes to key 1, which takes duplicates anyway.
       return s.client.insert(s.pos, row(1, "again"));
     }},
    {status::bad_key_number,
     [](Scene& s) {
       s.open_numbered();
       // The file has keys 0 and 1 only.
       return s.client.get(op::get_first, s.pos, 5).status;
     }},
    {status::no_current_record,
     [](Scene& s) {
       s.open_numbered();
       s.client.close(s.pos);
       s.client.open(s.pos, s.path);  // nothing read since the open
       return s.client.erase(s.pos);
     }},
    {status::end_of_file,
     [](Scene& s) {
       s.open_numbered();
       // Stands on row 2, the highest number, so the next step along key 0 runs off the end.
       s.client.get(op::get_last, s.pos, 0);
       return s.client.get(op::get_next, s.pos, 0).status;
     }},
    {status::key_not_modifiable,
     [](Scene& s) {
       s.open_numbered();
       // Makes row 1 current. The update then changes its number from 1 to 7 and keeps the name,
       // so the refusal comes from key 0 and not from the modifiable key 1.
       s.client.get(op::get_equal, s.pos, 0, le32(1));
       return s.client.update(s.pos, row(7, "one"));
     }},
    {status::bad_file_name,
     [](Scene& s) {
       // The key buffer carries the file name, here a lone zero byte and so an empty name.
       Bytes owner{0};
       return s.request(op::open, owner, 1, Bytes{0}, 0);
     }},
    {status::file_not_found,
     [](Scene& s) { return s.client.open(s.pos, s.dir.file("absent.dat")); }},
    {status::key_buffer_short,
     [](Scene& s) {
       s.open_numbered();
       // Two bytes are given for a key of four, while the data buffer has its full 12.
       return s.request(op::get_equal, Bytes(12), 12, Bytes(2), 0);
     }},
    {status::data_buffer_short,
     [](Scene& s) {
       s.open_numbered();
       // The request offers 4 bytes for a 12-byte record. Compare the scene for
       // data_beyond_buffer, where the stated length is right and the buffer itself is too small.
       return s.client.get(op::get_first, s.pos, 0, {}, 4).status;
     }},
    {status::bad_page_size,
     [](Scene& s) { return s.client.create(s.path, spec_bytes(12, 700, {{1, 4, 0}})); }},
    {status::bad_key_count,
     [](Scene& s) { return s.client.create(s.path, spec_bytes(12, 512, {})); }},
    {status::bad_record_length,
     [](Scene& s) { return s.client.create(s.path, spec_bytes(0, 512, {{1, 4, 0}})); }},
    {status::bad_key_length,
     [](Scene& s) { return s.client.create(s.path, spec_bytes(12, 512, {{10, 8, 0}})); }},
    {status::not_a_keyed_file,
     [](Scene& s) {
       lorvik::testing::write_file(s.path, "plain text, no keyed file");
       return s.client.open(s.pos, s.path);
     }},
    {status::bad_data_length,
     [](Scene& s) {
       s.open_numbered();
       // Five bytes where the file's fixed record length is 12.
       return s.client.insert(s.pos, Bytes(5, 'x'));
     }},
    {status::bad_address,
     [](Scene& s) {
       s.open_numbered();
       // The address goes in through the first four bytes of the data buffer, which is then
       // widened to 12 so that a record would fit and only the address can be refused.
       Bytes address = le32(999999);
       address.resize(12);
       return s.request(op::get_direct, address, 12, Bytes(255), 0);
     }},
    {status::read_only,
     [](Scene& s) {
       s.open_numbered();
       s.client.close(s.pos);
       s.client.open(s.pos, s.path, recman::open_mode::read_only);
       // Row 3 is new and well formed, so nothing but the open mode stands against it.
       return s.client.insert(s.pos, row(3, "three"));
     }},
    {status::bad_collating_sequence,
     [](Scene& s) { return s.client.create(s.path, spec_bytes(12, 512, {{1, 4, 0x20}})); }},
    {status::bad_owner,
     [](Scene& s) {
       s.open_numbered();
       // The owner name ends in a zero byte and is passed in both the data and the key buffer, 7
       // bytes for "secret".
       Bytes owner = bytes("secret");
       owner.push_back(0);
       s.request(op::set_owner, owner, static_cast<std::uint16_t>(owner.size()), owner, 0);
       // The owner set on the open file must outlast the close, or the open with another name
       // would succeed.
       s.client.close(s.pos);
       return s.client.open(s.pos, s.path, 0, "wrong");
     }},
    {status::owner_already_set,
     [](Scene& s) {
       s.open_numbered();
       Bytes owner = bytes("secret");
       owner.push_back(0);
       const auto n = static_cast<std::uint16_t>(owner.size());
       s.request(op::set_owner, owner, n, owner, 0);
       // The same request as the one before it, name included; it is refused only because the
       // first has taken effect.
       return s.request(op::set_owner, owner, n, owner, 0);
     }},
    {status::bad_access_mode,
     [](Scene& s) {
       s.open_numbered();
       Bytes owner = bytes("secret");
       owner.push_back(0);
       // For this operation the key number carries the access mode: the owner scenes above pass 0,
       // and 9 is out of range.
       return s.request(op::set_owner, owner, static_cast<std::uint16_t>(owner.size()), owner, 9);
     }},
    {status::file_exists,
     [](Scene& s) {
       s.client.create(s.path, spec_bytes(12, 512, {{1, 4, 0}}));
       // The -1 forbids replacing a file. Without it, a create over a closed file replaces that
       // file.
       return s.client.create(s.path, spec_bytes(12, 512, {{1, 4, 0}}), -1);
     }},
    {status::bad_specification,
     [](Scene& s) {
       Bytes spec = spec_bytes(12, 512, {{1, 4, 0}});
       // The specification is sound, but the stated length of 10 ends before the whole of it has
       // been given.
       return s.request(op::create, spec, 10, Client::name_bytes(s.path), 0);
     }},
    {status::bad_open_mode, [](Scene& s) {
       s.open_numbered();
       s.client.close(s.pos);
       return s.client.open(s.pos, s.path, 9);
     }},
    {status::file_in_use,
     [](Scene& s) {
       s.open_numbered();
       // The position block still holds the file open, so this create may not replace it, although
       // the call allows replacing.
       return s.client.create(s.path, spec_bytes(12, 512, {{1, 4, 0}}));
     }},
    {status::data_beyond_buffer,
     [](Scene& s) {
       s.open_numbered();
       // The length claims 12 bytes over a buffer that has 4, so the length alone would pass and
       // the engine has to look at the buffer's real size.
       return s.request(op::get_first, Bytes(4), 12, Bytes(255), 0);
     }},
};

// Statuses brought about by other tests, with the reason they need a scene
// of their own.
const std::pair<Status, const char*> kAnsweredElsewhere[] = {
    {status::io_error, "a failing host write: keyed_file_faults_test"},
    {status::disk_full, "a full disk: read_only_access_test, keyed_file_faults_test"},
    {status::not_resident, "answered by the call routine: recman_test"},
    {status::position_block_short, "a short position block mapped: engine_test"},
    {status::cannot_create, "a failing host write during create: keyed_file_faults_test"},
    {status::keys_disagree, "a file damaged beside the engine: record_address_test"},
    {status::bad_key_type, "an extended key type: engine_test"},
    {status::newer_schema, "a schema version written beside the engine: engine_test"},
    {status::no_write_permission, "another user's file: read_only_access_test"},
    {status::read_only_medium, "a read-only mount, which no test can make"},
};

// Holds no state of its own; the parameter brings the steps and the test body makes the scene.
class StatusAnswer : public ::testing::TestWithParam<Answer> {};

TEST_P(StatusAnswer, IsWhatTheEngineAnswers) {
  Scene scene;
  // The raw code is wrapped as a Status so that both sides compare, and print on failure, as the
  // same type.
  EXPECT_EQ(Status(GetParam().request(scene)), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Table, StatusAnswer, ::testing::ValuesIn(kAnswers));

// Keeps the two lists and the engine's status table in step, so that a status added to the table
// without a scene or a named test fails here.
TEST(StatusAnswers, EveryStatusOfTheTableHasItsScene) {
  std::set<std::int16_t> covered;
  for (const Answer& a : kAnswers) covered.insert(a.status.code());
  for (const auto& [st, where] : kAnsweredElsewhere) {
    // The insert reports false when the code is already covered, which catches a line that has
    // become needless because the status gained a scene.
    EXPECT_TRUE(covered.insert(st.code()).second) << st << " has a scene here and " << where;
  }
  for (const recman::StatusInfo& info : recman::kStatusTable) {
    EXPECT_TRUE(covered.count(info.code) == 1) << info.code << " (" << info.name << ") has no scene";
  }
}

}  // namespace
}  // namespace lorvik::mervane
