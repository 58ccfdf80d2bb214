#!/usr/bin/env bash
# Test of the example workflow: runs demo.sh with the programs of a build
# and checks what it wrote: the located photos are the expected ones and
# the KML and GPX documents are well-formed XML.
#
#   examples/check-demo.sh <build>/bin
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd)
out=$(mktemp -d "${TMPDIR:-/tmp}/solvane-demo-check.XXXXXX")
trap 'rm -rf "$out"' EXIT

SOLVANE_BIN=$bin "$here/demo.sh" "$out" > "$out/demo.log" 2>&1 || {
  cat "$out/demo.log"; echo "FAIL: demo.sh ended with an error"; exit 1; }

fail=0
for f in photos.txt located.txt; do
  if ! diff -u "$here/expected/$f" "$out/$f"; then
    echo "FAIL: $f differs from examples/expected/$f"; fail=1
  fi
done
grep -q '^Camera time delta: -7243$' "$out/demo.log" || { echo "FAIL: clockskew did not measure -7243 s"; fail=1; }
grep -q 'Files examined: 3, error found: 0' "$out/demo.log" || { echo "FAIL: logaudit found errors"; fail=1; }

if command -v xmllint >/dev/null; then
  for f in photos.kml tracks.kml waypoints.gpx; do
    xmllint --noout "$out/$f" || { echo "FAIL: $f is not well-formed XML"; fail=1; }
  done
else
  echo "xmllint (libxml2-utils) is not installed: well-formedness of the documents not checked"
fi
# The page: complete, with the three tracks and the five located photos in its data.
if [ "$(wc -c < "$out/trip.html")" -lt 100000 ] || ! tail -n 1 "$out/trip.html" | grep -q '^</html>$' \
   || [ "$(grep -c '^\[1718[0-9]*,1718[0-9]*,[0-9]*,[0-9]*,[0-9]*,\[' "$out/trip.html")" -ne 3 ] \
   || [ "$(grep -c '^\["IMG_01[0-9][0-9].jpg",46\.' "$out/trip.html")" -ne 5 ]; then
  echo "FAIL: trip.html is not the page of the example day"; fail=1
fi
[ $fail -eq 0 ] && echo "example workflow: all checks passed"
exit $fail
