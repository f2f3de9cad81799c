#!/usr/bin/env bash
# What the terminal host costs: bytes sent to the terminal per keystroke
# against a whole screen, and CPU while waiting for a key against wall time.
#
#   bench/terminal_figures.sh [path/to/quorvex] [seconds]
#
# Runs quorvex under script(1) in a detached 80x25 tmux session (its own
# server), so that every byte written to the terminal lands in a file.
# Bytes: the first screen (the main menu, drawn whole), then ten digits typed
# into the count field one at a time, then the point editor moving from cell
# to cell on Enter. CPU: /proc/<pid>/schedstat (nanoseconds on a CPU) over the
# waiting window.
set -euo pipefail

binary=${1:-build/terminal/bin/quorvex}
seconds=${2:-5}
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 2; }
command -v script >/dev/null || { echo "script (util-linux) is needed" >&2; exit 2; }
[[ -x $binary ]] || { echo "no executable at $binary" >&2; exit 2; }
binary=$(realpath "$binary")

work=$(mktemp -d)
export LANG=C.UTF-8
tmux_() { tmux -u -S "$work/socket" -f /dev/null "$@"; }
# quorvex ends first: script(1) outlives the tmux server and keeps it running.
pid=
cleanup() {
  if [[ -n $pid ]]; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      [[ -d /proc/$pid ]] || break
      sleep 0.1
    done
  fi
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

tmux_ new-session -d -s figures -x 80 -y 25 \
  "TERM=tmux-256color script -q -f -c '$binary' '$work/out'"
tmux_ set-option -g status off >/dev/null
sleep 1.5
bytes() { stat -c %s "$work/out"; }
screen_bytes=$(bytes)
script_pid=$(pgrep -P "$(tmux_ display -p -t figures '#{pane_pid}')" -x script ||
  tmux_ display -p -t figures '#{pane_pid}')
pid=$(pgrep -P "$script_pid" -f "$binary" | head -1)

# Ten digits into the count field, each on its own.
start=$(bytes)
for digit in 1 2 3 4 5 6 7 8 9 0; do
  tmux_ send-keys -t figures "$digit"
  sleep 0.2
done
digit_bytes=$(($(bytes) - start))

# Count 3 (the field takes the last digits typed: Backspace them away first),
# then Enter moves the point editor through its six cells.
tmux_ send-keys -t figures BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace 3 Enter
sleep 0.5
start=$(bytes)
for _ in 1 2 3 4 5 6; do
  tmux_ send-keys -t figures Enter
  sleep 0.2
done
enter_bytes=$(($(bytes) - start))

cpu_ns() { awk '{ print $1 }' "/proc/$pid/schedstat"; }
start_cpu=$(cpu_ns)
start_wall=$(date +%s%N)
sleep "$seconds"
cpu=$(($(cpu_ns) - start_cpu))
wall=$(($(date +%s%N) - start_wall))

awk -v s="$screen_bytes" -v d="$digit_bytes" -v e="$enter_bytes" -v c="$cpu" -v w="$wall" 'BEGIN {
  printf "first screen: %d bytes\n", s
  printf "a digit typed into a field: %.1f bytes (%d for ten); screen / digit: %.0fx\n", d / 10, d, s / (d / 10)
  printf "Enter in the point editor: %.1f bytes (%d for six)\n", e / 6, e
  printf "waiting for a key: %.4f s CPU in %.3f s = %.3f%% of one core\n", c / 1e9, w / 1e9, 100 * c / w
}'
