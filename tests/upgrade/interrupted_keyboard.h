// Keys from a script; once they are used up the next key is a Ctrl+C, as if
// the operator had pressed it at the prompt that asked for it.
#pragma once

#include <signal.h>

#include <optional>
#include <string_view>

#include "platform/terminal.h"

namespace lorvik::upgrade::testing {

class InterruptedKeyboard final : public platform::Terminal {
 public:
  explicit InterruptedKeyboard(std::string_view keys)
      : keys_(platform::ScriptedTerminal::stream(keys)) {}
  bool is_keyboard() const override { return false; }
  std::optional<platform::Key> read_key() override {
    if (keys_.keys_left() == 0) ::raise(SIGINT);
    return keys_.read_key();
  }
  void begin_field() override {}
  void draw_field(std::string_view, std::size_t) override {}
  void clear_field(std::size_t) override {}
  void set_cursor_shape(platform::CursorShape) override {}

 private:
  platform::ScriptedTerminal keys_;
};

}  // namespace lorvik::upgrade::testing
