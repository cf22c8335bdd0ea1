#!/usr/bin/env bash
# Every example of the manual pages and of the README runs, and does what
# its text says.  The pages' examples run on the installed form: the
# programs and the examples `cmake --install` puts under a temporary prefix,
# each example in a fresh copy of the installed examples directory, as the
# pages tell a user to.  The README's run from a directory that stands for
# the source tree (build/ and examples/ in it).  Each example found is looked
# up in the table below by its exact text; an example the table does not
# know, or an entry no page holds any more, fails the test, so that neither
# the pages nor the table can go stale.
# Usage: doc_examples_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "${1:?usage: doc_examples_test.sh BUILD_DIR SOURCE_DIR}" && pwd)
source_dir=$(cd "${2:?usage: doc_examples_test.sh BUILD_DIR SOURCE_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

prefix="$work/prefix"
if ! cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
examples="$prefix/share/doc/lorvik/examples"

# The examples of one manual page: each .nf/.fi block of its EXAMPLES
# section, with the roff escapes it uses turned back into what a user types.
# Blocks are separated by a line holding only "@@".
page_examples() {
  sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$1" |
    awk '/^\.fi/ { inside = 0; print "@@" } inside { print } /^\.nf/ { inside = 1 }' |
    sed -e 's/\\e/\\/g' -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(dq/"/g'
}
# The sh blocks of the README, separated the same way.
readme_examples() {
  awk '/^```sh$/ { inside = 1; next } /^```/ && inside { inside = 0; print "@@"; next }
       inside { print }' "$1"
}

# What each example must do: "STATUS|CHECK", CHECK a bash test run in the
# directory the example started in, with its standard output in $out.
# "covered|WHERE" marks an example another test or CI runs as it stands.
declare -A expect
# deftrans(1)
expect['deftrans "/F:Orders" /D:sample /O:orders
keycomp orders.lka']='0|test -s orders.lka && test -s ORDERS.LKC'
expect['cd sample
deftrans /A:rebuild
cd rebuild && keycomp ALL.LKA']='0|test -s sample/rebuild/ALL.LKA && test -s sample/rebuild/ALL.LKC && test -s sample/rebuild/f_orders.lka'
expect['deftrans "/F:*" /D:sample']='0|grep -q "Order Lines" <<<"$out" && ! test -e Deftrans.lka'
expect['cd sample
deftrans "/V:Customer Orders" /O:custord']='0|grep -q "^Definition copied to \"custord.lka\"" <<<"$out" && test -s sample/custord.lka'
expect['deftrans "/V:Customer Orders" /D:sample /O:custord']='1|grep -q "Mervane Error 12" <<<"$out" && grep -q "^VIEW.DDF is read in the current directory" <<<"$out"'
expect['deftrans /L:sample/SALES /O:sales']='0|test -s sales.lka'
# keycomp(1)
expect['cd keycomp
keycomp custfile.lka']='0|test -s keycomp/CUSTFILE.LKC'
expect['cd keycomp
keycomp CUSTFILE.LKA
keycomp CUSTFILE.LKC back.txt']='0|test -s keycomp/back.LKA && ! test -e keycomp/back.txt'
expect['mkdir work && cd work
keycomp ..\\keycomp\\OVERDUE.LKA']='0|test -s keycomp/OVERDUE.LKC && test -z "$(ls work)"'
# msgbank(1)
expect['msgbank lorvik.txt +c']='0|grep -q "^36 record(s) were inserted into LORVIK.HLP" <<<"$out" && test -s LORVIK.HLP'
expect['msgbank LORVIK.TXT NEW +C
msgbank LORVIK.TXT NEW -C']='0|[ "$(mvutil verify NEW.HLP)" = "NEW.HLP: sound, 36 records" ]'
expect['msgbank LORVIK.TXT +C
msgbank LORVIK.HLP OUT /S:100,10']='0|test -s OUT.TXT && ! grep -qv "^10[0-9]," OUT.TXT'
expect['msgbank LORVIK.TXT +C
mkdir work && cd work
msgbank ..\\LORVIK.HLP']='0|grep -q "Converting ..\\\\LORVIK.HLP to ..\\\\LORVIK.TXT" <<<"$out" && test -z "$(ls work)"'
# mvutil(1)
expect['mvutil create HELP.HLP --record-length 12 --page-size 1024 \
    --variable --segment 1:10:0x20 --collate upper']='0|mvutil stat HELP.HLP | grep -qx -- "--collate upper"'
expect['cd sample
mvutil create COPY.DDF $(mvutil stat FILE.DDF | grep '"'"'^--'"'"')
mvutil save FILE.DDF file.seq && mvutil load COPY.DDF file.seq']='0|grep -qx "9 records loaded" <<<"$out"'
expect['cd sample
mvutil salvage FIELD.DDF rescued.seq
mvutil create NEW.DDF $(mvutil stat FIELD.DDF | grep '"'"'^--'"'"')
mvutil load NEW.DDF rescued.seq --skip-existing']='0|grep -qx "67 records loaded, 0 skipped (a unique key already present)" <<<"$out"'
# lorvik-upgrade(1)
expect['cd old-release
lorvik-upgrade /C /I:../upgrade/UPGRADE.RSP /L:check.log']='0|grep -q "^Check only: no file was changed" old-release/check.log && test -e old-release/DEFAULTS.DDF && ! test -e old-release/attrib.ddf && ! grep -qa "lyt4" old-release/reports/MONTHLY.LYT'
expect['cd old-release
lorvik-upgrade /I:../upgrade/UPGRADE.RSP /L:upgrade.log']='0|test -s old-release/attrib.ddf && test -s old-release/VIEWS/view.ddf && ! test -e old-release/DEFAULTS.DDF && grep -qa "lyt4" old-release/reports/MONTHLY.LYT && grep -q "^lkc4" old-release/reports/ORDERS.LKC'
expect['cd old-release
printf '"'"'_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\nQUANTITY\r\nn\r\n'"'"' > answers
lorvik-upgrade /G:_ /I:answers /L:upgrade.log']='0|grep -q "Name changed to - \"_1991SALES\"" old-release/upgrade.log && ! test -e old-release/VIEWS/view.ddf'
expect['cd old-release
lorvik-upgrade /I:../upgrade/UPGRADE.RSP /L:upgrade.log
mvutil save ATTRIB.DDF attrib.seq
mvutil load ATTRIB.DDF attrib.seq --skip-existing --owner '"'"'Tz9.w#Pk'"'"'']='0|grep -Eq "^0 records loaded, [1-9][0-9]* skipped" <<<"$out" && (cd old-release && refused=$(mvutil load ATTRIB.DDF attrib.seq 2>&1); [ $? = 1 ] && grep -q "status 46 .*; ATTRIB.DDF has an owner name: give it with --owner;" <<<"$refused")'
# lorvik-files(5)
expect['cd sample
sqlite3 -readonly FILE.DDF '"'"'SELECT count(*) FROM mervane_record'"'"'']='0|[ "$out" = 9 ]'
expect['cd sample
mvutil save FIELD.DDF fields.seq
mvutil load FIELD.DDF fields.seq --skip-existing --owner '"'"'Tz9.w#Pk'"'"'']='0|grep -qx "0 records loaded, 67 skipped (a unique key already present)" <<<"$out"'
# README.md
expect['bash scripts/demo.sh     # installs missing packages, builds, runs the demo on the sample installation
bash scripts/test.sh     # builds afresh in a temporary folder, runs every test (also under ASan/UBSan) and the fuzz targets briefly']='covered|.ci/run runs both'
expect['cmake --install build --prefix /usr/local   # programs, manual pages, README and docs/, the examples
(cd build && cpack -G DEB) && apt-get install ./build/lorvik_*.deb']='covered|install.into_prefix and install.debian_package'
expect['build/bin/deftrans "/F:Orders" /D:build/examples/sample /O:orders
build/bin/keycomp orders.lka']='0|test -s orders.lka && test -s ORDERS.LKC'
expect['dict=$(mktemp -d) && cp -r build/examples/old-release/. "$dict" && top=$PWD && cd "$dict"
$top/build/bin/upgrade /C /I:$top/examples/upgrade/UPGRADE.RSP /L:check.log  # look first
$top/build/bin/upgrade /I:$top/examples/upgrade/UPGRADE.RSP /L:upgrade.log   # reports/ too']='0|dict=$(ls -d tmp/tmp.*) && test -s "$dict/attrib.ddf" && grep -qa "lyt4" "$dict/reports/MONTHLY.LYT" && grep -q "^Check only: no file was changed" "$dict/check.log"'
expect['cmake -S . -B build -G Ninja && cmake --build build && ctest --test-dir build -j
# AddressSanitizer + UBSan
cmake -S . -B build-asan -G Ninja -DLORVIK_SANITIZE=ON && cmake --build build-asan && ctest --test-dir build-asan -j
# the fuzz targets, in build-fuzz/fuzz/
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DLORVIK_FUZZ=ON -DLORVIK_TESTS=OFF && cmake --build build-fuzz']='covered|scripts/test.sh makes the same builds'

# The programs as installed, and the tools the examples use.
path="$prefix/bin:/usr/bin:/bin"
declare -A seen
ran=0
# run_example SOURCE EXAMPLE SETUP: SETUP makes the directory the example
# starts in ($1 of it).
run_example() {
  local source=$1 example=$2 setup=$3
  seen["$example"]=1
  local want=${expect["$example"]-}
  if [ -z "$want" ]; then
    fail "$source: an example this test does not know:"$'\n'"$example"
    return
  fi
  [ "${want%%|*}" = covered ] && return
  local status_wanted=${want%%|*} check=${want#*|}
  local dir="$work/run$ran"
  ran=$((ran + 1))
  mkdir -p "$dir/tmp"
  "$setup" "$dir"
  local out status
  out=$(cd "$dir" && env -i PATH="$path" HOME="$dir" TMPDIR="$dir/tmp" LC_ALL=C.UTF-8 \
        bash -c "set -e"$'\n'"$example" < /dev/null 2>&1 | tr -d '\r'); status=${PIPESTATUS[0]}
  if [ "$status" != "$status_wanted" ]; then
    fail "$source: exit status $status, wanted $status_wanted:"$'\n'"$example"$'\n'"$out"
    return
  fi
  (cd "$dir" && out="$out" PATH="$path" bash -c "$check") ||
    fail "$source: not what its text says ($check):"$'\n'"$example"$'\n'"$out"
}
installed_examples() { cp -r "$examples/." "$1/"; }
# The source tree as the README's examples see it: the built programs, and
# copies of the generated sample installations and of examples/.
source_tree() {
  mkdir -p "$1/tmp" "$1/build"
  ln -s "$build/bin" "$1/build/bin"
  cp -r "$build/examples" "$1/build/examples"
  cp -r "$source_dir/examples" "$1/examples"
}

for page in "$source_dir"/man/*.[1-9]; do
  example=
  while IFS= read -r line; do
    if [ "$line" = @@ ]; then
      run_example "$(basename "$page")" "$example" installed_examples
      example=
    else
      example+=${example:+$'\n'}$line
    fi
  done < <(page_examples "$page")
done
example=
while IFS= read -r line; do
  if [ "$line" = @@ ]; then
    run_example README.md "$example" source_tree
    example=
  else
    example+=${example:+$'\n'}$line
  fi
done < <(readme_examples "$source_dir/README.md")

for example in "${!expect[@]}"; do
  [ -n "${seen["$example"]-}" ] || fail "no page holds this example any more:"$'\n'"$example"
done
[ "$failed" = 0 ] && echo "${#seen[@]} examples, each did what its text says"
exit "$failed"
