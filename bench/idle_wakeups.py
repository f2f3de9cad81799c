#!/usr/bin/env python3
"""Wake-ups a second, CPU and key latency of the real `quorvex` in each
waiting screen: the terminal host on a pseudo-terminal (tests/e2e's
FakeTerminal, answering as a plain terminal), and with --window the window
host under Xvfb.

  bench/idle_wakeups.py [--seconds S] [--keys N] [--window] BINARY [BINARY...]

A wake-up is a context switch of any thread of the process (voluntary or
not, from /proc/PID/task/*/status): each time it stopped sleeping. Key
latency (terminal): from writing a key that changes the screen to the first
byte the program writes back, the key sent after the program has been still
for a while (so that it answers from its longest sleep); the median and the
largest of N keys. Binaries given side by side are measured in turns.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from fake_terminal import FakeTerminal, PLAIN  # noqa: E402


def task_switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def measure_still(pid, seconds, pump):
    """Wake-ups a second and % of a core over `seconds` with no input."""
    switches, cpu, start = task_switches(pid), cpu_seconds(pid), time.monotonic()
    pump(seconds)
    wall = time.monotonic() - start
    return (task_switches(pid) - switches) / wall, 100 * (cpu_seconds(pid) - cpu) / wall


# The terminal's screens: how to reach each from the one before, the text that
# shows it is up, and a key and its undoing that change it (None: none that
# leaves it).
TERMINAL_SCREENS = [
    ("main menu (count field)", "", b"Number of Data Points = 0", (b"7", b"\x7f")),
    ("point editor", b"3\r", b"Data Point #1 =", (b"7", b"\x7f")),
    ("main menu (no field)", b"\x1b", "R\u00b2 = 0".encode(), (b"\x1bOR", b"\x1bOQ")),
    ("Plot Information Menu", b"\x10", b"Plot Information Menu", (b"\x1b[A", b"\x1b[B")),
    ("plot (text over dots)", b"\r", rb"\xe2[\xa0-\xa3][\x80-\xbf]", None),
    ("file picker", b"\x1b\x12", b"Retrieve from File:", (b"7", b"\x7f")),
]


def terminal_figures(binary, seconds, keys):
    folder = tempfile.mkdtemp(prefix="quorvex-idle-")
    terminal = FakeTerminal([binary], PLAIN, cwd=folder)
    rows = []
    try:
        for name, reach, shown, key in TERMINAL_SCREENS:
            start = len(terminal.output)
            if reach:
                terminal.send(reach)
            terminal.wait_for(shown, start=start)
            terminal.quiet(0.5)
            wakeups, cpu = measure_still(terminal.pid, seconds, terminal.pump)
            latencies = []
            for i in range(keys if key else 0):
                terminal.pump(0.7)  # still long enough for the longest sleep
                before = len(terminal.output)
                sent = time.monotonic()
                terminal.send(key[i % 2])
                while len(terminal.output) == before and time.monotonic() - sent < 5:
                    terminal.pump(0.0005)
                latencies.append(1000 * (terminal.times[-1][1] - sent))
            if key and keys % 2:
                terminal.send(key[1])
                terminal.quiet(0.3)
            rows.append((name, wakeups, cpu, latencies))
    finally:
        terminal.close()
    return rows


def window_figures(binary, seconds):
    """Wake-ups and CPU of `quorvex --window` in its screens, under Xvfb."""
    if not os.environ.get("DISPLAY"):
        return None
    env = dict(os.environ, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"))
    folder = tempfile.mkdtemp(prefix="quorvex-idle-")
    program = subprocess.Popen([binary, "--window"], cwd=folder, env=env,
                               stderr=subprocess.DEVNULL)
    rows = []
    try:
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                 "^Quorvex$"], capture_output=True, text=True,
                                timeout=20).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=10)
        time.sleep(1.5)
        steps = [("main menu (count field)", []), ("point editor", ["3", "Return"]),
                 ("main menu (no field)", ["Escape"]),
                 ("Plot Information Menu", ["ctrl+p"]), ("plot", ["Return"]),
                 ("file picker", ["Escape", "ctrl+r"])]
        for name, keys in steps:
            for key in keys:
                subprocess.run(["xdotool", "key", key], timeout=10)
                time.sleep(0.3)
            time.sleep(1)
            wakeups, cpu = measure_still(program.pid, seconds, time.sleep)
            rows.append((name, wakeups, cpu, []))
    finally:
        program.kill()
        program.wait()
    return rows


def show(title, rows):
    print(title)
    print(f"  {'screen':28} {'wake-ups/s':>10} {'CPU %':>7} {'key ms (median, max)':>22}")
    for name, wakeups, cpu, latencies in rows:
        latency = (f"{statistics.median(latencies):7.2f} {max(latencies):7.2f}"
                   if latencies else "")
        print(f"  {name:28} {wakeups:10.1f} {cpu:7.2f} {latency:>22}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binaries", nargs="+")
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--keys", type=int, default=20)
    parser.add_argument("--window", action="store_true")
    args = parser.parse_args()
    if args.window and not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24",
                               sys.executable, *sys.argv])
    for binary in args.binaries:
        show(f"{binary}: terminal", terminal_figures(os.path.abspath(binary), args.seconds,
                                                    args.keys))
    if args.window:
        for binary in args.binaries:
            rows = window_figures(os.path.abspath(binary), args.seconds)
            show(f"{binary}: window", rows)


if __name__ == "__main__":
    main()
