#!/usr/bin/env bash
# Builds the Debian package with cpack and checks it: lintian finds no error
# and no warning in it; it holds the programs under their installed names,
# the compressed manual pages, the copyright file and the changelog, the
# documents with the README's links intact and the sample installations; its
# description names every program and its dependencies come from the
# libraries the programs link.
# Installing it is asked for with LORVIK_INSTALL_PACKAGE_TEST=1 (CI sets it
# on its throw-away machine; a developer's machine is never changed by
# default): then, as root on a machine where no lorvik package and none of
# its files are installed, it is installed with apt-get, keycomp and
# lorvik-upgrade are run from the PATH and the package is removed again.
# Anywhere else the installation is skipped (exit 77) and says why; so is it
# when apt-get would install anything besides the package (a missing
# dependency), so that the test never fetches or changes more than its own
# package.  Runs of this test on one machine wait for each other.
# Usage: deb_package_test.sh BUILD_DIR [SANITIZED]
set -uo pipefail
build=$(cd "${1:?usage: deb_package_test.sh BUILD_DIR [SANITIZED]}" && pwd)
sanitized=${2:-OFF}
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

case "$sanitized" in ON|on|1|TRUE|true|YES|yes)
  skip "a build with sanitizers is not packaged" ;;
esac
command -v cpack >/dev/null || skip "cpack is not installed"
command -v dpkg-shlibdeps >/dev/null || skip "dpkg-shlibdeps is not installed (package dpkg-dev)"

work=$(mktemp -d)
installed_here=0
cleanup() {
  if [ "$installed_here" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=120 lorvik \
      > "$work/purge.log" 2>&1 || { cat "$work/purge.log"; echo "FAIL: could not remove lorvik"; }
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' TERM INT HUP

if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") \
    > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack -G DEB"
fi
debs=("$work"/out/lorvik_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no lorvik_*.deb"
deb=${debs[0]}

# lintian: no error and no warning (its notes for information are shown).
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh installs it)"
lintian_out=$(lintian "$deb" 2>&1 | grep -v '^running with root privileges')
[ -n "$lintian_out" ] && echo "lintian: $lintian_out"
! grep -q '^[EW]: ' <<<"$lintian_out" || fail "lintian reports errors or warnings"

# Its dependencies come from the libraries the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsqlite3-0 libsodium23 libstdc++6; do
  [[ "$depends" == *"$lib "* || "$depends" == *"$lib," || "$depends" == *"$lib" ]] \
    || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = 4.01a ] || fail "version $(dpkg-deb -f "$deb" Version)"
description=$(dpkg-deb -f "$deb" Description)
for program in deftrans lorvik-upgrade keycomp msgbank mvutil; do
  grep -Eq "^ +$program " <<<"$description" || fail "the description does not name $program"
done
files=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./|/|')
doc=/usr/share/doc/lorvik
for f in /usr/bin/deftrans /usr/bin/lorvik-upgrade /usr/bin/keycomp /usr/bin/msgbank \
         /usr/bin/mvutil /usr/share/man/man1/lorvik-upgrade.1.gz /usr/share/man/man1/keycomp.1.gz \
         /usr/share/man/man5/lorvik-files.5.gz $doc/copyright $doc/changelog.gz $doc/README.md \
         $doc/docs/upgrade.md $doc/examples/LORVIK.TXT $doc/examples/upgrade/UPGRADE.RSP \
         $doc/examples/old-release/FIELD.DDF $doc/examples/old-release/VIEWS/SALES.VTB \
         $doc/examples/old-release/reports/MONTHLY.LYT; do
  grep -qx -- "$f" <<<"$files" || fail "the package lacks $f"
done
! grep -qx /usr/bin/upgrade <<<"$files" || fail "the package claims /usr/bin/upgrade"

# Every relative link of the installed documents names a file the package holds.
mkdir -p "$work/tree"
dpkg-deb -x "$deb" "$work/tree"
while IFS= read -r page; do
  dir=$(dirname "$page")
  for link in $(grep -o '](\([^)#]*\)' "$page" | sed 's/^](//' | grep -v '^[a-z]*:' | sort -u); do
    [ -e "$dir/$link" ] || fail "${page#"$work/tree"} links to $link, which is not installed"
  done
done < <(find "$work/tree$doc" -name '*.md')
echo "built $(basename "$deb"), lintian clean, Depends: $depends"

case "${LORVIK_INSTALL_PACKAGE_TEST:-}" in
  1) ;;
  *) skip "installing the package is asked for with LORVIK_INSTALL_PACKAGE_TEST=1" ;;
esac
[ "$(id -u)" = 0 ] || skip "installing the package needs root"
command -v apt-get >/dev/null || skip "apt-get is not available"

exec 9> /tmp/lorvik-deb-package-test.lock
flock -w 240 9 || skip "another run of this test holds the lock"
state=$(dpkg-query -W -f='${db:Status-Status}' lorvik 2>/dev/null || true)
if [ -n "$state" ] && [ "$state" != not-installed ]; then
  skip "a lorvik package is on this machine already ($state); it is left as it is"
fi
while read -r f; do
  [ ! -e "$f" ] || skip "$f exists already; the package would replace it"
done <<<"$files"

plan=$(apt-get install -s "$deb" 2>&1) || { echo "$plan"; fail "apt-get install -s"; }
others=$(grep '^Inst ' <<<"$plan" | grep -v '^Inst lorvik ')
[ -z "$others" ] || skip "apt-get would install more than the package: $others"

installed_here=1
if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
      -o DPkg::Lock::Timeout=120 "$deb" > "$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "apt-get install $(basename "$deb")"
fi
found=$(command -v keycomp)
[ "$found" = /usr/bin/keycomp ] || fail "keycomp from the PATH is '$found'"
out=$(cd "$work" && env -i PATH=/usr/bin:/bin keycomp 2>&1); status=$?
wanted=$'LORVIK Command File Processor (KEYCOMP) Version 4.01a\r\nLorvik utilities for Linux\r\n Argument list error: usage is KEYCOMP <input file> [<output file>]\r'
[ "$status" = 1 ] && [ "$out" = "$wanted" ] || fail "keycomp from the PATH: $status $out"
out=$(cd "$work" && env -i PATH=/usr/bin:/bin lorvik-upgrade --version 2>&1); status=$?
[ "$status" = 0 ] && [ "$out" = "lorvik-upgrade (Lorvik) 4.01a" ] || fail "lorvik-upgrade --version: $status $out"
for page in keycomp lorvik-upgrade; do
  found=$(man -w "$page" 2>/dev/null)
  [ "$found" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page finds '$found'"
done
echo "installed with apt-get, ran keycomp and lorvik-upgrade from the PATH, removing it again"
