#!/usr/bin/env bash
# One thread of quorvex-batch reading a CSV file into the menu's floats,
# pinned to each core in turn, beside sha256sum of the same file on the same
# core, just before and just after (their mean), as a measure of that core's
# speed at the time. This host's virtual
# cores are not equal, and each slows down at times (other guests on the
# same physical core): the reading's MB/s alone says as much about the core
# as about the reader, its time over sha256sum's says what the reader costs.
#
#   bench/reading_by_core.sh [CSV] [BUILD] [ROUNDS] [CORES]
#
# CSV: a file of x,y lines (bench/numpy_points.py writes one; without it, a
# file of 10^7 points is written to a temporary path); BUILD: the build
# folder with bin/bench_batch_fit (build/normal); ROUNDS: how many times each
# core is measured (2); CORES: the cores, e.g. "0 3 7" (every one).
# MB are 10^6 bytes.
set -euo pipefail

csv=${1:-}
build=${2:-build/normal}
rounds=${3:-2}
cores=${4:-$(seq 0 $(($(nproc) - 1)))}
bench=$build/bin/bench_batch_fit
[[ -x $bench ]] || { echo "no executable at $bench" >&2; exit 2; }

made=
if [[ -z $csv ]]; then
  made=$(mktemp --suffix=.csv)
  trap 'rm -f "$made"' EXIT
  csv=$made
  /usr/bin/python3 - "$csv" <<'PY'
import sys
sys.path.insert(0, "bench")
import numpy_points
x, y = numpy_points.points(10**7)
numpy_points.write_csv(sys.argv[1], x, y)
PY
fi
bytes=$(stat -c %s "$csv")
cat "$csv" >/dev/null  # into the page cache

seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }

echo "$(uptime)"
echo "$(basename "$csv"): $((bytes / 1000000)) MB"
printf '%5s %5s %12s %12s %9s %14s\n' round core "sha256 s" "reading ms" "MB/s" "reading/sha256"
for round in $(seq 1 "$rounds"); do
  for core in $cores; do
    before=$(seconds taskset -c "$core" sha256sum "$csv")
    reading=$(QUORVEX_BENCH_CSV=$csv taskset -c "$core" "$bench" \
      --benchmark_filter=ReadFloats/file_one_thread --benchmark_repetitions=3 \
      --benchmark_report_aggregates_only=true 2>/dev/null | awk '/_median/ {print $2}')
    after=$(seconds taskset -c "$core" sha256sum "$csv")
    reference=$(awk -v a="$before" -v b="$after" 'BEGIN { print (a + b) / 2 }')
    awk -v r="$round" -v c="$core" -v s="$reference" -v t="$reading" -v b="$bytes" 'BEGIN {
      printf "%5d %5d %12.2f %12.0f %9.0f %14.2f\n", r, c, s, t, b / t / 1000, t / 1000 / s }'
  done
done
