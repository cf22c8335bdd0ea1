// A record manager of the tests' own: the real engine behind a host machine,
// with a hook that can answer chosen requests with a failure instead, and
// helpers to fill and read help record files directly.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mervane/engine.h"
#include "mervane/keyed_file_hooks.h"
#include "mervane/resident.h"
#include "msgbank/help_file.h"
#include "msgbank/help_record.h"
#include "platform/dos_machine.h"
#include "recman/recman.h"

namespace lorvik::msgbank {

class TestRecordManager {
 public:
  // The engine asks `hooks` before every step on its keyed files (a
  // FaultKeyedFileHooks fills the disk).
  explicit TestRecordManager(mervane::KeyedFileHooks& hooks = mervane::KeyedFileHooks::none())
      : engine_(platform::Env::host(), hooks) {
    mervane::install_resident(machine_, [this](const mervane::Request& request) {
      const std::int16_t status = fault ? fault(request) : 0;
      if (status == 0) return engine_.execute(request);
      if (!carry_out_failed) return mervane::Reply{status, 0, false};
      mervane::Reply reply = engine_.execute(request);
      reply.status = status;
      return reply;
    });
  }

  platform::DosMachine& machine() { return machine_; }

  // Answers a request with the status it returns, when that is not 0: the
  // request is not carried out, or with carry_out_failed it is carried out
  // and only the answer is a failure (a close that reports an error, say).
  std::function<std::int16_t(const mervane::Request&)> fault;
  bool carry_out_failed = false;

  // A new help record file holding these records.
  void make_help_file(const std::string& name, const std::vector<std::string>& records) {
    recman::Caller caller(recman::kMsgbankPolicy, machine_);
    HelpFile help(caller, name);
    ASSERT_EQ(help.create(), recman::status::ok) << name;
    ASSERT_EQ(help.open(recman::open_mode::normal), recman::status::ok) << name;
    for (const std::string& record : records) {
      ASSERT_EQ(help.insert(bytes_of(record)), recman::status::ok) << name;
    }
    ASSERT_EQ(help.close(), recman::status::ok) << name;
  }

  // Every record of a help record file in key order.
  std::vector<std::string> records_of(const std::string& name) {
    std::vector<std::string> records;
    recman::Caller caller(recman::kMsgbankPolicy, machine_);
    HelpFile help(caller, name);
    EXPECT_EQ(help.open(recman::open_mode::normal), recman::status::ok) << name;
    std::vector<std::uint8_t> buffer(8192);
    std::uint16_t length = 0;
    for (recman::Status status = help.get_first(buffer, length); status.ok();
         status = help.get_next(buffer, length)) {
      records.emplace_back(reinterpret_cast<const char*>(buffer.data()), length);
    }
    EXPECT_EQ(help.close(), recman::status::ok) << name;
    return records;
  }

  static std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  }

 private:
  platform::HostDosMachine machine_;
  mervane::Engine engine_;
};

}  // namespace lorvik::msgbank
