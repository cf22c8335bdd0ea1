#!/usr/bin/env bash
# Upgrades a copy of the old-release sample installation with the response
# file UPGRADE.RSP (every prompt answered: the old view files of views/ and
# the layouts and command files of reports/ named at their prompts), shows
# the screen and the log, then translates the upgraded file definition
# "ORDERS", the converted view "CustomerOrders" (compiled by keycomp) and the
# converted layout MONTHLY.LYT with deftrans, and lists the converted
# ORDERS.LKC with keycomp.
# Usage: demo.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$(cd "${1:?usage: demo.sh BUILD_DIR WORK_DIR}" && pwd)
work=${2:?usage: demo.sh BUILD_DIR WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work/dict"
cp "$build/examples/old-release/"*.DDF "$work/dict/"
rm -rf "$work/views" && mkdir -p "$work/views"
cp "$build/examples/old-release/VIEWS/"* "$work/views/"
rm -rf "$work/reports" && cp -r "$build/examples/old-release/reports" "$work/reports"
cd "$work"

echo "--- upgrade /D:dict /I:UPGRADE.RSP /L:upgrade.log (a copy of the old-release installation)"
"$build/bin/upgrade" /D:dict "/I:$here/UPGRADE.RSP" /L:upgrade.log < /dev/null | tr -d '\r'
echo
echo "--- upgrade.log"
tr -d '\r' < upgrade.log
echo
echo "--- deftrans /F:* /D:dict (the file definitions after the upgrade)"
"$build/bin/deftrans" "/F:*" /D:dict | tr -d '\r'
echo
echo "--- deftrans /F:ORDERS /D:dict /O:orders"
"$build/bin/deftrans" /F:ORDERS /D:dict /O:orders | tr -d '\r'
tr -d '\r' < orders.lka
echo
echo "--- deftrans /V:CustomerOrders /D:../dict /O:custord (in views/, beside its VIEW.DDF)"
(cd views && "$build/bin/deftrans" /V:CustomerOrders /D:../dict /O:custord | tr -d '\r')
tr -d '\r' < views/custord.lka
echo
echo "--- keycomp CUSTORD.LKA"
(cd views && "$build/bin/keycomp" CUSTORD.LKA | tr -d '\r')
ls -l views/CUSTORD.LKC
echo "--- deftrans /L:reports/MONTHLY /O:monthly (the layout converted to the release 4.2 form)"
"$build/bin/deftrans" /L:reports/MONTHLY /O:monthly | tr -d '\r'
echo
"$build/bin/keycomp" monthly.lka | tr -d '\r'
echo
echo "--- keycomp reports/ORDERS.LKC (the command file converted to the release 4 form)"
cp reports/ORDERS.LKC ORDERKEY.LKC
"$build/bin/keycomp" ORDERKEY.LKC | tr -d '\r'
tr -d '\r' < ORDERKEY.LKA
echo
