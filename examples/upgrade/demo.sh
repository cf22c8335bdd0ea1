#!/usr/bin/env bash
# Upgrades a copy of the old-release sample installation with the response
# file UPGRADE.RSP (every prompt answered, the old view files in views/
# converted), shows the screen and the log, then translates the upgraded file
# definition "ORDERS" with deftrans, and the converted view "CustomerOrders"
# with deftrans /V: into a command file that keycomp compiles.
# Usage: demo.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$(cd "${1:?usage: demo.sh BUILD_DIR WORK_DIR}" && pwd)
work=${2:?usage: demo.sh BUILD_DIR WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work/dict"
cp "$build/examples/old-release/"*.DDF "$work/dict/"
rm -rf "$work/views" && mkdir -p "$work/views"
cp "$build/examples/old-release/VIEWS/"* "$work/views/"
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
