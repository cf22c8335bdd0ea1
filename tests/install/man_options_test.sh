#!/usr/bin/env bash
# Every option a program accepts appears in its manual page.  The options are
# taken from what the program itself prints about them (its usage text, and
# for every program its --help, and for mvutil its help of every command), so
# an option added to a program
# without a word in its page fails here.
# Usage: man_options_test.sh MAN_DIR BIN_DIR PROGRAM...
set -uo pipefail
man_dir=${1:?usage: man_options_test.sh MAN_DIR BIN_DIR PROGRAM...}
bin_dir=$(cd "${2:?usage: man_options_test.sh MAN_DIR BIN_DIR PROGRAM...}" && pwd)
shift 2
[ $# -gt 0 ] || { echo "no programs given"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The page's text with the roff escapes that may stand inside an option
# taken out: \- for a hyphen, font changes, \c and \&.
page_text() {
  sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\c//g' -e 's/\\&//g' "$1"
}

# The usage text a program prints when it is started without arguments.
usage_of() {
  (cd "$work" && "$bin_dir/$1" < /dev/null 2>&1)
}

# DOS-style switches (/D:, +C, -C) in a usage text; /?: is a placeholder.
dos_switches() {
  grep -Eo '/[A-Za-z]:|[+-][A-Z]\>' | grep -v '^/?:' | sort -u
}

for program in "$@"; do
  # UPGRADE is installed, with its page, as lorvik-upgrade.
  page_name=$program
  [ "$program" = upgrade ] && page_name=lorvik-upgrade
  page="$man_dir/$page_name.1"
  [ -f "$page" ] || { fail "$program: no manual page $page"; continue; }
  text=$(page_text "$page")
  minimum=1
  case "$program" in
    deftrans|msgbank)
      options=$(usage_of "$program" | dos_switches) ;;
    keycomp)
      options=$(usage_of "$program" | dos_switches)
      minimum=0 ;;
    upgrade)
      # upgrade prints no DOS usage text; its --help names the switches.
      options=$("$bin_dir/upgrade" --help | dos_switches) ;;
    mvutil)
      help=$("$bin_dir/mvutil" --help)
      commands=$(printf '%s\n' "$help" | sed -n 's/^ *mvutil \([a-z][a-z]*\).*/\1/p' | sort -u)
      [ -n "$commands" ] || fail "mvutil --help names no command"
      options=$(for c in $commands; do
                  "$bin_dir/mvutil" help "$c" || echo "FAILED: mvutil help $c"
                done; printf '%s\n' "$help")
      if grep -q '^FAILED' <<<"$options"; then fail "$(grep '^FAILED' <<<"$options")"; fi
      options=$(grep -Eo -- '--[a-z][a-z-]*' <<<"$options" | sort -u)
      for c in $commands; do
        grep -Eq "^\.B (mvutil )?$c\$" <<<"$text" || fail "mvutil.1 does not describe the command $c"
      done ;;
    *)
      fail "$program: the test does not know where its options are listed"
      continue ;;
  esac
  count=$(printf '%s\n' $options | grep -c .)
  options+=" --help --version"
  [ "$count" -ge "$minimum" ] || fail "$program: found no options in what it prints"
  for option in $options; do
    grep -qF -- "$option" <<<"$text" || fail "$page_name.1 does not mention $option"
  done
  echo "$program: $count options, each in $page_name.1"
done
exit "$failed"
