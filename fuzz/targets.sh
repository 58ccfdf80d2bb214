# fuzz/targets.sh -- sourced by fuzz/run.sh and fuzz/ci.sh: the targets,
# their settings, and the build of the fuzz preset.
#
# Every target <t> is fuzz/<t>_fuzz.cpp, built as build/fuzz/bin/fuzz_<t>,
# with its kept corpus in fuzz/corpus/<t>/ and its dictionary in
# fuzz/dict/<dict[t]>.dict. maxLen bounds the inputs the fuzzer makes (and
# so the size of the kept corpus); ciRuns is the number of executions of
# the CI run (about half a minute each on one core of the CI machine).

all=(gpxscan logaudit gpxitems exif zeru text options)
declare -A dict=([gpxscan]=gpx [logaudit]=gpx [gpxitems]=gpx [exif]=exif [zeru]=zeru
                 [text]=text [options]=options)
declare -A maxLen=([gpxscan]=2048 [logaudit]=2048 [gpxitems]=2048 [exif]=16384 [zeru]=16384
                   [text]=1200 [options]=512)
declare -A ciRuns=([gpxscan]=150000 [logaudit]=400000 [gpxitems]=30000 [exif]=20000
                   [zeru]=80000 [text]=250000 [options]=1000000)

fuzzRoot=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# fuzzCheckTargets <target...>: every name is a known target.
fuzzCheckTargets() {
  local t
  for t in "$@"; do
    [ -n "${dict[$t]:-}" ] || { echo "fuzz: no target $t (targets: ${all[*]})" >&2; exit 2; }
  done
}

# fuzzBuild <extra cmake targets...>: configures the fuzz preset (or uses
# the configured build in FUZZ_BUILD_DIR) and builds; sets fuzzBuildDir.
fuzzBuild() {
  command -v clang++ >/dev/null || {
    echo "fuzz: clang++ is needed (and its libFuzzer runtime)" >&2; exit 2; }
  if [ -n "${FUZZ_BUILD_DIR:-}" ]; then
    fuzzBuildDir=$FUZZ_BUILD_DIR
  else
    fuzzBuildDir=$fuzzRoot/build/fuzz
    (cd "$fuzzRoot" && cmake --preset fuzz >/dev/null)
  fi
  cmake --build "$fuzzBuildDir" -j2 --target "$@" >/dev/null
}

# The settings every run shares: the target's dictionary and input bound.
fuzzFlags() {
  printf '%s\n' "-max_len=${maxLen[$1]}" "-dict=$fuzzRoot/fuzz/dict/${dict[$1]}.dict" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
}

# fuzzFindings <dir>: the artefacts libFuzzer left in dir.
fuzzFindings() {
  find "$1" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
       -o -name 'oom-*' \) | sort
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
