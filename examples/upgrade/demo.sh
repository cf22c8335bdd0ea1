#!/usr/bin/env bash
# Upgrades a copy of the old-release sample installation with the response
# file UPGRADE.RSP (every prompt answered), shows the screen and the log, then
# translates the upgraded file definition "ORDERS" with deftrans.
# Usage: demo.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$(cd "${1:?usage: demo.sh BUILD_DIR WORK_DIR}" && pwd)
work=${2:?usage: demo.sh BUILD_DIR WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work/dict"
cp "$build/examples/old-release/"*.DDF "$work/dict/"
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
