#!/usr/bin/env bash
# Loads the sample help text LORVIK.TXT into a new help record file with
# msgbank, exports it again, loads the export into a second help record file
# and shows, through mvutil save, that both files hold the same records.
# Usage: demo.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=${1:?usage: demo.sh BUILD_DIR WORK_DIR}
work=${2:?usage: demo.sh BUILD_DIR WORK_DIR}
build=$(cd "$build" && pwd)
msgbank="$build/bin/msgbank"
mvutil="$build/bin/mvutil"
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$work"
cp "$here/LORVIK.TXT" "$work/"
cd "$work"
rm -f LORVIK.HLP EXPORTED.TXT AGAIN.HLP
echo "The sample help text LORVIK.TXT is copied to $work."

echo
echo "--- msgbank LORVIK.TXT +C (a new help record file LORVIK.HLP)"
"$msgbank" LORVIK.TXT +C | tr -d '\r'
echo "--- mvutil stat LORVIK.HLP"
"$mvutil" stat LORVIK.HLP

echo
echo "--- msgbank LORVIK.HLP EXPORTED (the messages back as text, EXPORTED.TXT)"
"$msgbank" LORVIK.HLP EXPORTED | tr -d '\r'
echo "The first messages of EXPORTED.TXT (comments are not kept):"
head -n 12 EXPORTED.TXT | tr -d '\r'

echo
echo "--- msgbank EXPORTED.TXT AGAIN +C (the export loaded into AGAIN.HLP)"
"$msgbank" EXPORTED.TXT AGAIN +C | tr -d '\r'

"$mvutil" save LORVIK.HLP LORVIK.SEQ > /dev/null
"$mvutil" save AGAIN.HLP AGAIN.SEQ > /dev/null
cmp LORVIK.SEQ AGAIN.SEQ
echo "cmp: mvutil save of LORVIK.HLP and of AGAIN.HLP are the same $(wc -c < LORVIK.SEQ) bytes:"
echo "the export loads back to the same records."

echo
echo "--- msgbank LORVIK.HLP PART /S:100,5 (messages 100 to 104 only)"
"$msgbank" LORVIK.HLP PART /S:100,5 | tr -d '\r'
cut -d, -f1 PART.TXT | uniq | tr '\n' ' '
echo
