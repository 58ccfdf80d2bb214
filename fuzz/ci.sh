#!/usr/bin/env bash
# The CI gate of the fuzz targets: each target runs a fixed number of
# executions from a fixed seed, starting from the corpus kept in
# fuzz/corpus/<target>/, so a run is the same on every machine and a
# failure can be replayed. Exit status 1 when any target found something
# (or failed on a kept input).
#
#   fuzz/ci.sh [target...]        (default: every target)
#   FUZZ_SEED=7 fuzz/ci.sh exif   (another seed; default 1)
#   fuzz/ci.sh --replay <target> <base64 of an input>   (one input, as printed)
#
# libFuzzer's entropic scheduling is switched off and, where setarch can,
# address-space randomisation too: with both, the same seed and corpus give
# the same executions here (checked on the zeru target: same coverage,
# features and corpus after 40,000 runs). The options target keeps state
# across inputs by design; the replay of the input alone always holds.
#
# The kept corpus is only read: what the run learns goes to
# build/fuzz/ci/<target>/ and is thrown away; findings land in
# build/fuzz/ci-findings/<target>/. On a finding the script prints the one
# command that replays the CI run, and one that replays the input alone
# (the input travels in the command as base64, so it works from a CI log).
set -euo pipefail
. "$(dirname "$0")/targets.sh"
seed=${FUZZ_SEED:-1}

if [ "${1:-}" = --replay ]; then
  [ $# -eq 3 ] || { echo "usage: fuzz/ci.sh --replay <target> <base64 of the input>" >&2; exit 2; }
  fuzzCheckTargets "$2"
  fuzzBuild "fuzz_$2"
  input=$(mktemp "${TMPDIR:-/tmp}/fuzz-$2.XXXXXX")
  trap 'rm -f "$input"' EXIT
  printf '%s' "$3" | base64 -d >"$input"
  "$fuzzBuildDir/bin/fuzz_$2" "$input"
  exit
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
fuzzCheckTargets "${targets[@]}"
fuzzBuild $(printf 'fuzz_%s ' "${targets[@]}")

# Address-space randomisation off for the fuzzer, where the system lets us.
noAslr=()
setarch "$(uname -m)" -R true 2>/dev/null && noAslr=(setarch "$(uname -m)" -R)

status=0
report=()
for t in "${targets[@]}"; do
  work=$fuzzBuildDir/ci/$t
  findings=$fuzzBuildDir/ci-findings/$t
  log=$fuzzBuildDir/logs/ci-$t.log
  rm -rf "$work" "$findings"
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  corpus=$fuzzRoot/fuzz/corpus/$t
  [ -d "$corpus" ] || { echo "fuzz: $corpus is missing" >&2; exit 2; }
  echo "fuzz: $t, seed $seed, ${ciRuns[$t]} runs from $(ls "$corpus" | wc -l) kept inputs"
  rc=0
  mapfile -t flags < <(fuzzFlags "$t")
  "${noAslr[@]}" "$fuzzBuildDir/bin/fuzz_$t" "$work" "$corpus" -seed="$seed" \
    -runs="${ciRuns[$t]}" -entropic=0 "${flags[@]}" -artifact_prefix="$findings/" >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  mapfile -t found < <(fuzzFindings "$findings")
  if [ ${#found[@]} -gt 0 ] || [ "$rc" -ne 0 ]; then
    status=1
    echo "fuzz: $t FAILED (exit $rc); the log's end:" >&2
    grep -E 'ERROR|runtime error|check failed|SUMMARY|Test unit written' "$log" | head -n 12 >&2 || tail -n 20 "$log" >&2
    echo "fuzz: replay this run:  FUZZ_SEED=$seed fuzz/ci.sh $t" >&2
    for f in "${found[@]}"; do
      echo "fuzz: replay the input alone:  fuzz/ci.sh --replay $t $(base64 -w0 "$f")" >&2
    done
  fi
  report+=("$(printf '%-10s %14s %10s' "$t" "${execs:-0}" "${#found[@]}")")
done

printf '%-10s %14s %10s\n' target executions findings
printf '%s\n' "${report[@]}"
exit $status
