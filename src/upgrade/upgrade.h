// UPGRADE, the dictionary upgrade utility: brings an installation of a
// release before 4.00 to the release 4 form.
//
//   PosixTerminal terminal;
//   int status = run_upgrade(parameters, Env::host(), Console::standard(),
//                            mervane::resident_machine(), terminal);
//
// The run: banner; the record manager's presence and version; the switches;
// the terminal session; FILE, FIELD and INDEX opened; Q$Defaults looked up;
// the dictionary phase; then, if the operator converts LORVIK files, the
// view, layout and command file phases; and the closing of every file.
// Exit status 0 at the normal end (also after ESC at the replacement table),
// 1 after every failure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/dos_machine.h"
#include "platform/env.h"
#include "platform/terminal.h"

namespace lorvik::upgrade {

inline constexpr std::string_view kBanner =
    "ZEM/Lorvik Upgrade Utility\r\nLorvik utilities for Linux, Version 4.01a\r\n\r\n";

int run_upgrade(const std::vector<std::string>& parameters, platform::Env& env,
                platform::Console& console, platform::DosMachine& machine,
                platform::Terminal& terminal);
// The same with the time the log header gives as the run's start (the
// host's local time above).
int run_upgrade(const std::vector<std::string>& parameters, platform::Env& env,
                platform::Console& console, platform::DosMachine& machine,
                platform::Terminal& terminal, std::string_view started);

}  // namespace lorvik::upgrade
