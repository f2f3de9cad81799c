#!/usr/bin/env bash
# What the real quorvex costs while it waits: wake-ups a second, CPU and key
# latency in each waiting screen (bench/idle_wakeups.py: the terminal host on
# a pseudo-terminal, with --window also the window host under Xvfb), for
# each binary given, side by side; then, for the first, the CPU it uses while
# it sounds tones in a detached 80x25 tmux session.
#
#   bench/idle_cpu.sh [--window] [--seconds S] [path/to/quorvex ...]
#
# Tones: reads utime + stime of the process from /proc/<pid>/stat before and
# after each window and prints CPU time / wall time for both windows and their
# ratio, and how many tones the terminal heard (bells, counted through a
# tmux hook) against how many F5 were sent. Window 1: the main menu waits in its count field, no input. Window 2:
# the same field gets F5 every 200 ms; every F5 ends the field and the menu
# answers it with its 100 ms tone of 1600 Hz, so tones fill most of the window.
set -euo pipefail

seconds=5
wakeup_args=()
binaries=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --window) wakeup_args+=(--window); shift ;;
    --seconds) seconds=$2; shift 2 ;;
    *) binaries+=("$1"); shift ;;
  esac
done
[[ ${#binaries[@]} -gt 0 ]] || binaries=(build/normal/bin/quorvex)
/usr/bin/python3 "$(dirname "$0")/idle_wakeups.py" --seconds "$seconds" "${wakeup_args[@]}" \
  "${binaries[@]}"
binary=${binaries[0]}
session=quorvex-idle-$$
bells=$(mktemp)

command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 2; }
[[ -x $binary ]] || { echo "no executable at $binary" >&2; exit 2; }
binary=$(realpath "$binary")

cleanup() {
  tmux kill-session -t "$session" 2>/dev/null || true
  rm -f "$bells"
}
trap cleanup EXIT

tmux new-session -d -s "$session" -x 80 -y 25 "TERM=xterm-256color exec $binary --terminal"
tmux set-option -t "$session" monitor-bell on >/dev/null
tmux set-option -t "$session" bell-action any >/dev/null
tmux set-hook -t "$session" alert-bell "run-shell 'echo >> $bells'"
sleep 2
pid=$(tmux list-panes -t "$session" -F '#{pane_pid}')
[[ $(cat "/proc/$pid/comm") == quorvex* ]] || { echo "quorvex did not start" >&2; exit 1; }

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
now_ns() { date +%s%N; }

# Prints "cpu_seconds wall_seconds" for one window; $1 is the input to send.
measure() {
  local input=$1 start_ticks start_ns end_ticks end_ns
  start_ticks=$(cpu_ticks)
  start_ns=$(now_ns)
  if [[ $input == beeps ]]; then
    local deadline=$((start_ns + seconds * 1000000000))
    while (($(now_ns) < deadline)); do
      tmux send-keys -t "$session" F5
      echo >>"$bells.sent"
      sleep 0.2
    done
  else
    sleep "$seconds"
  fi
  end_ticks=$(cpu_ticks)
  end_ns=$(now_ns)
  awk -v t=$((end_ticks - start_ticks)) -v hz="$ticks_per_second" \
    -v ns=$((end_ns - start_ns)) 'BEGIN { printf "%.3f %.3f\n", t / hz, ns / 1e9 }'
}

read -r idle_cpu idle_wall < <(measure idle)
idle_bells=$(wc -l <"$bells")
read -r beep_cpu beep_wall < <(measure beeps)
sleep 0.5
tones=$(($(wc -l <"$bells") - idle_bells))
sent=$(wc -l <"$bells.sent")
rm -f "$bells.sent"

awk -v ic="$idle_cpu" -v iw="$idle_wall" -v bc="$beep_cpu" -v bw="$beep_wall" \
  -v t="$tones" -v s="$sent" -v ib="$idle_bells" -v hz="$ticks_per_second" 'BEGIN {
  ip = 100 * ic / iw; bp = 100 * bc / bw
  printf "waiting for a key: %.3f s CPU in %.3f s = %.2f%% of one core\n", ic, iw, ip
  printf "tones every 200 ms: %.3f s CPU in %.3f s = %.2f%% of one core\n", bc, bw, bp
  printf "tones heard: %d of %d F5 sent (%d while waiting)\n", t, s, ib
  if (t > 0) printf "per 100 ms tone: %.1f ms CPU = %.1f%% of one core (F5 and redraw included)\n", 1000 * bc / t, 100 * (bc / t) / 0.1
  if (ip > 0) printf "tones / waiting: %.1fx\n", bp / ip
  printf "CPU clock tick: %.0f ms\n", 1000 / hz
}'
