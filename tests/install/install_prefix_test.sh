#!/usr/bin/env bash
# `cmake --install` into a temporary prefix puts every program, its manual
# page (compressed), the documentation and the samples under that prefix and
# nowhere else, and each installed program runs from there: its version and
# the usage texts
# of the DOS-style programs, the sample help text loaded by the installed
# msgbank and checked by the installed mvutil, a file definition of the
# sample dictionary translated by the installed deftrans and compiled by the
# installed keycomp.
# Usage: install_prefix_test.sh BUILD_DIR SOURCE_DIR PROGRAM...
set -uo pipefail
build=$(cd "${1:?usage: install_prefix_test.sh BUILD_DIR SOURCE_DIR PROGRAM...}" && pwd)
source_dir=$(cd "${2:?usage: install_prefix_test.sh BUILD_DIR SOURCE_DIR PROGRAM...}" && pwd)
shift 2
programs=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# expect NAME WANTED_STATUS WANTED_OUTPUT STATUS OUTPUT
expect() {
  [ "$4" = "$2" ] || fail "$1: exit status $4, wanted $2"
  [ "$5" = "$3" ] || fail "$1: output differs:"$'\n'"$(printf '%s' "$5" | od -c | head -20)"
}

if ! cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

# Everything installed is under the prefix, and is what was wanted.
outside=$(grep -- '-- \(Installing\|Up-to-date\): ' "$work/install.log" |
          sed 's/^-- [A-Za-z-]*: //' | grep -v "^$prefix/")
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is not installed"
  [ -f "$prefix/share/man/man1/$p.1.gz" ] || fail "share/man/man1/$p.1.gz is not installed"
  page=$(MANPATH="$prefix/share/man" man -w "$p" 2>/dev/null)
  [ "$page" = "$prefix/share/man/man1/$p.1.gz" ] || fail "man -w $p finds '$page'"
done
[ -f "$prefix/share/man/man5/lorvik-files.5.gz" ] || fail "share/man/man5/lorvik-files.5.gz is not installed"
for doc in README.md docs/mvutil.md docs/keyed-file-schema.md docs/statuses.md copyright \
           changelog.gz examples/upgrade/UPGRADE.RSP examples/old-release/FIELD.DDF \
           examples/sample/VIEW.DDF examples/keycomp/CUSTFILE.LKA; do
  [ -f "$prefix/share/doc/lorvik/$doc" ] || fail "share/doc/lorvik/$doc is not installed"
done
sample="$prefix/share/doc/lorvik/examples/LORVIK.TXT"
cmp -s "$sample" "$source_dir/examples/msgbank/LORVIK.TXT" || fail "the sample help text is not installed"
installed=$(find "$prefix" -type f | sed "s|^$prefix/||" | sort)
unexpected=$(grep -Ev '^(bin/[a-z-]+|share/man/man[15]/[a-z-]+\.[15]\.gz|share/doc/lorvik/(README\.md|copyright|changelog\.gz|docs/[a-z-]+\.md)|share/doc/lorvik/examples/(LORVIK\.TXT|upgrade/UPGRADE\.RSP|keycomp/[A-Z]+\.LKA|(sample|old-release)/[A-Za-z/]+\.[A-Z]+))$' <<<"$installed")
[ -z "$unexpected" ] || fail "installed files nobody asked for: $unexpected"

bin="$prefix/bin"
run_dir="$work/run"
mkdir -p "$run_dir"
cd "$run_dir" || exit 1

for p in "${programs[@]}"; do
  out=$("$bin/$p" --version 2>&1); status=$?
  [ "$status" = 0 ] && [[ "$out" == "$p (Lorvik) 4.01a"* ]] || fail "$p --version: $status $out"
  case "$p" in
    keycomp)
      out=$("$bin/keycomp" 2>&1); status=$?
      expect "keycomp without arguments" 1 \
        $'LORVIK Command File Processor (KEYCOMP) Version 4.01a\r\nLorvik utilities for Linux\r\n Argument list error: usage is KEYCOMP <input file> [<output file>]\r' \
        "$status" "$out" ;;
    deftrans)
      out=$("$bin/deftrans" 2>&1); status=$?
      expect "deftrans without arguments" 1 \
        $'LORVIK Definition Translator (DEFTRANS), Version 4.01a\r\n\r\nUsage : DEFTRANS </?:file name> [</D:dictionary>] [</O:output>] [</P:password>]\r\n\r\nThe first parameter must be one of the following:\r\n\r\n/V:"<View name>"\r\n/L:<Layout definition file name>\r\n/F:"<File Name>"\r' \
        "$status" "$out" ;;
    msgbank)
      out=$("$bin/msgbank" 2>&1); status=$?
      expect "msgbank without arguments" 1 \
        $'LORVIK Help File Processor (MSGBANK) Version 4.01a\r\nLorvik utilities for Linux\r\n\r\n Usage is MSGBANK <input file> [<output file>] [<+C> | <-C> | </S:Index,Length>]\r' \
        "$status" "$out" ;;
    mvutil) ;;
    lorvik-upgrade)
      out=$("$bin/lorvik-upgrade" /X 2>&1 < /dev/null); status=$?
      [ "$status" = 1 ] && [[ "$out" == *"Invalid switch parameter"* ]] || fail "lorvik-upgrade /X: $status $out" ;;
    *)
      fail "$p: the test does not know how to run it" ;;
  esac
done

# Real work with the installed programs together.
has() { [[ " ${programs[*]} " == *" $1 "* ]]; }
if has msgbank && has mvutil; then
  cp "$sample" .
  out=$("$bin/msgbank" LORVIK.TXT +C 2>&1); status=$?
  expect "msgbank LORVIK.TXT +C" 0 \
    $'LORVIK Help File Processor (MSGBANK) Version 4.01a\r\nLorvik utilities for Linux\r\n\r\n\r\n Converting LORVIK.TXT to LORVIK.HLP...\r\n\r\n36 record(s) were inserted into LORVIK.HLP\r' \
    "$status" "$out"
  out=$("$bin/mvutil" verify LORVIK.HLP 2>&1); status=$?
  expect "mvutil verify LORVIK.HLP" 0 "LORVIK.HLP: sound, 36 records" "$status" "$out"
fi
if has deftrans && has keycomp; then
  dictionary="$build/examples/sample"
  out=$("$bin/deftrans" "/F:Orders" "/D:$dictionary" /O:orders 2>&1); status=$?
  [ "$status" = 0 ] || fail "deftrans /F:Orders: $status $out"
  (cd "$work" && "$build/bin/deftrans" "/F:Orders" "/D:$dictionary" /O:built > /dev/null)
  cmp -s orders.lka "$work/built.lka" || fail "the installed deftrans wrote another orders.lka than the built one"
  out=$("$bin/keycomp" orders.lka 2>&1); status=$?
  [ "$status" = 0 ] && [ -s ORDERS.LKC ] || fail "keycomp orders.lka: $status $out"
fi

[ "$failed" = 0 ] && echo "installed and ran: ${programs[*]}"
exit "$failed"
