#!/usr/bin/env bash
# The whole Solvane workflow on the example data of a day out around Lake
# Bled: check the GPX logs, build the track database, list the photos,
# measure the camera clock, locate the photos, write KML and GPX documents.
#
#   examples/demo.sh [output-folder]        (default: /tmp/solvane-demo)
#
# Builds the programs first (release preset) unless SOLVANE_BIN names a
# folder that already holds them.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
ex=$src/examples
out=${1:-${TMPDIR:-/tmp}/solvane-demo}
tools="trailbase geostamp clockskew photoinfo logaudit logscan baseview basemap markconv pinmap tripmap phototag"

if [ -z "${SOLVANE_BIN:-}" ]; then
  echo "== Building the programs (cmake --preset release)"
  (cd "$src" && cmake --preset release >/dev/null && cmake --build --preset release --target $tools)
  bin=$src/build/release/bin
else
  bin=$SOLVANE_BIN
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)

step() { printf '\n== %s\n$ %s\n' "$1" "$2"; }

step "1. Check the GPX track logs before building" "logaudit $ex/gpx/"
"$bin/logaudit" "$ex/gpx/"

step "2. Build the track database" "trailbase $ex/gpx/ $out/day.zeru"
"$bin/trailbase" "$ex/gpx/" "$out/day.zeru"

step "3. Show the database: header and tracks, with the overlap check" "baseview -o $out/day.zeru"
"$bin/baseview" -o "$out/day.zeru"

step "4. List the picture-taken times of the photos (camera time)" "photoinfo -t $ex/photos/ > $out/photos.txt"
"$bin/photoinfo" -t "$ex/photos/" > "$out/photos.txt"
cat "$out/photos.txt"

step "5. Measure the camera clock: IMG_0100.jpg shows the station clock at 07:58:20 UTC" \
     "clockskew $ex/photos/IMG_0100.jpg \"2024-06-15 07:58:20\""
delta=$("$bin/clockskew" "$ex/photos/IMG_0100.jpg" "2024-06-15 07:58:20" | sed -n 's/^Camera time delta: //p')
echo "Camera time delta: $delta"

step "6. Locate the photos (camera time + delta = UTC)" \
     "geostamp -d=$delta -x=$out/day.zeru $out/photos.txt > $out/located.txt"
"$bin/geostamp" -d="$delta" -x="$out/day.zeru" "$out/photos.txt" > "$out/located.txt"
cat "$out/located.txt"

step "7. Write the located photos as KML placemarks" \
     "pinmap -d=\"Photos of 15 June 2024\" $out/located.txt > $out/photos.kml"
"$bin/pinmap" -d="Photos of 15 June 2024" "$out/located.txt" > "$out/photos.kml"

step "8. Write all tracks as KML" \
     "basemap -n=\"Lake Bled\" -d=\"Tracks of 15 June 2024\" $out/day.zeru > $out/tracks.kml"
"$bin/basemap" -n="Lake Bled" -d="Tracks of 15 June 2024" "$out/day.zeru" > "$out/tracks.kml"

step "9. Turn the list of places into GPX waypoints" "markconv $ex/waypoints.txt > $out/waypoints.gpx"
"$bin/markconv" "$ex/waypoints.txt" > "$out/waypoints.gpx"

step "10. Draw the tracks and the located photos on one web page" \
     "tripmap -n=\"Lake Bled, 15 June 2024\" $out/day.zeru $out/located.txt > $out/trip.html"
"$bin/tripmap" -n="Lake Bled, 15 June 2024" "$out/day.zeru" "$out/located.txt" > "$out/trip.html"

step "11. Write the positions into copies of the photos (the originals stay as they are)" \
     "phototag -d=$delta -x=$out/day.zeru $out/tagged/ > $out/tagged.txt"
rm -rf "$out/tagged"
mkdir -p "$out/tagged"
cp "$ex"/photos/*.jpg "$out/tagged/"
"$bin/phototag" -d="$delta" -x="$out/day.zeru" "$out/tagged/" > "$out/tagged.txt"

printf '\n== Done. Documents written to %s:\n' "$out"
for f in day.zeru photos.txt located.txt photos.kml tracks.kml waypoints.gpx trip.html tagged.txt; do
  printf '  %-14s %s\n' "$f" "$(wc -c < "$out/$f") bytes"
done
echo "The photos in $out/tagged/ carry their positions in their EXIF GPS tags."
echo "Open trip.html in a web browser, or photos.kml and tracks.kml in a map program (Google Earth, Marble, QGIS), to see where each photo was taken."
