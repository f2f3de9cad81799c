#!/usr/bin/env bash
# Executions a second of the PCX fuzz target: this tree's fuzz_pcx beside
# the same target built from an earlier commit, both run at the same time
# for the same seconds from the same seeds (this tree's), so that the load
# of the machine weighs on both alike.
#
#   bench/pcx_fuzz_speed.sh [SECONDS] [REVISION]
#
# SECONDS defaults to 30; REVISION to 21b06bc^, the target before it brought
# images within 64 x 48 pixels and set the PC up once per process. Both are
# built with clang as scripts/fuzz builds them: this tree's in build/fuzz,
# the earlier tree (exported from git) in a temporary directory. Prints the
# executions, executions a second and coverage of each, and their ratio.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
revision=${2:-21b06bc^}
jobs=$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

configure() {
  CC=clang CXX=clang++ cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVEX_FUZZ=ON -DQUORVEX_TESTS=ON -DQUORVEX_BENCH=OFF "${@:3}" >/dev/null
}

build_target() {
  cmake --build "$1" -j "$jobs" --target fuzz_pcx >"$work/build.log" 2>&1 ||
    { tail -20 "$work/build.log" >&2; exit 1; }
}

cd "$root"
configure "$root" "$root/build/fuzz" -DQUORVEX_WERROR=ON
build_target "$root/build/fuzz"
mkdir "$work/tree"
git -C "$root" archive "$revision" | tar -x -C "$work/tree"
echo "building the PCX fuzz target of $revision in $work" >&2
configure "$work/tree" "$work/build"
build_target "$work/build"

# One run: new inputs go to a fresh directory of its own, never to the seeds.
run() {
  local name=$1 binary=$2
  mkdir "$work/corpus-$name" "$work/artifacts-$name"
  "$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts-$name/" \
    "$work/corpus-$name" "$root/tests/fuzz/corpus/pcx" >"$work/$name.log" 2>&1
}
run before "$work/build/bin/fuzz_pcx" &
before_pid=$!
run now "$root/build/fuzz/bin/fuzz_pcx" &
now_pid=$!
wait "$before_pid" || { echo "the earlier target failed:" >&2; tail -20 "$work/before.log" >&2; exit 1; }
wait "$now_pid" || { echo "this tree's target failed:" >&2; tail -20 "$work/now.log" >&2; exit 1; }

figures() {
  local log=$1
  local execs rate cov
  execs=$(sed -n 's/^stat::number_of_executed_units:[[:space:]]*//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec:[[:space:]]*//p' "$log")
  cov=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 |
    sed -E -n 's/.* cov: ([0-9]+) ft: ([0-9]+).*/cov \1, ft \2/p')
  echo "$execs executions, $rate a second, $cov"
}
echo "before ($revision): $(figures "$work/before.log")"
echo "now ($(git -C "$root" rev-parse --short HEAD)): $(figures "$work/now.log")"
rate() { sed -n 's/^stat::average_exec_per_sec:[[:space:]]*//p' "$1"; }
/usr/bin/python3 -c 'import sys; b, n = map(float, sys.argv[1:]); print("ratio: %.1f times the executions a second" % (n / b if b else float("inf")))' \
  "$(rate "$work/before.log")" "$(rate "$work/now.log")"
