#!/usr/bin/env bash
# Translates the file definition "Orders" of the sample installation into a
# text command file with deftrans, shows it, compiles it with keycomp and
# shows keycomp's listing of the compiled file; then does the same for the
# sample report layout SALES.LYT, lists the sample's views and translates and
# compiles the view "Order Details".
# Usage: demo.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$(cd "${1:?usage: demo.sh BUILD_DIR WORK_DIR}" && pwd)
work=${2:?usage: demo.sh BUILD_DIR WORK_DIR}
sample="$build/examples/sample"
mkdir -p "$work/listed"
cd "$work"

echo "--- deftrans /F:* /D:$sample (the file definitions of the sample)"
"$build/bin/deftrans" "/F:*" "/D:$sample"
echo
echo "--- deftrans /F:Orders /D:$sample /O:orders (writes orders.lka)"
"$build/bin/deftrans" "/F:Orders" "/D:$sample" /O:orders
echo
echo "--- orders.lka"
tr -d '\r' < orders.lka
echo
echo "--- keycomp orders.lka (writes ORDERS.LKC)"
"$build/bin/keycomp" orders.lka
echo "ORDERS.LKC: $(wc -c < ORDERS.LKC) bytes"
echo
echo "--- keycomp ORDERS.LKC listed/orders (the compiled file listed back as text)"
"$build/bin/keycomp" ORDERS.LKC listed/orders
tr -d '\r\032' < listed/orders.LKA
echo

echo "--- deftrans /L:* (the layouts of the sample, copied into $work)"
cp "$sample/SALES.LYT" "$sample/ORDLIST.LYT" .
"$build/bin/deftrans" "/L:*"
echo
echo "--- deftrans /L:sales /O:sales (writes sales.lka)"
"$build/bin/deftrans" /L:sales /O:sales
echo
echo "--- sales.lka"
tr -d '\r' < sales.lka
echo
echo "--- keycomp sales.lka (writes SALES.LKC)"
"$build/bin/keycomp" sales.lka
echo "SALES.LKC: $(wc -c < SALES.LKC) bytes"
echo
echo
echo "--- deftrans /V:* (the views of the sample; view.ddf is read in the current directory)"
cp "$sample/VIEW.DDF" view.ddf
"$build/bin/deftrans" "/V:*" "/D:$sample"
echo
echo "--- deftrans \"/V:Order Details\" /D:$sample /O:details (writes details.lka)"
"$build/bin/deftrans" "/V:Order Details" "/D:$sample" /O:details
echo
echo "--- details.lka"
tr -d '\r' < details.lka
echo
echo "--- keycomp details.lka (writes DETAILS.LKC)"
"$build/bin/keycomp" details.lka
echo "DETAILS.LKC: $(wc -c < DETAILS.LKC) bytes"
