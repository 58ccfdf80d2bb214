#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang, ASan, UBSan) and runs
# each for a given time, one after the other, then prints executions and
# findings per target. Exit status 1 when any target found something.
#
#   fuzz/run.sh [seconds-per-target] [target...]     (default 30 s, all targets)
#
# Seeds are gathered at run time from the examples, the tests' fixtures and
# ../shared/samples (when present) into build/fuzz/seeds; what the fuzzer
# learns is kept in build/fuzz/corpus, so longer runs build on earlier ones.
# Findings (crash-*, leak-*, timeout-*, oom-*) land in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-30}
shift || true
all=(gpxscan logaudit gpxitems exif zeru text options)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

command -v clang++ >/dev/null || { echo "fuzz: clang++ is needed (and its libFuzzer runtime)" >&2; exit 2; }
# FUZZ_BUILD_DIR: an already configured fuzz build to use instead of the preset's.
if [ -n "${FUZZ_BUILD_DIR:-}" ]; then
  build=$FUZZ_BUILD_DIR
else
  build=$root/build/fuzz
  cmake --preset fuzz >/dev/null
fi
cmake --build "$build" -j2 --target trailbase $(printf 'fuzz_%s ' "${targets[@]}") >/dev/null

samples=$root/../shared/samples
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds"/{gpx,exif,zeru,text,options}

# GPX: 2 KiB pieces of each file (a keyword scan can start anywhere), the
# first 16 KiB of each.
gpxFiles=()
for f in "$root"/examples/gpx/*.gpx "$samples"/gpx/*.gpx "$root"/trackdata/tests/data/*.gpx \
         "$root"/tools/*/tests/data/*.gpx; do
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
  python3 - "$seeds" "$root"/trackdata/tests/*_test.cpp "$root"/tools/*/tests/*_test.cpp <<'PY'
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
for f in "$root"/examples/photos/*.jpg "$samples"/jpg/*.jpg "$root"/exif/tests/data/* \
         "$root"/tools/*/tests/data/*.jpg; do
  [ -f "$f" ] && head -c 65540 "$f" >"$seeds/exif/$(basename "$f")"
done

# Databases: trailbase over small GPX files (small databases walk fast).
tiny=$build/seed-gpx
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
  "$build/bin/trailbase" "$f" "$seeds/zeru/$(basename "$f" .gpx).zeru" >/dev/null 2>&1 || true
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
done <"$root/examples/waypoints.txt"
printf -- '-d=120\0list.txt\0-m\0-x=db.zeru' >"$seeds/options/1"
printf -- '-\0-h\0a\0-x=\0-vq\0b' >"$seeds/options/2"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

declare -A seedDir=([gpxscan]=gpx [logaudit]=gpx [gpxitems]=gpx [exif]=exif [zeru]=zeru
                    [text]=text [options]=options)
declare -A dict=([gpxscan]=gpx [logaudit]=gpx [gpxitems]=gpx [exif]=exif [zeru]=zeru
                 [text]=text [options]=options)
declare -A maxLen=([gpxscan]=2048 [logaudit]=2048 [gpxitems]=2048 [exif]=16384 [zeru]=16384
                   [text]=1200 [options]=512)

status=0
report=()
for t in "${targets[@]}"; do
  [ -n "${seedDir[$t]:-}" ] || { echo "fuzz: no target $t (targets: ${all[*]})" >&2; exit 2; }
  corpus=$build/corpus/$t
  findings=$build/findings/$t
  log=$build/logs/$t.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  rm -f "$findings"/*
  echo "fuzz: $t for $seconds s"
  rc=0
  "$build/bin/fuzz_$t" "$corpus" "$seeds/${seedDir[$t]}" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -max_len="${maxLen[$t]}" \
    -dict="$root/fuzz/dict/${dict[$t]}.dict" -artifact_prefix="$findings/" \
    -print_final_stats=1 >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  [ -n "$execs" ] || execs=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -1)
  found=$(find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
          -o -name 'oom-*' \) | wc -l)
  if [ "$found" -gt 0 ] || [ "$rc" -ne 0 ]; then
    status=1
    [ "$found" -gt 0 ] || found="error (exit $rc)"
    echo "fuzz: $t: see $log and $findings" >&2
    grep -m5 -E 'ERROR|runtime error|check failed|SUMMARY' "$log" >&2 || true
  fi
  report+=("$(printf '%-10s %14s %10s' "$t" "${execs:-0}" "$found")")
done

printf '%-10s %14s %10s\n' target executions findings
printf '%s\n' "${report[@]}"
exit $status
