#!/usr/bin/env python3
"""What a plot costs in each kind of picture the terminal host sends: the
bytes written from Enter in the Plot Information Menu to the finished plot,
and the time from Enter to the last of them, on a pseudo-terminal that
answers as kitty, as a sixel terminal and as a plain one (text over braille
dots), at 80x25 and 200x62 cells of 10x20 pixels (1x and 2x pictures); and
how long a lone Esc waits in the host before it acts (from the ESC written
to the first byte of the screen it brings, the point editor left), against
a key that needs no wait (a digit typed into the editor).

  bench/terminal_pictures.py [path/to/quorvex] [repeats]

Medians of the repeats; each plot of the same titled data (the e2e tests'
growth curve)."""
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from fake_terminal import KITTY, PLAIN, SIXEL, FakeTerminal  # noqa: E402
from terminal_e2e import GROWTH, GROWTH_POINTS, data_file  # noqa: E402


def one_kind(quorvex, path, kind, columns, rows, repeats):
    t = FakeTerminal([quorvex, path], kind, columns, rows, cwd=os.path.dirname(path))
    try:
        t.wait_for(rb"Number of Data Points = 9")
        t.quiet(0.3)
        sizes, times = [], []
        for _ in range(repeats):
            t.send("\x10")
            t.quiet(0.3)
            start = len(t.output)
            began = time.monotonic()
            t.send("\r")
            t.quiet(0.5)
            last = max(when for offset, when in t.times if offset >= start)
            sizes.append(len(t.output) - start)
            times.append((last - began) * 1000)
            t.send("\x1b")
            t.quiet(0.3)
        return statistics.median(sizes), statistics.median(times), min(times)
    finally:
        t.close()


def esc_wait(quorvex, path, repeats):
    t = FakeTerminal([quorvex, path], PLAIN, 80, 25, cwd=os.path.dirname(path))

    def reaction(key):
        start = len(t.output)
        began = time.monotonic()
        t.send(key)
        t.quiet(0.3)
        return (min(when for offset, when in t.times if offset >= start) - began) * 1000

    try:
        t.wait_for(rb"Number of Data Points = 9")
        t.quiet(0.3)
        escs, digits = [], []
        t.send("9\r")  # the count as it is: the point editor opens
        t.quiet(0.3)
        for _ in range(repeats):
            digits.append(reaction("7"))
            escs.append(reaction("\x1b"))
            t.send("\r")  # Edit Data Points again
            t.quiet(0.3)
        return statistics.median(escs), statistics.median(digits)
    finally:
        t.close()


def main():
    quorvex = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/normal/bin/quorvex")
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    folder = tempfile.mkdtemp(prefix="quorvex-bench-")
    path = os.path.join(folder, "GROWTH.VNT")
    with open(path, "wb") as out:
        out.write(data_file(points=GROWTH_POINTS, **GROWTH))
    print(f"{'pictures':<8} {'terminal':>9} {'bytes':>9} {'Enter to plot, ms':>18} {'(fastest)':>10}")
    for columns, rows in ((80, 25), (200, 62)):
        for name, kind in (("text", PLAIN), ("sixel", SIXEL), ("kitty", KITTY)):
            size, median, fastest = one_kind(quorvex, path, kind, columns, rows, repeats)
            print(f"{name:<8} {f'{columns}x{rows}':>9} {size:>9.0f} {median:>18.1f} {fastest:>10.1f}")
    esc, digit = esc_wait(quorvex, path, repeats)
    print(f"lone Esc to its screen: {esc:.1f} ms; a digit to its screen: {digit:.1f} ms")


if __name__ == "__main__":
    main()
