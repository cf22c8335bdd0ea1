#!/usr/bin/env bash
# UPGRADE on a real terminal (a tmux pane): keys typed into the line editor
# with Home, Del, End, the arrows, Ins and Backspace reach the program as the
# field shows them; after the run, and after a SIGINT in the middle of a
# field, the terminal is in the mode it had before.
# Usage: terminal_session.sh UPGRADE_BINARY OLD_RELEASE_DIR
set -euo pipefail
upgrade=$(realpath "${1:?usage: terminal_session.sh UPGRADE_BINARY OLD_RELEASE_DIR}")
model=$(realpath "${2:?usage: terminal_session.sh UPGRADE_BINARY OLD_RELEASE_DIR}")
command -v tmux > /dev/null || { echo "tmux is not installed (scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d)
socket=
sockets=()
cleanup() {
  for s in "${sockets[@]}"; do tmux -L "$s" kill-server 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; echo "--- pane:" >&2; tmux -L "$socket" capture-pane -p -t t >&2 || true; exit 1; }

# Waits until the pane shows the text (a fixed string); with -x, until a
# whole line of the pane is the text (trailing blanks are not shown).
wait_for() {
  local whole=
  if [ "$1" = -x ]; then whole=x; shift; fi
  for _ in $(seq 1 100); do
    tmux -L "$socket" capture-pane -p -t t | grep -q${whole}F -- "$1" && return 0
    sleep 0.1
  done
  fail "the pane never showed: $1"
}
keys() { tmux -L "$socket" send-keys -t t "$@"; sleep 0.2; }

# Runs upgrade in a new pane with the terminal's mode noted before and after.
start_run() {
  local name=$1
  rm -rf "$work/$name" && mkdir -p "$work/$name/dict"
  cp "$model"/*.DDF "$work/$name/dict/"
  cat > "$work/$name/run.sh" << SCRIPT
cd "$work/$name"
trap 'true' INT   # the shell lives on after Ctrl+C ends upgrade
stty -g > before
"$upgrade" /D:dict /L:upgrade.log
echo \$? > status
stty -g > after
echo RUN-ENDED
sleep 60
SCRIPT
  # A server of its own for each run: a new one on the socket of a server
  # that is still going away may find it gone under it.
  [ -z "$socket" ] || tmux -L "$socket" kill-server 2> /dev/null || true
  socket="lorvik-upgrade-$$-$name"
  sockets+=("$socket")
  tmux -L "$socket" new-session -d -s t -x 100 -y 40 "bash $work/$name/run.sh"
}

# 1. A whole run answered from the keyboard.
start_run keys
wait_for "Replace ':' with"
for _ in 1 2 3 4 5 6 7 8; do keys _ Enter; done
# "1991SALES" becomes "SALES1991": Home, four Del, End, "91", two Left, Ins
# and "19" inserted, Ins off, End, "X" and a Backspace that takes it away.
wait_for '"1991SALES" not valid:'
keys Home DC DC DC DC End 9 1 Left Left IC 1 9 IC End X BSpace
wait_for -x "Enter new name (ESC to leave unchanged) : SALES1991"
keys Enter
wait_for '"QTY_2_" not valid:'
# Three Right, then each Backspace moves left, deletes there and moves left
# again (as Del does): "QTY_2_" becomes "_2_".
keys Right Right Right BSpace BSpace BSpace
wait_for -x "Enter new name (ESC to leave unchanged) : _2_"
keys Home Q U A N T I T Y
wait_for -x "Enter new name (ESC to leave unchanged) : QUANTITY"
keys Enter
wait_for "converting LORVIK files (Y/N)?"
keys y Enter
wait_for "view definitions (ESC to end)"
keys Escape
wait_for "layout definitions (ESC to end)"
keys Escape
wait_for "command files (ESC to end)"
keys Escape
wait_for RUN-ENDED
[ "$(cat "$work/keys/status")" = 0 ] || fail "exit status $(cat "$work/keys/status")"
cmp -s "$work/keys/before" "$work/keys/after" || fail "the terminal mode changed"
grep -qF 'Name changed to - "SALES1991"' "$work/keys/upgrade.log" || fail "SALES1991 not in the log"
grep -qF 'Name changed to - "QUANTITY"' "$work/keys/upgrade.log" || fail "QUANTITY not in the log"

# 2. SIGINT in the middle of a field.
start_run interrupted
wait_for "Replace ':' with"
keys _ Enter
wait_for "Replace '.' with"
keys IC x     # insert mode on, one character typed
keys C-c
wait_for RUN-ENDED
[ "$(cat "$work/interrupted/status")" = 130 ] || fail "exit status $(cat "$work/interrupted/status")"
cmp -s "$work/interrupted/before" "$work/interrupted/after" || fail "the terminal mode changed after SIGINT"
echo "terminal session: OK"
