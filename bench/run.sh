#!/bin/sh
# bench/run.sh -- the core workflow at scale: trailbase over many generated
# GPX logs, then geostamp over a long list of photo times.
#
#   bench/run.sh <build-dir> [files] [points-per-file] [objects]
#
# Defaults: 1000 files x 10000 points (10 million points, about 1.1 GB of
# GPX) and 1 million objects. The data goes to <build-dir>/bench-data, never
# into the source tree, and is removed at the end unless KEEP=1. Use a
# Release build: a sanitizer build measures the sanitizers.
set -eu
build=$(cd "${1:?usage: bench/run.sh <build-dir> [files] [points-per-file] [objects]}" && pwd)
files=${2:-1000}
per=${3:-10000}
objects=${4:-1000000}
bin=$build/bin
data=$build/bench-data
for p in benchgen benchrun trailbase geostamp; do
  [ -x "$bin/$p" ] || { echo "run.sh: $bin/$p is not built" >&2; exit 1; }
done

rm -rf "$data"
mkdir -p "$data"
"$bin/benchgen" "$data" "$files" "$per" "$objects" >&2
gpxBytes=$(cat "$data"/gpx/*.gpx | wc -c)

# benchrun prints: seconds=.. maxrss_kb=.. anon_kb=.. status=..
field() { printf '%s\n' "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

m=$("$bin/benchrun" /dev/null "$data/trailbase.err" "$bin/trailbase" "$data/gpx/" "$data/bench.zeru") || {
  echo "run.sh: trailbase failed:" >&2; tail -n 3 "$data/trailbase.err" >&2; exit 1; }
phase=$(grep '^Phase 1 done' "$data/trailbase.err")
points=$(printf '%s\n' "$phase" | awk '{print $6}')
tracks=$(printf '%s\n' "$phase" | awk '{print $4}')
dbBytes=$(wc -c < "$data/bench.zeru")
awk -v s="$(field "$m" seconds)" -v n="$points" -v t="$tracks" -v f="$files" -v g="$gpxBytes" \
    -v db="$dbBytes" -v rss="$(field "$m" maxrss_kb)" -v anon="$(field "$m" anon_kb)" 'BEGIN {
  printf "trailbase: %d points, %d tracks from %d files (%.1f MB of GPX) in %.2f s: %.0f points/s\n", n, t, f, g / 1e6, s, n / s
  printf "           database %.1f MB; peak RSS %.1f MB (with the touched pages of mapped files), peak anonymous %.2f MB\n", db / 1e6, rss / 1024, anon / 1024
}'

m=$("$bin/benchrun" /dev/null "$data/geostamp.err" "$bin/geostamp" "-x=$data/bench.zeru" "$data/objects.txt") || {
  echo "run.sh: geostamp failed:" >&2; tail -n 3 "$data/geostamp.err" >&2; exit 1; }
finished=$(grep '^Finished' "$data/geostamp.err")
awk -v s="$(field "$m" seconds)" -v n="$objects" -v rss="$(field "$m" maxrss_kb)" \
    -v anon="$(field "$m" anon_kb)" -v fin="$finished" 'BEGIN {
  printf "geostamp:  %d objects in %.2f s: %.0f objects/s (%s)\n", n, s, n / s, fin
  printf "           peak RSS %.1f MB (with the touched pages of the mapped database), peak anonymous %.2f MB\n", rss / 1024, anon / 1024
}'

[ "${KEEP:-0}" = 1 ] || rm -rf "$data"
