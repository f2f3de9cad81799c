#!/usr/bin/env bash
# CPU that `quorvex --window` uses while it waits for a key (the count field's
# cursor blinking) and while it answers F5 every 200 ms with its 100 ms tone,
# on an X server of its own.
#
#   tests/e2e/window/idle_cpu.sh [path/to/quorvex] [seconds]
#
# Reads utime + stime of the process from /proc/<pid>/stat around each window
# and prints CPU time / wall time for both and their ratio.
set -euo pipefail

binary=$(realpath "${1:-build/window/bin/quorvex}")
seconds=${2:-5}
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$binary" "$seconds"
fi

SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$binary" --window 2>/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quorvex$' | head -n 1)
sleep 2
hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }

# Prints "cpu_seconds wall_seconds" for one window; $1 is beeps or idle.
measure() {
  local start_ticks start_ns end_ticks end_ns
  start_ticks=$(cpu_ticks)
  start_ns=$(date +%s%N)
  if [[ $1 == beeps ]]; then
    for ((i = 0; i < seconds * 5; ++i)); do
      xdotool key F5
      sleep 0.2
    done
  else
    sleep "$seconds"
  fi
  end_ticks=$(cpu_ticks)
  end_ns=$(date +%s%N)
  awk -v t=$((end_ticks - start_ticks)) -v hz="$hz" -v ns=$((end_ns - start_ns)) \
    'BEGIN { printf "%.3f %.3f\n", t / hz, ns / 1e9 }'
}

read -r idle_cpu idle_wall < <(measure idle)
xdotool windowfocus --sync "$window"
read -r beep_cpu beep_wall < <(measure beeps)
xdotool key ctrl+q
wait $pid || true
trap - EXIT

awk -v ic="$idle_cpu" -v iw="$idle_wall" -v bc="$beep_cpu" -v bw="$beep_wall" 'BEGIN {
  ip = 100 * ic / iw; bp = 100 * bc / bw
  printf "waiting for a key: %.3f s CPU in %.3f s = %.2f%% of one core\n", ic, iw, ip
  printf "F5 and its tone every 200 ms: %.3f s CPU in %.3f s = %.2f%% of one core\n", bc, bw, bp
  if (ip > 0) printf "tones / waiting: %.1fx\n", bp / ip
}'
