#!/usr/bin/env python3
"""Left and right pressed together in a real xterm, under an X server of its
own, with xdotool's buttons: 0, 10, 30 and 60 ms apart, in either order, both
held 200 ms, in the wait after a plot (where the chord leaves the plot) and in
the count field (where it is a key the menu beeps at). The program runs in
xterm directly, under script(1) so that every byte it writes can be read, and
then in xterm feeding tmux with `mouse on`.

tmux (3.3a) passes one button at a time: a second press while the first is
held never reaches the program, so there is no chord through it, and the
plot is left with Esc as the README says. The test holds that fallback and
prints what came through.

  xterm_chord_e2e.py --quorvex BIN

Exits 77 (skipped) without xterm, xdotool, xvfb-run, script or tmux."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_e2e import data_file  # noqa: E402

GAPS_MS = (0, 10, 30, 60)
ORDERS = ((1, 3), (3, 1))  # xdotool's left and right
MENU = b"Number of Data Points"


class Session:
    """quorvex FILE in an xterm (through tmux with `mouse on` if asked),
    its output logged by script(1)."""

    def __init__(self, binary, folder, tmux):
        self.log = os.path.join(folder, "out.log")
        open(self.log, "wb").close()
        inner = f"script -q -f -c '{binary} {os.path.join(folder, 'THREE.VNT')}' {self.log}"
        self.socket = os.path.join(folder, "tmux.socket")
        if tmux:
            conf = os.path.join(folder, "tmux.conf")
            with open(conf, "w") as out:
                out.write("set -g mouse on\nset -g status off\nset -sg escape-time 10\n"
                          'set -g default-terminal "tmux-256color"\n')
            command = ["tmux", "-S", self.socket, "-f", conf, "new-session", inner]
        else:
            command = ["sh", "-c", inner]
        env = dict(os.environ, LANG="C.UTF-8")
        env.pop("TMUX", None)
        self.xterm = subprocess.Popen(["xterm", "-geometry", "80x25+0+0", "-e", *command],
                                      env=env, stderr=subprocess.DEVNULL)
        self.tmux = tmux
        self.wait_for(MENU)
        self.window = subprocess.run(["xdotool", "search", "--sync", "--pid",
                                      str(self.xterm.pid)],
                                     capture_output=True, text=True, timeout=20).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], timeout=10)
        time.sleep(0.5)

    def point_at(self, x_fraction, y_fraction):
        """The pointer at this part of the window's width and height."""
        size = subprocess.run(["xdotool", "getwindowgeometry", self.window], capture_output=True,
                              text=True, timeout=10).stdout
        width, height = map(int, re.search(r"Geometry: (\d+)x(\d+)", size).groups())
        subprocess.run(["xdotool", "mousemove", "--window", self.window,
                        str(int(width * x_fraction)), str(int(height * y_fraction))], timeout=10)

    def output(self):
        with open(self.log, "rb") as log:
            return log.read()

    def wait_for(self, pattern, start=0, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if re.search(pattern, self.output()[start:]):
                return True
            time.sleep(0.05)
        return False

    def key(self, *names):
        subprocess.run(["xdotool", "key", *names], timeout=10)

    def chord(self, first, second, gap_ms):
        """The two presses, gap_ms apart, held; how far apart they went (ms)."""
        subprocess.run(["xdotool", "mousedown", str(first)], timeout=10)
        sent = time.monotonic()
        time.sleep(gap_ms / 1000)
        subprocess.run(["xdotool", "mousedown", str(second)], timeout=10)
        apart = 1000 * (time.monotonic() - sent)
        time.sleep(0.2)
        subprocess.run(["xdotool", "mouseup", str(first)], timeout=10)
        subprocess.run(["xdotool", "mouseup", str(second)], timeout=10)
        return apart

    def plot(self):
        start = len(self.output())
        self.key("ctrl+p")
        assert self.wait_for(b"Plot Information Menu", start), "no Plot Information Menu"
        time.sleep(0.3)
        start = len(self.output())
        self.key("Return")
        assert self.wait_for(rb"\xe2[\xa0-\xa3]", start), "no plot"
        time.sleep(0.5)
        return len(self.output())

    def close(self):
        if self.tmux:
            subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
        self.xterm.kill()
        self.xterm.wait()


def run(binary, tmux):
    """Per case: whether the chord left the plot, and whether the count field
    beeped for it."""
    folder = tempfile.mkdtemp(prefix="quorvex-xterm-")
    with open(os.path.join(folder, "THREE.VNT"), "wb") as out:
        out.write(data_file("Three", [(1, 1), (2, 3), (3, 2)]))
    session = Session(binary, folder, tmux)
    results = {}
    try:
        for gap in GAPS_MS:
            for first, second in ORDERS:
                # After a plot, the pointer in the middle of it.
                for _ in range(3):  # a loaded machine may part the presses too far
                    start = session.plot()
                    session.point_at(0.5, 0.5)
                    apart = session.chord(first, second, gap)
                    left = session.wait_for(MENU, start, timeout=2)
                    if not left:
                        session.key("Escape")
                        assert session.wait_for(MENU, start), "Esc did not leave the plot"
                    if apart < 90:
                        break
                beeped = None
                # In the count field, on row 2, where a click alone does nothing.
                for _ in range(3 if not tmux else 0):
                    time.sleep(0.3)
                    session.point_at(0.12, 0.06)
                    start = len(session.output())
                    apart = session.chord(first, second, gap)
                    time.sleep(0.5)
                    beeped = b"\x07" in session.output()[start:]
                    if apart < 90:
                        break
                results[(gap, first)] = (left, beeped)
    finally:
        session.close()
        shutil.rmtree(folder, ignore_errors=True)
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quorvex", required=True)
    args = parser.parse_args()
    for tool in ("xterm", "xdotool", "xvfb-run", "script", "tmux"):
        if shutil.which(tool) is None:
            print(f"{tool} is not installed: skipped")
            return SKIPPED
    if not os.environ.get("DISPLAY"):
        return subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable,
                               *sys.argv]).returncode
    binary = os.path.abspath(args.quorvex)
    failed = []
    for tmux in (False, True):
        results = run(binary, tmux)
        where = "xterm feeding tmux (mouse on)" if tmux else "xterm"
        for (gap, first), (left, beeped) in sorted(results.items()):
            order = "left first" if first == 1 else "right first"
            field = "" if beeped is None else (", count field beeped" if beeped
                                               else ", count field did not beep")
            print(f"{where}: {gap} ms, {order}: the plot {'left' if left else 'stayed'}{field}")
            if not tmux and not (left and beeped):
                failed.append(f"{where}, {gap} ms, {order}")
    if failed:
        print("no chord: " + "; ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
