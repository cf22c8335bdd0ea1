#!/usr/bin/env bash
# Compiles each sample text command file with keycomp, lists the compiled file
# back as text, compiles that listing again and shows that it gives the same
# compiled bytes.  Usage: demo.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$(cd "${1:?usage: demo.sh BUILD_DIR WORK_DIR}" && pwd)
work=${2:?usage: demo.sh BUILD_DIR WORK_DIR}
keycomp="$build/bin/keycomp"
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$work/listed"
cp "$here"/*.LKA "$work"/
cd "$work"
work=$(pwd)
echo "The sample text command files are copied to $work."
echo "Each is compiled, its compiled form listed back as text into listed/,"
echo "and the listing compiled again; both compiled forms must be the same bytes."

for text in *.LKA; do
  name=${text%.LKA}
  echo
  echo "--- keycomp $text (writes $name.LKC)"
  "$keycomp" "$text"
  echo "--- keycomp $name.LKC listed/$name (writes listed/$name.LKA)"
  "$keycomp" "$name.LKC" "listed/$name"
  echo "--- keycomp listed/$name.LKA (writes listed/$name.LKC)"
  "$keycomp" "listed/$name.LKA"
  cmp "$name.LKC" "listed/$name.LKC"
  echo "cmp: $name.LKC and listed/$name.LKC are the same $(wc -c < "$name.LKC") bytes"
done
echo
echo "The listing of OVERDUE.LKC (line ends and the closing Control-Z not shown):"
tr -d '\r\032' < listed/OVERDUE.LKA
