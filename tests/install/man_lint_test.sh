#!/usr/bin/env bash
# Every manual page under MAN_DIR formats without a single warning, both
# through groff with every warning on and through man -l as a user sees it,
# names the release the programs report, holds the sections a page of its
# section needs, and refers in SEE ALSO only to pages that exist.
# Usage: man_lint_test.sh MAN_DIR RELEASE
set -uo pipefail
man_dir=${1:?usage: man_lint_test.sh MAN_DIR RELEASE}
release=${2:?usage: man_lint_test.sh MAN_DIR RELEASE}
command -v groff >/dev/null || { echo "groff is missing (package groff-base)"; exit 1; }
failed=0
fail() { echo "FAIL: $*"; failed=1; }

pages=("$man_dir"/*.[1-9])
[ -e "${pages[0]}" ] || { echo "no manual pages in $man_dir"; exit 1; }
known_pages=" sqlite3(1) "
for page in "${pages[@]}"; do
  name=$(basename "$page")
  known_pages+="${name%.*}(${name##*.}) "
done

for page in "${pages[@]}"; do
  name=$(basename "$page")
  section=${name##*.}
  warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "$name: groff -man -ww: $warnings"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$name: man -l: $warnings"

  title=$(printf '%s' "${name%.*}" | tr '[:lower:]' '[:upper:]')
  grep -q "^\.TH $title $section " "$page" || fail "$name: .TH does not begin $title $section"
  grep -q "^\.TH .* \"Lorvik $release\" \"Lorvik utilities\"\$" "$page" ||
    fail "$name: .TH does not name the release Lorvik $release"
  if [ "$section" = 1 ]; then
    sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO")
  else
    sections=(NAME DESCRIPTION FILES EXAMPLES "SEE ALSO")
  fi
  for s in "${sections[@]}"; do
    grep -Eq "^\.SH \"?$s\"?\$" "$page" || fail "$name: no $s section"
  done

  # Every reference in SEE ALSO names a page that exists.
  refs=$(sed -n '/^\.SH "SEE ALSO"/,$p' "$page" | grep -o '^\.BR [a-z0-9-]* ([0-9])' |
         sed 's/^\.BR \([a-z0-9-]*\) (\([0-9]\))/\1(\2)/')
  [ -n "$refs" ] || fail "$name: SEE ALSO refers to nothing"
  for ref in $refs; do
    [[ "$known_pages" == *" $ref "* ]] || fail "$name: SEE ALSO names $ref, which is no page here"
  done
done
[ "$failed" = 0 ] && echo "${#pages[@]} pages lint clean"
exit "$failed"
