// The call routine against a stand-in record manager that records every
// interrupt with its registers and request block, and answers as each test
// wants.
#include "recman/recman.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "platform/dos_machine.h"

namespace lorvik::recman {
namespace {

using platform::FarAddress;
using platform::Registers;

// One interrupt as it reached a hook, with AX and BX as they were on entry. The defaulted equality
// lets a test compare a whole log with an expected list in one go, so order and count are checked
// together.
struct Raised {
  std::uint8_t vector;
  std::uint16_t ax, bx;
  friend bool operator==(const Raised&, const Raised&) = default;
};

// Lets a failed log comparison print readable entries. The braces turn the vector into an int,
// because a std::uint8_t would be streamed as a character.
std::ostream& operator<<(std::ostream& out, const Raised& r) {
  return out << std::hex << "int " << int{r.vector} << " ax=" << r.ax << " bx=" << r.bx;
}

// Reads a 16-bit value stored low byte first: the bytes 34 12 give 0x1234. There is no bounds
// check, so b must hold at least at + 2 bytes.
std::uint16_t word(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// A far address lies in the block as offset first, then segment, which is also the order of
// FarAddress's fields. It takes four bytes.
FarAddress address(const std::vector<std::uint8_t>& b, std::size_t at) {
  return FarAddress{word(b, at), word(b, at + 2)};
}

// What the stand-in does with one request block it is given.
struct Answer {
  // Written through the block's status address, and only when the request is taken.
  Status status = status::ok;
  std::uint16_t length = 0;
  bool taken = true;           // multi-user: AL = 0
  std::uint16_t process_id = 7;  // multi-user: the BX that comes back
};

// Hooks three vectors of a host machine. Single-user requests arrive on 0x7B, the multi-user test
// and multi-user requests on 0x2F, and 0x7F is only logged. Both request paths end in request(),
// which takes the next scripted answer. The hooks hold this object's address, so it must stay
// where it was built for as long as its machine is used.
class FakeRecordManager {
 public:
  // resident: vector 0x7B at offset 0x33; multi_user: 0x2F answers AB00.
  FakeRecordManager(std::uint8_t dos_major, bool resident, bool multi_user,
                    std::uint16_t vector_offset = 0x33)
      : machine_(platform::DosVersion{dos_major, 0}) {
    // Without this hook the vector stays unset, while 0x2F and 0x7F are hooked in every case. A
    // test can therefore tell "not resident" from "resident but silent on 0x2F".
    if (resident) {
      machine_.hook(0x7B, FarAddress{vector_offset, 0x0C80}, [this](Registers& r) {
        log.push_back({0x7B, r.ax, r.bx});
        request(r);
      });
    }
    machine_.hook(0x2F, FarAddress{0x100, 0x0C80}, [this, multi_user](Registers& r) {
      // Logged before anything is answered, since BX and AL may be overwritten below and the log
      // has to show what the caller passed in.
      log.push_back({0x2F, r.ax, r.bx});
      if (!multi_user) return;
      if (r.ax == 0xAB00) r.set_al(0x4D);
      if (r.ax == 0xAB01 || r.ax == 0xAB02) {
        const Answer a = request(r);
        r.set_al(a.taken ? 0 : 1);
        // BX changes only for a request that was taken; after a refusal the caller finds its own
        // BX again.
        if (a.taken) r.bx = a.process_id;
      }
    });
    machine_.hook(0x7F, FarAddress{0x180, 0x0C80},
                  [this](Registers& r) { log.push_back({0x7F, r.ax, r.bx}); });
  }

  platform::DosMachine& machine() { return machine_; }

  std::vector<Raised> log;
  std::deque<Answer> answers;                   // one per request; default when empty
  std::vector<std::vector<std::uint8_t>> blocks;  // every request block as raised
  // Where the block's addresses led, for the last request.
  std::span<std::uint8_t> data, position, position_plus_38, key, status;

 private:
  Answer request(const Registers& r) {
    platform::FarMemory& memory = machine_.memory();
    // Far more is asked for than a block holds, so the size that comes back shows how far the
    // memory really extends from that address. The first test relies on this when it expects
    // exactly 28 bytes.
    const std::span<std::uint8_t> block = memory.reach(FarAddress{r.dx, r.ds}, 1000);
    // A copy, taken before the answer is written. The length word in blocks therefore stays as the
    // caller passed it, even though the answer overwrites that word in memory below.
    blocks.emplace_back(block.begin(), block.end());
    const std::vector<std::uint8_t>& b = blocks.back();
    // The far addresses sit at offsets 0 (data), 6 (position block plus 38), 10 (position block),
    // 16 (key) and 22 (status word). The spans point into the caller's own memory, so they are
    // valid only while those buffers live, and the next request replaces them.
    data = memory.reach(address(b, 0), 0x10000);
    position_plus_38 = memory.reach(address(b, 6), 1000);
    position = memory.reach(address(b, 10), 1000);
    key = memory.reach(address(b, 16), 1000);
    status = memory.reach(address(b, 22), 1000);
    Answer a;
    // Answers are used up in order, refused ones included. With none left, the default applies:
    // status ok, length 0, taken, process identifier 7.
    if (!answers.empty()) {
      a = answers.front();
      answers.pop_front();
    }
    // A refusal leaves the status and length words alone, so a caller that raises the same request
    // again does so with its block unchanged.
    if (!a.taken) return a;
    // The two results go to different places: the status through the far address held in the
    // block, the length into the block itself at offset 4.
    memory.write_word(address(b, 22), static_cast<std::uint16_t>(a.status.code()));
    memory.write_word(FarAddress{static_cast<std::uint16_t>(r.dx + 4), r.ds}, a.length);
    return a;
  }

  platform::HostDosMachine machine_;
};

TEST(RecordManagerCall, BuildsTheRequestBlockOverTheCallersBuffers) {
  FakeRecordManager fake(6, true, false);
  Caller caller(kDeftransPolicy, fake.machine());
  PositionBlock pos{};
  pos[0] = 0x99;
  std::array<std::uint8_t, 300> data{};
  std::string key_text = "DICT\\FILE.DDF";
  std::vector<std::uint8_t> key(key_text.begin(), key_text.end());
  key.push_back(0);
  std::uint16_t length = 0x1234;
  // 77 differs from the 0x1234 passed in, so the check at the end shows that the length was really
  // copied back.
  fake.answers.push_back({status::ok, 77});

  EXPECT_EQ(caller.record_manager_call(op::get_greater, pos, data, length, key, -3), status::ok);

  ASSERT_EQ(fake.blocks.size(), 1u);
  const std::vector<std::uint8_t>& b = fake.blocks[0];
  ASSERT_EQ(b.size(), 28u);
  EXPECT_EQ(word(b, 4), 0x1234);                // the length as passed
  EXPECT_EQ(word(b, 14), op::get_greater);      // operation
  EXPECT_EQ(b[20], 255);                        // key buffer length
  // The key number travels as one signed byte: -3 is 256 - 3 = 253, or 0xFD.
  EXPECT_EQ(b[21], 0xFD);                       // key number -3
  EXPECT_EQ(word(b, 26), 0x6176);
  // Only with equal segments does the difference of the two offsets, checked next, stand for a
  // distance in bytes.
  EXPECT_EQ(word(b, 8), word(b, 12));           // same segment
  EXPECT_EQ(word(b, 6), word(b, 10) + 38);
  // Each address reaches exactly the caller's buffer.
  EXPECT_EQ(fake.data.data(), data.data());
  EXPECT_EQ(fake.data.size(), data.size());
  EXPECT_EQ(fake.position.data(), pos.data());
  EXPECT_EQ(fake.position.size(), 128u);
  EXPECT_EQ(fake.position_plus_38.data(), pos.data() + 38);
  EXPECT_EQ(fake.key.data(), key.data());
  EXPECT_EQ(fake.key.size(), key.size());
  // The status word was cleared before the interrupt.
  ASSERT_EQ(fake.status.size(), 2u);
  // The multi-user test comes first and goes unanswered, so the request itself is raised on 0x7B
  // with AX and BX both 0.
  EXPECT_EQ(fake.log, (std::vector<Raised>{{0x2F, 0xAB00, 0}, {0x7B, 0, 0}}));
  EXPECT_EQ(length, 77);
  EXPECT_FALSE(caller.multi_user());
}

TEST(RecordManagerCall, StatusWordStartsCleared) {
  FakeRecordManager fake(6, true, false);
  Caller caller(kMsgbankPolicy, fake.machine());
  PositionBlock pos{};
  std::array<std::uint8_t, 4> data{};
  std::uint16_t length = 4;
  // Starts as a nonzero value, so the 0 expected at the end proves both that the hook ran and that
  // it read a cleared word.
  std::uint16_t status_seen = 0xFFFF;
  // A record manager that writes nothing: the status is what the caller left.
  fake.machine().hook(0x7B, FarAddress{0x33, 0x0C80}, [&](Registers& r) {
    platform::FarMemory& memory = fake.machine().memory();
    const std::span<std::uint8_t> block = memory.reach(FarAddress{r.dx, r.ds}, 28);
    std::vector<std::uint8_t> b(block.begin(), block.end());
    status_seen = *memory.read_word(address(b, 22));
  });
  // The hook leaves the status word alone, so ok here is simply the caller's own zero read back.
  // The empty key is accepted too.
  EXPECT_EQ(caller.record_manager_call(op::close, pos, data, length, {}, 0), status::ok);
  EXPECT_EQ(status_seen, 0);
}

// Two ways of being absent: no handler at all, or a handler whose offset is not 0x33. These two
// policies look at the vector first and answer without raising anything.
TEST(RecordManagerCall, NotResidentAnswers20WithoutAnyRequest) {
  struct Case {
    const char* name;
    CallPolicy policy;
    bool hooked;
    std::uint16_t vector_offset;
  };
  const Case cases[] = {
      {"DEFTRANS, nothing hooked", kDeftransPolicy, false, 0x33},
      {"MSGBANK, nothing hooked", kMsgbankPolicy, false, 0x33},
      {"DEFTRANS, another program on the vector", kDeftransPolicy, true, 0x34},
      {"MSGBANK, another program on the vector", kMsgbankPolicy, true, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRecordManager fake(6, c.hooked, true, c.vector_offset);
    Caller caller(c.policy, fake.machine());
    PositionBlock pos{};
    std::array<std::uint8_t, 10> data{};
    std::uint16_t length = 10;
    // Repeated, so that a first refusal cannot turn into a request on a later call.
    for (int call = 0; call < 3; ++call) {
      EXPECT_EQ(caller.record_manager_call(op::open, pos, data, length, data, 0), status::not_resident);
    }
    EXPECT_EQ(caller.record_manager_call_fixed(op::close, pos, data, data, 0), status::not_resident);
    EXPECT_TRUE(fake.log.empty());  // not even the multi-user test
    EXPECT_FALSE(caller.multi_user_checked());
    EXPECT_EQ(length, 10);
  }
}

TEST(RecordManagerCall, UpgradeSkipsTheVectorTestButNeverTakesSilenceForSuccess) {
  {
    // Its own start-up test decides; the call goes through whatever the
    // vector's offset.
    FakeRecordManager fake(6, true, false, 0x40);
    Caller caller(kUpgradePolicy, fake.machine());
    PositionBlock pos{};
    std::array<std::uint8_t, 10> data{};
    std::uint16_t length = 10;
    fake.answers.push_back({status::file_not_found, 0});
    EXPECT_EQ(caller.record_manager_call(op::open, pos, data, length, data, 0),
              status::file_not_found);
    // Only the last entry is compared, because under DOS 6 the multi-user test on 0x2F is logged
    // before it.
    EXPECT_EQ(fake.log.back(), (Raised{0x7B, 0, 0}));
  }
  {
    // Nothing at all on the vector: nothing performed the request.
    FakeRecordManager fake(6, false, false);
    Caller caller(kUpgradePolicy, fake.machine());
    PositionBlock pos{};
    std::array<std::uint8_t, 10> data{};
    std::uint16_t length = 10;
    // The status word starts at zero, which reads as success, so the caller has to notice by other
    // means that no handler ran.
    EXPECT_EQ(caller.record_manager_call(op::open, pos, data, length, data, 0), status::not_resident);
  }
}

TEST(RecordManagerCall, PresenceTestOnlyOnceAndNeverUnderDos2) {
  struct Case {
    std::uint8_t dos_major;
    bool multi_user_answers;
    std::vector<Raised> expected;
    bool multi_user;
  };
  const Case cases[] = {
      {2, true, {{0x7B, 0, 0}, {0x7B, 0, 0}}, false},
      {3, false, {{0x2F, 0xAB00, 0}, {0x7B, 0, 0}, {0x7B, 0, 0}}, false},
      {6, false, {{0x2F, 0xAB00, 0}, {0x7B, 0, 0}, {0x7B, 0, 0}}, false},
      {3, true, {{0x2F, 0xAB00, 0}, {0x2F, 0xAB01, 0}, {0x2F, 0xAB02, 7}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.dos_major});
    FakeRecordManager fake(c.dos_major, true, c.multi_user_answers);
    Caller caller(kMsgbankPolicy, fake.machine());
    PositionBlock pos{};
    std::array<std::uint8_t, 10> data{};
    std::uint16_t length = 10;
    EXPECT_EQ(caller.record_manager_call(op::get_first, pos, data, length, data, 0), status::ok);
    EXPECT_EQ(caller.record_manager_call(op::get_next, pos, data, length, data, 0), status::ok);
    EXPECT_EQ(fake.log, c.expected);
    // Holds under DOS 2 as well, where the question is settled without an interrupt.
    EXPECT_TRUE(caller.multi_user_checked());
    EXPECT_EQ(caller.multi_user(), c.multi_user);
  }
}

// With DEFTRANS the length comes back for statuses 0 and 22 but not for 4 or 9; in the UPGRADE and
// MSGBANK cases here it comes back for errors as well.
TEST(RecordManagerCall, LengthCopiedBackAsEachProgramDoes) {
  struct Case {
    const char* name;
    CallPolicy policy;
    Status answered;
    bool copied;
  };
  const Case cases[] = {
      {"DEFTRANS 0", kDeftransPolicy, status::ok, true},
      {"DEFTRANS 22", kDeftransPolicy, status::data_buffer_short, true},
      {"DEFTRANS 4", kDeftransPolicy, status::key_not_found, false},
      {"DEFTRANS 9", kDeftransPolicy, status::end_of_file, false},
      {"UPGRADE 22", kUpgradePolicy, status::data_buffer_short, true},
      {"UPGRADE 4", kUpgradePolicy, status::key_not_found, true},
      {"MSGBANK 22", kMsgbankPolicy, status::data_buffer_short, true},
      {"MSGBANK 12", kMsgbankPolicy, status::file_not_found, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRecordManager fake(6, true, false);
    Caller caller(c.policy, fake.machine());
    PositionBlock pos{};
    std::array<std::uint8_t, 100> data{};
    std::uint16_t length = 100;
    // 1234 is neither the 100 passed in nor the buffer's size, so the final value of length shows
    // whether it was copied.
    fake.answers.push_back({c.answered, 1234});
    EXPECT_EQ(caller.record_manager_call(op::get_equal, pos, data, length, data, 0), c.answered);
    EXPECT_EQ(length, c.copied ? 1234 : 100);
  }
}

// Three calls use up six answers: two, then one, then three. Each refusal is followed by interrupt
// 0x7F with AX 0x0200 and then the same request again. AB01 with BX 0 is used until a request has
// been taken; from then on it is AB02 with the identifier kept, 0x42.
TEST(RecordManagerCall, MultiUserRequestsCarryTheProcessIdentifierAndWaitWhenNotTaken) {
  FakeRecordManager fake(5, true, true);
  Caller caller(kUpgradePolicy, fake.machine());
  PositionBlock pos{};
  std::array<std::uint8_t, 10> data{};
  std::uint16_t length = 10;
  fake.answers = {
      {status::ok, 0, false, 0x5555},  // not taken: the identifier that comes back is not kept
      {status::ok, 3, true, 0x0042},   // taken: the identifier is kept
      {status::duplicate_key, 0, true, 0x0077},  // later requests keep the first identifier
      {status::ok, 0, false, 0},
      {status::ok, 0, false, 0},
      {status::end_of_file, 0, true, 0x0042},
  };
  EXPECT_EQ(caller.record_manager_call(op::insert, pos, data, length, data, 0), status::ok);
  // The 3 comes from the second answer, the one that was taken; the refused attempt wrote no
  // length.
  EXPECT_EQ(length, 3);
  EXPECT_EQ(caller.process_id(), 0x42);
  EXPECT_EQ(caller.record_manager_call(op::insert, pos, data, length, data, 0),
            status::duplicate_key);
  EXPECT_EQ(caller.process_id(), 0x42);
  EXPECT_EQ(caller.record_manager_call(op::get_next, pos, data, length, data, 0),
            status::end_of_file);
  EXPECT_EQ(fake.log, (std::vector<Raised>{{0x2F, 0xAB00, 0},
                                           {0x2F, 0xAB01, 0},
                                           {0x7F, 0x0200, 0},
                                           {0x2F, 0xAB01, 0},
                                           {0x2F, 0xAB02, 0x42},
                                           {0x2F, 0xAB02, 0x42},
                                           {0x7F, 0x0200, 0},
                                           {0x2F, 0xAB02, 0x42},
                                           {0x7F, 0x0200, 0},
                                           {0x2F, 0xAB02, 0x42}}));
}

TEST(RecordManagerCall, FixedLengthOfEachProgram) {
  struct Case {
    CallPolicy policy;
    std::uint16_t length;
  };
  const Case cases[] = {{kDeftransPolicy, 4090}, {kUpgradePolicy, 4096}, {kMsgbankPolicy, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    FakeRecordManager fake(6, true, false);
    Caller caller(c.policy, fake.machine());
    PositionBlock pos{};
    // As large as the smallest fixed length, so two of the three policies claim more bytes than
    // the buffer has.
    std::vector<std::uint8_t> data(600);
    fake.answers.push_back({status::data_buffer_short, 9});
    EXPECT_EQ(caller.record_manager_call_fixed(op::get_equal, pos, data, data, 1),
              status::data_buffer_short);
    ASSERT_EQ(fake.blocks.size(), 1u);
    // The claimed length depends on the policy alone: 4090 goes into the block although the buffer
    // holds 600 bytes.
    EXPECT_EQ(word(fake.blocks[0], 4), c.length);
    EXPECT_EQ(fake.data.size(), 600u);  // the buffer's real size goes with it
  }
}

}  // namespace
}  // namespace lorvik::recman
