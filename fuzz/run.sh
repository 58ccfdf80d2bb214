#!/usr/bin/env bash
# The exploratory fuzz run, for people: builds the libFuzzer targets (preset
# "fuzz": clang, ASan, UBSan), runs each for a given time, one after the
# other, from the kept corpus and fresh seeds, then folds the inputs that
# reach new code back into the kept corpus fuzz/corpus/<target>/ (review
# and commit them) and prints executions and findings per target. Exit
# status 1 when any target found something. CI runs fuzz/ci.sh instead.
#
#   fuzz/run.sh [seconds-per-target] [target...]   (default 30 s, all targets)
#   FUZZ_FOLD=0 fuzz/run.sh ...        run without touching fuzz/corpus
#   FUZZ_MINIMISE=1 fuzz/run.sh ...    rebuild each kept corpus from scratch:
#                                      the smallest set of the kept inputs,
#                                      the run's corpus and the seeds that
#                                      covers what they all cover
#
# Seeds are gathered at run time from the examples, the tests' fixtures and
# ../shared/samples (when present); what the fuzzer learns is kept in
# build/fuzz/corpus/<target>, so longer runs build on earlier ones.
# Findings (crash-*, leak-*, timeout-*, oom-*) land in
# build/fuzz/findings/<target>; replay one with
# build/fuzz/bin/fuzz_<target> <file>. Several runs may go at once (each
# gathers its seeds in a folder of its own).
set -euo pipefail
. "$(dirname "$0")/targets.sh"
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
fuzzCheckTargets "${targets[@]}"
fuzzBuild trailbase $(printf 'fuzz_%s ' "${targets[@]}")

mkdir -p "$fuzzBuildDir/seeds"
seeds=$(mktemp -d "$fuzzBuildDir/seeds/run.XXXXXX")
trap 'rm -rf "$seeds"' EXIT
samples=$fuzzRoot/../shared/samples
mkdir -p "$seeds"/{gpx,exif,zeru,text,options}

# GPX: 2 KiB pieces of each file (a keyword scan can start anywhere), the
# first 16 KiB of each.
gpxFiles=()
for f in "$fuzzRoot"/examples/gpx/*.gpx "$samples"/gpx/*.gpx "$fuzzRoot"/trackdata/tests/data/*.gpx \
         "$fuzzRoot"/tools/*/tests/data/*.gpx; do
  [ -f "$f" ] && gpxFiles+=("$f")
done
n=0
for f in "${gpxFiles[@]}"; do
  n=$((n + 1))
  split -b 2048 -a 3 -d "$f" "$seeds/gpx/$n-"
  ls "$seeds/gpx/$n-"* | tail -n +9 | xargs -r rm -f  # the first 16 KiB of each
done

# The GPX and text fixtures that the tests hold inline as string literals
# (adjacent literals joined, C escapes decoded).
if command -v python3 >/dev/null; then
  python3 - "$seeds" "$fuzzRoot"/trackdata/tests/*_test.cpp "$fuzzRoot"/tools/*/tests/*_test.cpp <<'PY'
import ast, re, sys
out, sources = sys.argv[1], sys.argv[2:]
literal = re.compile(r'"(?:[^"\\\n]|\\.)*"')
run = re.compile(r'(?:"(?:[^"\\\n]|\\.)*"\s*)+')
count = 0
for path in sources:
    code = open(path, encoding='latin-1').read()
    for m in run.finditer(code):
        try:
            text = ''.join(ast.literal_eval(l) for l in literal.findall(m.group(0)))
        except Exception:
            continue
        kind = 'gpx' if re.search(r'<(trkpt|wpt|trk>)', text, re.I) else \
               'text' if re.search(r'\d{4}[-:]\d\d[-:]\d\d|[/\\\\]', text) else None
        if kind and len(text) > 3:
            count += 1
            open(f'{out}/{kind}/fixture-{count}', 'wb').write(text.encode('latin-1', 'replace'))
PY
fi

# JPEG: the EXIF segment lies in the first 64 KiB.
for f in "$fuzzRoot"/examples/photos/*.jpg "$samples"/jpg/*.jpg "$fuzzRoot"/exif/tests/data/* \
         "$fuzzRoot"/tools/*/tests/data/*.jpg; do
  [ -f "$f" ] && head -c 65540 "$f" >"$seeds/exif/$(basename "$f")"
done

# Databases: trailbase over small GPX files (small databases walk fast).
tiny=$seeds/tiny-gpx
mkdir -p "$tiny"
cat >"$tiny/two-tracks.gpx" <<'GPX'
<gpx><trk><trkseg>
<trkpt lat="46.3698" lon="14.1006"><ele>604</ele><time>2024-06-15T09:00:00Z</time></trkpt>
<trkpt lat="46.3699" lon="14.1008"><ele>605.5</ele><time>2024-06-15T09:01:00Z</time></trkpt>
<trkpt lat="46.3701" lon="14.1011"><ele>603</ele><time>2024-06-15T09:02:30Z</time></trkpt>
<trkpt lat="46.3719" lon="14.1030"><ele>-3.456</ele><time>2024-06-15T09:40:00Z</time></trkpt>
<trkpt lat="46.3720" lon="14.1032"><time>2024-06-15T09:41:00Z</time></trkpt>
</trkseg></trk></gpx>
GPX
printf '<trkpt lat="0" lon="179.9999"><time>1990-01-01T00:00:00Z</time></trkpt>\n' >"$tiny/one-point.gpx"
for f in "$tiny"/*.gpx "${gpxFiles[@]}"; do
  [ "$(stat -c %s "$f")" -le 40000 ] || continue
  "$fuzzBuildDir/bin/trailbase" "$f" "$seeds/zeru/$(basename "$f" .gpx).zeru" >/dev/null 2>&1 || true
done
rm -f "$seeds"/zeru/*.pts "$seeds"/zeru/*.trk

# Text lines: list lines, time-stamps, paths; option lines: zero-separated words.
k=0
for line in "2014-02-19T13:35:54Z" "2014:02:19 13:35:54" "2014-02-19T13:35:54.250Z" \
            "IMG_0100.jpg \"2024:06:15 10:00:00\"" "'a b',c , d" "D:\\data\\tracks.gpx" \
            "dir.x/file" "../photos/" "\"Bled\" \"46.369800 14.100600\" 604.0 5.0"; do
  k=$((k + 1)); printf '%s' "$line" >"$seeds/text/$k"
done
while IFS= read -r line; do
  k=$((k + 1)); printf '%s\n' "$line" >"$seeds/text/$k"
done <"$fuzzRoot/examples/waypoints.txt"
printf -- '-d=120\0list.txt\0-m\0-x=db.zeru' >"$seeds/options/1"
printf -- '-\0-h\0a\0-x=\0-vq\0b' >"$seeds/options/2"

declare -A seedDir=([gpxscan]=gpx [logaudit]=gpx [gpxitems]=gpx [exif]=exif [zeru]=zeru
                    [text]=text [options]=options)

status=0
report=()
for t in "${targets[@]}"; do
  kept=$fuzzRoot/fuzz/corpus/$t
  corpus=$fuzzBuildDir/corpus/$t
  findings=$fuzzBuildDir/findings/$t
  log=$fuzzBuildDir/logs/$t.log
  mkdir -p "$kept" "$corpus" "$findings" "$(dirname "$log")"
  rm -f "$findings"/*
  echo "fuzz: $t for $seconds s"
  rc=0
  mapfile -t flags < <(fuzzFlags "$t")
  "$fuzzBuildDir/bin/fuzz_$t" "$corpus" "$kept" "$seeds/${seedDir[$t]}" \
    -max_total_time="$seconds" "${flags[@]}" -artifact_prefix="$findings/" >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  [ -n "$execs" ] || execs=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -1)
  found=$(fuzzFindings "$findings" | wc -l)
  if [ "$found" -gt 0 ] || [ "$rc" -ne 0 ]; then
    status=1
    [ "$found" -gt 0 ] || found="error (exit $rc)"
    echo "fuzz: $t: see $log and $findings" >&2
    grep -m5 -E 'ERROR|runtime error|check failed|SUMMARY' "$log" >&2 || true
  fi

  # Fold back: merge keeps only the inputs that reach code the kept corpus
  # does not (a merge skips inputs that crash).
  folded=-
  if [ "${FUZZ_FOLD:-1}" != 0 ]; then
    before=$(ls "$kept" | wc -l)
    if [ "${FUZZ_MINIMISE:-0}" = 1 ]; then
      fresh=$fuzzBuildDir/merge/$t
      rm -rf "$fresh"
      mkdir -p "$fresh"
      "$fuzzBuildDir/bin/fuzz_$t" -merge=1 "${flags[@]}" "$fresh" "$kept" "$corpus" \
        "$seeds/${seedDir[$t]}" >"$log.merge" 2>&1
      rm -rf "$kept"
      mv "$fresh" "$kept"
    else
      "$fuzzBuildDir/bin/fuzz_$t" -merge=1 "${flags[@]}" "$kept" "$corpus" \
        "$seeds/${seedDir[$t]}" >"$log.merge" 2>&1
    fi
    folded=$(( $(ls "$kept" | wc -l) - before ))
  fi
  report+=("$(printf '%-10s %14s %10s %8s %8s' "$t" "${execs:-0}" "$found" "$folded" \
              "$(( $(cat "$kept"/* 2>/dev/null | wc -c) / 1024 ))K")")
done

printf '%-10s %14s %10s %8s %8s\n' target executions findings folded kept
printf '%s\n' "${report[@]}"
exit $status
