#!/usr/bin/env bash
# How many of the chart's 200 random data sets have an axis end without its
# tick or label, and how many have labels that break the rules (more digits
# than a float holds where six would do, two styles, a repeat), and how many
# of its 400 sets on large offsets have a label that does not read as the
# value at its tick's pixel or a marker away from its point:
# bench_chart_axis_ends of this
# tree beside the same program built on the chart of an earlier commit; and
# in how many sets the scale values written back (minimum, maximum, factor,
# interval, scale title of each axis) differ between the two.
#
#   bench/chart_axis_ends.sh [BUILD] [REVISION]
#
# BUILD is this tree's build directory (default build/normal); REVISION
# defaults to 7fb97f5^, the chart before every tick from end to end of an
# axis was drawn and labelled. The earlier tree is exported to a temporary
# directory, given this benchmark and the helpers it uses, and built there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/normal}
revision=${2:-7fb97f5^}
jobs=$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$root"
[[ -f $build/build.ninja ]] || { echo "no configured build in $build" >&2; exit 2; }
cmake --build "$build" --target bench_chart_axis_ends >/dev/null

mkdir "$work/tree"
git -C "$root" archive "$revision" | tar -x -C "$work/tree"
cp bench/CMakeLists.txt bench/chart_axis_ends.cpp "$work/tree/bench/"
cp tests/support/random_charts.h "$work/tree/tests/support/"
echo "building the chart of $revision in $work" >&2
cmake -S "$work/tree" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/build" -j "$jobs" --target bench_chart_axis_ends >"$work/build.log" 2>&1 ||
  { tail -20 "$work/build.log" >&2; exit 1; }

counts() {
  "$1" --benchmark_format=json 2>/dev/null | /usr/bin/python3 -c '
import json, sys
run = json.load(sys.stdin)["benchmarks"][0]
print("%d of %d sets with an axis end unlabelled, %d with labels that break the rules; "
      "%d of %d sets on large offsets with a label or a point off its place (%.1f ms to lay them all out)"
      % (run["unlabelled_ends"], run["sets"], run["label_faults"], run["untrue_offset_sets"],
         run["offset_sets"], run["real_time"]))'
}
before=$work/build/bin/bench_chart_axis_ends
now=$build/bin/bench_chart_axis_ends
echo "before ($revision): $(counts "$before")"
echo "now ($(git -C "$root" rev-parse --short HEAD)): $(counts "$now")"
"$before" --write-back >"$work/before.txt"
"$now" --write-back >"$work/now.txt"
changed=$(diff "$work/before.txt" "$work/now.txt" | grep -c '^>' || true)
echo "scale values written back differ in $changed of $(wc -l <"$work/now.txt") sets:"
diff "$work/before.txt" "$work/now.txt" | grep '^[<>]' | head -10 || true
