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

# phototag writes what geostamp prints, line for line, into the photos.
diff -u "$here/expected/located.txt" "$out/tagged.txt" || { echo "FAIL: phototag's lines differ from geostamp's"; fail=1; }
if command -v exiftool >/dev/null; then
  # Each located photo carries the position of its line to 1e-6 degrees.
  exiftool -n -T -filename -GPSLatitude -GPSLongitude "$out/tagged/" 2>/dev/null | sort > "$out/read-back.txt"
  awk -F'"' 'NR == FNR { if ($4 !~ /^unknown/) { split($4, p, " "); lat[$2] = p[1]; lon[$2] = p[2] } next }
             { split($0, f, "\t"); n = f[1]
               if (n in lat) { d1 = f[2] - lat[n]; d2 = f[3] - lon[n]
                 if (f[2] == "-" || d1 > 1e-6 || d1 < -1e-6 || d2 > 1e-6 || d2 < -1e-6) { print "FAIL: " n " reads back " f[2] " " f[3]; bad = 1 }
                 found++ }
               else if (f[2] != "-") { print "FAIL: " n " was not located but has a position"; bad = 1 } }
             END { if (found != length(lat)) { print "FAIL: " found " of " length(lat) " located photos read back"; bad = 1 }; exit bad }' \
      "$out/tagged.txt" "$out/read-back.txt" || fail=1
  cmp -s "$here/photos/IMG_0101.jpg" "$out/tagged/IMG_0101.jpg" && { echo "FAIL: phototag left IMG_0101.jpg as it was"; fail=1; }
else
  echo "exiftool (libimage-exiftool-perl) is not installed: the positions in the tagged photos not checked"
fi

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
