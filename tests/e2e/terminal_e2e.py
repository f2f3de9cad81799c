#!/usr/bin/env python3
"""End-to-end tests of the terminal host: the real binaries in a detached
tmux session (80x25, TERM=tmux-256color, escape-time 10 ms, extended keys on),
driven with send-keys and read back with capture-pane.

  terminal_e2e.py --quorvex BIN --echo BIN [unittest arguments]

The program's tests need --quorvex, the host's own tests --echo (the
terminal_echo tool, which shows what the host makes of each key and click).
Exits 77 (skipped) when tmux is not installed.
"""
import argparse
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

SKIPPED = 77
BINARIES = {}

WRAPPER = """#!/bin/sh
# Keeps the terminal's settings from before and after the program, and its status.
stty -g > "$E2E_DIR/stty.before"
"$@"
echo $? > "$E2E_DIR/status.tmp" && mv "$E2E_DIR/status.tmp" "$E2E_DIR/status"
stty -g > "$E2E_DIR/stty.after"
exec sleep 3600
"""

# The pane's modes as tmux reports them.
FLAGS = ("alternate_on", "cursor_flag", "insert_flag", "keypad_cursor_flag", "keypad_flag",
         "mouse_any_flag", "mouse_button_flag", "mouse_sgr_flag", "mouse_standard_flag",
         "mouse_utf8_flag", "origin_flag", "wrap_flag")


class Terminal:
    """A tmux server of its own with one pane running a command."""

    def __init__(self, command, width=80, height=25, term="tmux-256color", screen=False,
                 title=None, screenrc=""):
        self.dir = tempfile.mkdtemp(prefix="quorvex-e2e-")
        self.socket = os.path.join(self.dir, "tmux.socket")
        self.conf = os.path.join(self.dir, "tmux.conf")
        self.bells = os.path.join(self.dir, "bells")
        with open(self.conf, "w") as conf:
            conf.write(f'set -g default-terminal "{term}"\n'
                       "set -sg escape-time 10\n"
                       "set -s extended-keys on\n"
                       "set -g status off\n"
                       # Every bell the program rings adds a line to the file.
                       "set -g monitor-bell on\n"
                       "set -g bell-action any\n"
                       f"set-hook -g alert-bell \"run-shell 'echo >> {self.bells}'\"\n")
        wrapper = os.path.join(self.dir, "run.sh")
        with open(wrapper, "w") as out:
            out.write(WRAPPER)
        launcher = "sh " + wrapper
        self.screen_dir = None
        if screen:
            # GNU screen inside the pane, with its defaults (no alternate
            # screen, a 300 ms wait after ESC), running the wrapper.
            screenrc = os.path.join(self.dir, "screenrc")
            with open(screenrc, "w") as out:
                # autodetach off: when the pane goes, screen ends with its window
                # instead of staying detached with the wrapper's sleep.
                out.write("startup_message off\nautodetach off\n" + screenrc)
            # Its own socket directory and session name: close() quits this
            # session and no one else's.
            self.screen_dir = os.path.join(self.dir, "screens")
            os.mkdir(self.screen_dir, 0o700)
            # $SCREENRC, as a user's, so the program reads it too.
            launcher = (f"SCREENDIR={self.screen_dir} SCREENRC={screenrc} screen -q -S e2e " +
                        launcher)
        if title:
            # The pane's title, set before anything runs in it.
            launcher = f"printf '\\033]2;{title}\\033\\\\'; " + launcher
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("TMUX")}
        self.env["LANG"] = "C.UTF-8"
        self.env["E2E_DIR"] = self.dir
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), "-s", "e2e",
                  "-c", self.dir, "-e", "E2E_DIR=" + self.dir,
                  launcher + " " + " ".join(command))
        self.height = height

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-u", "-S", self.socket, "-f", self.conf, *args],
                                env=self.env, capture_output=True, text=True, timeout=20)
        if result.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def close(self):
        if self.screen_dir:
            subprocess.run(["screen", "-S", "e2e", "-X", "quit"], capture_output=True,
                           env={**self.env, "SCREENDIR": self.screen_dir}, timeout=20)
        try:
            self.tmux("kill-server")
        except (RuntimeError, subprocess.SubprocessError):
            pass
        if self.screen_dir:
            self.wait_for_screen_to_end()
        shutil.rmtree(self.dir, ignore_errors=True)

    def wait_for_screen_to_end(self, timeout=10.0):
        """Waits until no session is left in this terminal's socket directory."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                if not os.listdir(self.screen_dir):
                    return
            except FileNotFoundError:
                return
            time.sleep(0.05)
        raise AssertionError("GNU screen's session did not end")

    def lines(self):
        text = self.tmux("capture-pane", "-p", "-t", "e2e")
        lines = text.split("\n")[:self.height]
        return lines + [""] * (self.height - len(lines))

    def screen(self):
        return "\n".join(f"{n + 1:2} |{line}" for n, line in enumerate(self.lines()))

    def wait_for(self, check, what, timeout=10.0):
        """Waits until check(lines) holds; returns the lines."""
        deadline = time.monotonic() + timeout
        while True:
            lines = self.lines()
            if check(lines):
                return lines
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; the pane:\n{self.screen()}")
            time.sleep(0.05)

    def wait_text(self, text, timeout=10.0):
        return self.wait_for(lambda lines: any(text in line for line in lines), repr(text),
                             timeout)

    def keys(self, *names):
        self.tmux("send-keys", "-t", "e2e", *names)

    def literal(self, text):
        self.tmux("send-keys", "-t", "e2e", "-l", text)

    def click(self, row, column, button=0):
        self.literal(f"\x1b[<{button};{column};{row}M")
        time.sleep(0.05)
        self.literal(f"\x1b[<{button};{column};{row}m")

    def resize(self, width, height):
        self.tmux("resize-window", "-t", "e2e", "-x", str(width), "-y", str(height))
        self.height = height

    def cursor(self):
        """Column, row (0-based) and whether the cursor shows."""
        x, y, shown = self.tmux("display", "-p", "-t", "e2e",
                                "#{cursor_x} #{cursor_y} #{cursor_flag}").split()
        return int(x), int(y), shown == "1"


    def flags(self, target="e2e"):
        out = self.tmux("display", "-p", "-t", target, " ".join(f"#{{{f}}}" for f in FLAGS))
        return dict(zip(FLAGS, out.split()))

    def fresh_flags(self):
        """The modes of a pane that no program has touched."""
        self.tmux("new-window", "-d", "-t", "e2e", "-n", "fresh", "sleep 3600")
        return self.flags("e2e:fresh")

    def program_pid(self, depth=1):
        """The process the pane's wrapper runs (depth 2: the one that runs)."""
        parent = int(self.tmux("display", "-p", "-t", "e2e", "#{pane_pid}"))
        for _ in range(depth):
            parent = child_of(parent)
        return parent

    def bell_count(self):
        try:
            with open(self.bells) as bells:
                return len(bells.readlines())
        except FileNotFoundError:
            return 0

    def exit_status(self, timeout=10.0):
        path = os.path.join(self.dir, "status")
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                raise AssertionError(f"the program did not end; the pane:\n{self.screen()}")
            time.sleep(0.05)
        with open(path) as status:
            return int(status.read())

    def stty(self, when):
        path = os.path.join(self.dir, "stty." + when)
        deadline = time.monotonic() + 5
        while not os.path.exists(path) or os.path.getsize(path) == 0:
            if time.monotonic() > deadline:
                raise AssertionError(f"no stty.{when}")
            time.sleep(0.05)
        with open(path) as settings:
            return settings.read().strip()


def child_of(parent):
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == parent:
            return int(entry)
    raise AssertionError("the program is not running")


class TerminalCase(unittest.TestCase):
    binary_name = "quorvex"

    def setUp(self):
        if not BINARIES.get(self.binary_name):
            self.skipTest(f"no {self.binary_name} binary given")

    def start(self, *args, width=80, height=25, term="tmux-256color", screen=False, title=None,
              screenrc=""):
        if screen and shutil.which("screen") is None:
            self.skipTest("GNU screen is not installed")
        terminal = Terminal([BINARIES[self.binary_name], *args], width, height, term, screen,
                            title, screenrc)
        self.addCleanup(terminal.close)
        return terminal

    def assert_restored(self, terminal, status):
        self.assertEqual(terminal.exit_status(), status)
        self.assertEqual(terminal.stty("after"), terminal.stty("before"))
        self.assertEqual(terminal.flags(), terminal.fresh_flags())


def pointer_at(row, column):
    return lambda lines: len(lines[row - 1]) >= column and lines[row - 1][column - 1] == "►"


def braille_cells(lines):
    return sum(1 for line in lines for ch in line if 0x2801 <= ord(ch) <= 0x28FF)


MENU_READY = "Number of Data Points = "


def cell_backgrounds(captured, height):
    """The cells of capture-pane -e output: each row's (character, background)
    pairs, the background a colour number (None for the terminal's own)."""
    rows = []
    background = None
    for line in captured.split("\n")[:height]:
        row = []
        for part in re.split(r"(\x1b\[[0-9;]*m)", line):
            if part.startswith("\x1b["):
                numbers = [int(n) if n else 0 for n in part[2:-1].split(";")]
                i = 0
                while i < len(numbers):
                    n = numbers[i]
                    if n in (0, 49):
                        background = None
                    elif 40 <= n <= 47:
                        background = n - 40
                    elif n == 48 and i + 2 < len(numbers) and numbers[i + 1] == 5:
                        background = numbers[i + 2]
                        i += 2
                    elif n == 38 and i + 2 < len(numbers) and numbers[i + 1] == 5:
                        i += 2
                    i += 1
            else:
                row.extend((c, background) for c in part)
        rows.append(row)
    return rows


def data_file(title, points, subtitle="", x_title="", y_title=""):
    """A data file as the program writes it, with these titles."""
    header = [("VANT", "Data FILE (no blank lines allowed)"), (title, "Main Title"),
              (subtitle, "Subtitle"), (x_title, "X axis Title"), (y_title, "Y axis Title"),
              ("", "X axis Scale Title"), ("", "Y axis Scale Title"),
              ("1", "Plot Type (linear=1 exp=2 log=3 power=4 polynomial=5 best=-1 none=0)"),
              ("2", "Polynomial Degree"), ("160", "Steps"), ("0", "Grid (on=1 off=0)"),
              ("1", "Autoscale (on=1 off=0)"), ("0", "     Use log on X (on=1 off=0)"),
              ("0", "     Use log on Y (on=1 off=0)"), ("0", "     Minimum X "),
              ("0", "     Maximum X "), ("0", "     Minimum Y "), ("0", "     Maximum Y "),
              ("1", "     X scale factor"), ("1", "     Y scale factor"),
              ("0", "     X tic interval"), ("0", "     Y tic interval"),
              (str(len(points)), "Number of X-Y data points")]
    lines = [value + "\t" + note for value, note in header]
    lines += [f"{x}\t{y}" for x, y in points]
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


# A titled plot and the tick labels that the chart gives its axes.
GROWTH = {"title": "Growth of a culture", "subtitle": "Second run, 37 C",
          "x_title": "Time (hours)", "y_title": "Cells per ml"}
GROWTH_POINTS = [(0, 1.2), (1, 2.1), (2, 4.3), (3, 7.9), (4, 16.5), (5, 31), (6, 66), (7, 128),
                 (8, 250)]
GROWTH_X_LABELS = [str(x) for x in range(9)]
GROWTH_Y_LABELS = ["250", "200", "150", "100", "50", "0"]


# The character that stands for a point marker in text over dots.
MARKER = "\u25a1"


def words(line):
    """The texts of a line of a plot, braille dots, markers and blanks between them."""
    return [w for w in re.split(r"[\s\u2800-\u28ff\u25a1]+", line) if w]


def markers(lines):
    """The cells (row, column, from 0) of the markers in the pane."""
    return [(row, column) for row, line in enumerate(lines)
            for column, ch in enumerate(line) if ch == MARKER]


def read_upward(lines, column):
    """The characters of one column of the pane, bottom to top."""
    return "".join(line[column] if column < len(line) else " " for line in reversed(lines))


class ProgramInTerminal(TerminalCase):
    """The real program, as a user meets it in a terminal."""

    def data_path(self, name, data):
        folder = tempfile.mkdtemp(prefix="quorvex-e2e-data-")
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def test_plot_text_as_text_and_the_save_error_over_it(self):
        path = self.data_path("GROWTH.VNT", data_file(points=GROWTH_POINTS, **GROWTH))
        for width, height in ((80, 25), (120, 40)):
            with self.subTest(size=f"{width}x{height}"):
                t = self.start(path, width=width, height=height)
                t.wait_text(MENU_READY + "9")
                t.keys("C-p")
                t.wait_text("Plot Information Menu")
                t.keys("Enter")
                # The whole plot, not a frame caught while the menu's text
                # is still being replaced by it.
                lines = t.wait_for(lambda lines: braille_cells(lines) > 200 and
                                   any(GROWTH["x_title"] in line for line in lines) and
                                   not any("Plot Graph" in line for line in lines) and
                                   GROWTH_X_LABELS in [words(line) for line in lines],
                                   "the plot")
                page = "\n".join(lines)
                for key in ("title", "subtitle", "x_title"):
                    self.assertIn(GROWTH[key], page, t.screen())
                # The y title reads upward in one column, or stands above the axis.
                upward = any(GROWTH["y_title"] in read_upward(lines, c) for c in range(width))
                self.assertTrue(upward or GROWTH["y_title"] in page, t.screen())
                # Every tick label: the x labels in one row in order, the y
                # labels down the left, each alone in its row.
                self.assertIn(GROWTH_X_LABELS, [words(line) for line in lines], t.screen())
                numbers = [[w for w in words(line) if re.fullmatch(r"-?[0-9.]+", w)]
                           for line in lines if words(line) != GROWTH_X_LABELS and
                           GROWTH["subtitle"] not in line]
                y_labels = [row[0] for row in numbers if row]
                self.assertEqual(y_labels, GROWTH_Y_LABELS, t.screen())
                # Save-PCX to a drive that has no folder: the message over the plot.
                t.keys("Escape")
                t.wait_text(MENU_READY + "9")
                t.keys("F8", "Right", "Right", "Right", "Right", "Enter")
                t.wait_text("Save to File (PCX format):")
                t.literal("Q:PLOT")
                t.keys("Enter")
                lines = t.wait_text("Error saving file.")
                self.assertIn(GROWTH["title"], "\n".join(lines))
                t.keys("Enter")
                t.wait_text(MENU_READY + "9")
                t.close()

    def test_sixel_view_paints_every_cell_black(self):
        # tmux draws no sixel: told to, the program sends the picture to tmux's
        # passthrough (off here, so it goes nowhere) and the pane holds the cells
        # it painted around it. Every one is black: the last row, below the
        # picture, and at 120 columns of tmux's 10x20-pixel cells (1200 pixels,
        # wider than the 1000 of a terminal that does not say its largest image)
        # the margins beside it.
        path = self.data_path("GROWTH.VNT", data_file(points=GROWTH_POINTS, **GROWTH))
        for width, height in ((80, 25), (120, 40)):
            with self.subTest(size=f"{width}x{height}"):
                t = self.start("--pictures", "sixel", path, width=width, height=height)
                t.wait_text(MENU_READY + "9")
                t.keys("C-p")
                t.wait_text("Plot Information Menu")
                t.keys("Enter")
                deadline = time.monotonic() + 10
                while True:
                    cells = cell_backgrounds(
                        t.tmux("capture-pane", "-e", "-N", "-p", "-t", "e2e"), height)
                    if all(c == (" ", 16) for row in cells for c in row) and \
                            all(len(row) == width for row in cells):
                        break
                    if time.monotonic() > deadline:
                        others = sorted({c for row in cells for c in row if c != (" ", 16)})
                        raise AssertionError(f"cells not blank on black: {others[:10]}; "
                                             f"rows of {sorted({len(row) for row in cells})}")
                    time.sleep(0.05)
                t.keys("Escape")
                t.wait_text(MENU_READY + "9")
                t.close()

    def test_plotted_points_show_as_markers_and_view_keeps_them(self):
        points = [(1, 1), (2, 4), (3, 2), (4, 5), (5, 3)]
        path = self.data_path("POINTS.VNT", data_file("Five points", points))
        for width, height in ((80, 25), (160, 50)):
            with self.subTest(size=f"{width}x{height}"):
                t = self.start(path, width=width, height=height)
                t.wait_text(MENU_READY + "5")
                t.keys("C-p")
                t.wait_text("Plot Information Menu")
                t.keys("Enter")
                lines = t.wait_for(lambda lines: braille_cells(lines) > 200 and
                                   len(markers(lines)) == len(points), "a marker for each point")
                shown = markers(lines)
                # Left to right as x grows, each in the row of its y: the
                # higher y, the higher the row.
                rows = [row for row, _ in sorted(shown, key=lambda cell: cell[1])]
                by_y = sorted(range(len(points)), key=lambda i: -points[i][1])
                self.assertEqual(sorted(range(len(rows)), key=lambda i: rows[i]), by_y, t.screen())
                # View puts the plot back with its markers where they were.
                t.keys("Escape")
                t.wait_text(MENU_READY + "5")
                t.keys("C-v")
                t.wait_for(lambda lines: markers(lines) == shown, "the markers in the view")
                t.keys("Escape")
                t.wait_text(MENU_READY + "5")
                t.close()

    def test_typical_work_fit_and_plot(self):
        t = self.start()
        t.wait_text(MENU_READY + "0")
        # Typed at once: the host queue keeps every key across the editor's flushes.
        t.keys("4", "Enter", "0", "Enter", "1", "Enter", "1", "Enter", "2", "Enter", "2",
               "Enter", "4", "Enter", "3", "Enter", "8", "Enter")
        t.keys("F3", "Down", "Down", "Down", "Down", "Down", "Enter")
        lines = t.wait_text("A = 0.693147")
        self.assertTrue(any(line.rstrip().endswith("R² = 1") for line in lines), t.screen())
        self.assertTrue(any(line.rstrip().endswith("B = 1") for line in lines), t.screen())
        menu = t.wait_for(pointer_at(9, 41), "the pointer on Best Fit Curve")
        t.keys("C-p")
        t.wait_text("Plot Information Menu")
        t.keys("Enter")
        plot = t.wait_for(lambda lines: braille_cells(lines) > 200, "a braille plot")
        self.assertNotIn("Plot Information Menu", "\n".join(plot))
        t.keys("Escape")
        back = t.wait_for(lambda lines: lines == menu, "the main menu as it was")
        self.assertIn("Ax", "\n".join(back))

    def test_hostile_bytes_and_pasted_lines_in_the_point_editor(self):
        t = self.start()
        t.wait_text(MENU_READY + "0")
        t.keys("4", "Enter")
        t.wait_text("Data Point #1 = ")
        # Sequences that once crashed the decoder: dropped, the program goes on.
        for sequence in ("\x1b[1 P", "\x1b[12345678901234567890u",
                         "\x1b[27;5;12345678901234567890~", "\x1b[<1P", "\x1b[?5A", "\x1b[;u"):
            t.literal("1" + sequence)
        t.literal("5")
        t.wait_text("Data Point #1 = 1111115")
        t.keys("BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace")
        # Lines of numbers pasted (bracketed): each line ends a cell; the ESC
        # in the text is dropped.
        t.tmux("set-buffer", "0\n1\n1\n2\n2\x1b\n4\n3\n8\n")
        t.tmux("paste-buffer", "-p", "-t", "e2e")
        t.wait_text("A = 2.3")

    def test_1500_pasted_points_fill_the_editor_and_the_rest_beeps_once(self):
        t = self.start()
        t.wait_text(MENU_READY + "0")
        t.literal("1500")
        t.keys("Enter")
        t.wait_text("Data Point #1 = ")
        # 1500 points of 20-character values (63 KB), then two lines more than
        # the editor takes.
        lines = [f"{1000 + i * 0.123456789012:020.12f}\t{-(i * 7.0625 + 1e-12):020.12f}"
                 for i in range(1500)]
        pasted = os.path.join(t.dir, "pasted.txt")
        with open(pasted, "w") as out:
            out.write("\n".join(lines + ["5\t6", "7\t8"]) + "\n")
        t.tmux("load-buffer", pasted)
        started = time.monotonic()
        t.tmux("paste-buffer", "-p", "-t", "e2e")
        # Keys typed after the paste wait behind it: Ctrl+S shows the picker
        # once the editor has taken the last value.
        t.keys("C-s")
        t.wait_text("Save to File:", timeout=60)
        print(f"1500 points pasted in {time.monotonic() - started:.2f} s", file=sys.stderr)
        time.sleep(0.3)
        self.assertEqual(t.bell_count(), 1, "one beep for the two lines left over")
        t.literal("PASTED")
        t.keys("Enter")
        path = os.path.join(t.dir, "PASTED.VNT")
        deadline = time.monotonic() + 10
        while not os.path.exists(path) and time.monotonic() < deadline:
            time.sleep(0.05)
        t.wait_text(MENU_READY + "1500")
        with open(path, encoding="latin-1") as saved:
            points = saved.read().splitlines()[23:]
        as_float = lambda text: "%.7g" % struct.unpack("f", struct.pack("f", float(text)))[0]
        self.assertEqual(points, ["\t".join(as_float(v) for v in line.split("\t"))
                                  for line in lines])

    def test_a_paste_without_its_end_gives_the_keyboard_and_mouse_back(self):
        t = self.start()
        t.wait_text(MENU_READY + "0")
        # The start of a paste, then nothing: a click on Save and Ctrl+Q still
        # work once the burst is over.
        t.literal("\x1b[200~1 2")
        t.wait_text(MENU_READY + "1 2")
        time.sleep(1)
        t.click(25, 24)
        t.wait_text("Save to File:")
        t.keys("Enter")
        t.wait_for(pointer_at(25, 22), "the pointer on Save")
        t.keys("C-q")
        self.assertEqual(t.exit_status(), 0)
        # A key reported inside a paste ends it at once.
        t = self.start()
        t.wait_text(MENU_READY + "0")
        t.literal("\x1b[200~7\x1b[B")
        t.wait_for(pointer_at(6, 1), "Down moved the pointer")

    def test_the_pane_title_stays_in_every_picture_mode_and_in_gnu_screen(self):
        # The graphics query is a control string that tmux and screen would
        # take for a title: it reaches neither, in any picture mode.
        for args, screen in (((), False), (("--pictures", "text"), False),
                             (("--pictures", "sixel"), False), (("--pictures", "kitty"), False),
                             ((), True)):
            with self.subTest(args=args, screen=screen):
                t = self.start(*args, screen=screen, title="before")
                t.wait_text(MENU_READY + "0")
                time.sleep(0.3)
                title = lambda: t.tmux("display", "-p", "-t", "e2e", "#{pane_title}").strip()
                self.assertEqual(title(), "before")
                t.keys("C-q")
                self.assertEqual(t.exit_status(), 0)
                self.assertEqual(title(), "before")
                t.close()

    def chord(self, t, first, second, gap_ms, row=2, column=10, held_ms=200):
        """Two buttons (0 left, 2 right) pressed gap_ms apart, held, released;
        returns how far apart the presses went out at most (ms)."""
        t.literal(f"\x1b[<{first};{column};{row}M")
        sent = time.monotonic()
        time.sleep(gap_ms / 1000)
        t.literal(f"\x1b[<{second};{column};{row}M")
        apart_ms = 1000 * (time.monotonic() - sent)
        time.sleep(held_ms / 1000)
        t.literal(f"\x1b[<{first};{column};{row}m")
        t.literal(f"\x1b[<{second};{column};{row}m")
        return apart_ms

    def test_left_and_right_together_are_the_chord_at_every_gap(self):
        # Pressed 0 to 60 ms apart in either order and held: the chord. In
        # the count field it is a key the menu does not know (one beep; the
        # right button alone would ask for the plot, the left alone clicks
        # on nothing there); after a plot it leaves the plot.
        path = self.data_path("THREE.VNT", data_file("Three", [(1, 1), (2, 3), (3, 2)]))
        t = self.start(path)
        t.wait_text(MENU_READY + "3")
        bells = 0
        for gap in (0, 10, 30, 60):
            for first, second in ((0, 2), (2, 0)):
                with self.subTest(where="count field", gap=gap, first=first):
                    # A loaded machine may part the presses by more than the
                    # program's 100 ms: such a try is no chord, and is repeated.
                    for _ in range(3):
                        if self.chord(t, first, second, gap) < 90:
                            break
                        time.sleep(0.5)
                        bells = t.bell_count() - 1
                    bells += 1
                    deadline = time.monotonic() + 5
                    while t.bell_count() < bells and time.monotonic() < deadline:
                        time.sleep(0.02)
                    time.sleep(0.2)
                    self.assertEqual(t.bell_count(), bells)
                    self.assertIn(MENU_READY + "3", "\n".join(t.lines()))
        for gap in (0, 10, 30, 60):
            for first, second in ((0, 2), (2, 0)):
                with self.subTest(where="plot", gap=gap, first=first):
                    t.keys("C-p")
                    t.wait_text("Plot Information Menu")
                    t.keys("Enter")
                    t.wait_for(lambda lines: braille_cells(lines) > 100, "the plot")
                    for _ in range(3):
                        if self.chord(t, first, second, gap, row=12, column=40) < 90:
                            break
                        time.sleep(0.5)
                    t.wait_text(MENU_READY + "3")

    def test_lone_esc_and_a_key_right_after_it_in_gnu_screen(self):
        t = self.start(screen=True)
        t.wait_text(MENU_READY + "0")
        t.keys("4", "Enter")
        t.wait_text("Data Point #1 = ")
        # Esc alone leaves the point editor: no next key is needed for it.
        t.keys("Escape")
        t.wait_for(lambda lines: "Data Point #1" not in "\n".join(lines), "the editor left")
        # Esc with Ctrl+Q right after it (screen sends both together): both count.
        t.keys("4", "Enter")
        t.wait_text("Data Point #1 = ")
        t.keys("Escape", "C-q")
        self.assertEqual(t.exit_status(), 0)

    def test_a_click_in_gnu_screen_that_watches_the_mouse(self):
        # With mousetrack on, screen passes clicks on (and holds a lone Esc
        # back whatever the program asks): the program takes them.
        t = self.start(screen=True, screenrc="mousetrack on\n")
        t.wait_text(MENU_READY + "0")
        t.click(25, 24)  # "Save"
        t.wait_text("Save to File:")
        t.keys("Enter")
        t.wait_for(pointer_at(25, 22), "the pointer on Save")
        t.keys("C-q")
        self.assertEqual(t.exit_status(), 0)

    def test_terminals_without_alternate_screen_are_left_clear(self):
        for term, screen in (("vt100", False), ("linux", False), ("tmux-256color", True)):
            with self.subTest(term=term, screen=screen):
                t = self.start(term=term, screen=screen)
                t.wait_text(MENU_READY + "0")
                t.keys("C-q")
                self.assertEqual(t.exit_status(), 0)
                self.assertEqual([line.strip() for line in t.lines()], [""] * 25, t.screen())
                self.assertEqual(t.cursor(), (0, 24, True))

    def test_cursor_hidden_again_after_a_stop(self):
        # An interactive shell with job control, as a user has.
        t = Terminal(["bash", "--norc", "--noprofile", "-i"])
        self.addCleanup(t.close)
        t.literal(BINARIES["quorvex"])
        t.keys("Enter")
        t.wait_text(MENU_READY + "0")
        t.keys("2", "Enter", "1", "Enter", "2", "Enter", "3", "Enter", "5", "Enter", "C-p")
        t.wait_text("Plot Information Menu")
        t.keys("Enter")
        t.wait_for(lambda lines: braille_cells(lines) > 50, "a braille plot")
        self.assertFalse(t.cursor()[2])
        os.kill(t.program_pid(depth=2), signal.SIGTSTP)
        t.wait_text("Stopped")
        self.assertTrue(t.cursor()[2])  # the shell's cursor
        t.literal("fg")
        t.keys("Enter")
        t.wait_for(lambda lines: braille_cells(lines) > 50 and not t.cursor()[2],
                   "the plot again with no cursor over it")

    def test_keys_and_a_click_reach_the_program(self):
        t = self.start()
        t.wait_for(pointer_at(5, 1), "the pointer on the count field")
        t.keys("BTab")  # Shift+Tab: the column before the data column is the command bar
        t.wait_for(pointer_at(25, 8), "the pointer on Plot")
        t.keys("F3")
        t.wait_for(pointer_at(4, 41), "the pointer on Linear")
        t.keys("F8")
        t.wait_for(pointer_at(25, 8), "the pointer on Plot")
        t.click(25, 24)  # "Save"
        t.wait_text("Save to File:")
        t.keys("Enter")  # no name: the picker returns and Save does nothing
        t.wait_for(pointer_at(25, 22), "the pointer on Save")
        t.keys("F2")
        t.wait_for(pointer_at(5, 1), "the count field")
        # Ctrl+Left moves the field's cursor back a field's width: X lands
        # after "123", and the count read is 123.
        t.keys("12345678901234")
        t.wait_text("5678901234")
        t.keys("C-Left", "X", "Enter")
        t.wait_text("Number of Data Points = 123")
        t.wait_text("Data Point #1 = ")
        t.keys("Enter", "Enter")
        t.wait_text("Data Point #2 = ")
        t.keys("C-Home")
        t.wait_text("Data Point #1 = ")

    def test_terminal_restored_after_quit(self):
        t = self.start()
        t.wait_text(MENU_READY)
        t.keys("C-q")
        self.assert_restored(t, 0)

    def test_terminal_restored_after_sigterm(self):
        t = self.start()
        t.wait_text(MENU_READY)
        os.kill(t.program_pid(), signal.SIGTERM)
        self.assert_restored(t, 128 + signal.SIGTERM)

    def test_escape_sequence_in_a_title_shows_as_glyphs(self):
        t = self.start()
        with open(os.path.join(t.dir, "ESCAPE.VNT"), "wb") as out:
            out.write(data_file("Hi\x1b[2J\x1b]0;x\x07there", [(1, 2), (2, 4)]))
        t.wait_text(MENU_READY)
        t.keys("C-r")
        t.wait_text("Retrieve from File:")
        t.literal("escape")
        t.keys("Enter")
        t.wait_text(MENU_READY + "2")
        t.keys("C-p")
        # The menu's last line is drawn after the title's: waiting for it
        # leaves no half-drawn menu to read.
        lines = t.wait_text("Plot Graph")
        self.assertTrue(any(re.search(r"Plot Title: +Hi←\[2J←\]0;x•there", line) for line in lines),
                        t.screen())
        # Nothing was cleared: the menu's first line is still there.
        self.assertEqual(lines[0].strip(), "Plot Information Menu")

    def test_ctrl_c_is_a_key_that_beeps(self):
        t = self.start()
        t.wait_text(MENU_READY + "0")
        for count in (1, 2):
            t.keys("C-c")
            deadline = time.monotonic() + 10
            while t.bell_count() < count and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(t.bell_count(), count)
        t.keys("5")  # still running, and the field still takes digits
        t.wait_text(MENU_READY + "5")

    def test_without_a_terminal_a_message_and_exit_code_2(self):
        result = subprocess.run([BINARIES["quorvex"]], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=20)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, b"")  # nothing drawn
        message = result.stderr.decode()
        self.assertEqual(message.count("\n"), 1, message)
        self.assertIn("--window", message)
        self.assertIn("quorvex-batch", message)

    def test_small_terminal_shows_the_size_message(self):
        t = self.start(width=60, height=20)
        t.wait_text("at least 80x25")
        t.wait_text("This one has 60x20.")
        # A key typed now is dropped, with a beep; a paste with one.
        t.keys("5")
        t.tmux("set-buffer", "1\n2\n3\n")
        t.tmux("paste-buffer", "-p", "-t", "e2e")
        deadline = time.monotonic() + 10
        while t.bell_count() < 2 and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.3)
        self.assertEqual(t.bell_count(), 2)
        t.resize(80, 25)
        t.wait_text(MENU_READY + "0")
        # Inside tmux the message says where the row went; outside it does not.
        tip = "In tmux its status line takes a row: tmux set status off gives it back."
        t.resize(80, 24)
        self.assertIn(tip, t.wait_text("This one has 80x24."))
        outside = Terminal(["env", "-u", "TMUX", BINARIES["quorvex"]], 80, 24)
        self.addCleanup(outside.close)
        lines = outside.wait_text("This one has 80x24.")
        self.assertNotIn("tmux", "\n".join(lines))


# What terminal_echo shows for a key: event code, character, scan code, shift.
def echo_line(event, character, scan, shift):
    return f"event {event:04X} key {character:02X} scan {scan:02X} shift {shift:X}"


# tmux key names and the keystroke a PC keyboard gives for them.
NAMED_KEYS = [
    ("a", (0x61, 0x61, 0x1E, 0)), ("A", (0x41, 0x41, 0x1E, 2)), ("Enter", (0x0D, 0x0D, 0x1C, 0)),
    ("C-j", (0x0A, 0x0A, 0x24, 4)), ("C-Enter", (0x0A, 0x0A, 0x1C, 4)),
    ("Tab", (0x09, 0x09, 0x0F, 0)), ("BTab", (0x20F, 0, 0x0F, 2)),
    ("Escape", (0x1B, 0x1B, 0x01, 0)), ("BSpace", (0x08, 0x08, 0x0E, 0)),
    ("F1", (0x13B, 0, 0x3B, 0)), ("F3", (0x13D, 0, 0x3D, 0)), ("F8", (0x142, 0, 0x42, 0)),
    ("F10", (0x144, 0, 0x44, 0)), ("S-F1", (0x254, 0, 0x54, 2)), ("C-F2", (0x45F, 0, 0x5F, 4)),
    ("Up", (0x148, 0, 0x48, 0)), ("Down", (0x150, 0, 0x50, 0)), ("Left", (0x14B, 0, 0x4B, 0)),
    ("Right", (0x14D, 0, 0x4D, 0)), ("Home", (0x147, 0, 0x47, 0)), ("End", (0x14F, 0, 0x4F, 0)),
    ("PPage", (0x149, 0, 0x49, 0)), ("NPage", (0x151, 0, 0x51, 0)), ("IC", (0x152, 0, 0x52, 0)),
    ("DC", (0x153, 0, 0x53, 0)), ("C-Home", (0x477, 0, 0x77, 4)), ("C-End", (0x475, 0, 0x75, 4)),
    ("C-Left", (0x473, 0, 0x73, 4)), ("C-Right", (0x474, 0, 0x74, 4)),
    ("C-p", (0x10, 0x10, 0x19, 4)), ("C-q", (0x11, 0x11, 0x10, 4)), ("C-s", (0x13, 0x13, 0x1F, 4)),
    ("C-v", (0x16, 0x16, 0x2F, 4)), ("C-c", (0x03, 0x03, 0x2E, 4)), ("C-z", (0x1A, 0x1A, 0x2C, 4)),
    ("M-x", (0x82D, 0, 0x2D, 8)), ("M-r", (0x813, 0, 0x13, 8)),
]

# Byte forms of other terminals, sent as they are.
LITERAL_KEYS = [
    ("\x1b[13;5u", (0x0A, 0x0A, 0x1C, 4)),      # Ctrl+Enter, CSI u
    ("\x1b[27;5;13~", (0x0A, 0x0A, 0x1C, 4)),   # Ctrl+Enter, modifyOtherKeys
    ("\x1b[7^", (0x477, 0, 0x77, 4)),           # Ctrl+Home, rxvt
    ("\x1bOd", (0x473, 0, 0x73, 4)),            # Ctrl+Left, rxvt
    ("\x1b[[C", (0x13D, 0, 0x3D, 0)),           # F3, Linux console
    ("\xc3\xa9".encode("latin-1").decode("utf-8"), (0x82, 0x82, 0x00, 0)),  # é
]


class HostInTerminal(TerminalCase):
    """The terminal host itself, through the terminal_echo tool."""
    binary_name = "echo"

    def check_keys(self, t):
        for name, (event, character, scan, shift) in NAMED_KEYS:
            t.keys(name)
            t.wait_for(lambda lines: lines[20].startswith(echo_line(event, character, scan, shift)),
                       f"{name} as {echo_line(event, character, scan, shift)}")
            t.keys("a")  # a different key in between, so that a repeat shows
            t.wait_for(lambda lines: lines[20].startswith("event 0061"), "a")
        for text, (event, character, scan, shift) in LITERAL_KEYS:
            t.literal(text)
            t.wait_for(lambda lines: lines[20].startswith(echo_line(event, character, scan, shift)),
                       f"{text!r} as {echo_line(event, character, scan, shift)}")
            t.keys("a")
            t.wait_for(lambda lines: lines[20].startswith("event 0061"), "a")

    def test_keys_with_a_full_terminal_type(self):
        t = self.start()
        t.wait_text("field:")
        self.check_keys(t)

    def test_keys_with_tmux_default_terminal_type(self):
        # TERM=screen has no modified keys; they are read all the same.
        t = self.start(term="screen")
        t.wait_text("field:")
        self.check_keys(t)

    def test_mouse_buttons_and_chord(self):
        t = self.start()
        t.wait_text("field:")
        t.click(25, 30)
        t.wait_text("event 1100 at 236,196 cell 25,30")
        t.click(1, 1, button=2)
        t.wait_text("event 2100 at 4,4 cell 1,1")
        t.click(3, 80, button=1)
        t.wait_text("event 4100 at 636,20 cell 3,80")
        t.literal("\x1b[<4;5;5M\x1b[<4;5;5m")  # with Shift
        t.wait_text("event 1200 at 36,36 cell 5,5")
        # Both held together for longer than the program's chord wait.
        t.literal("\x1b[<0;10;10M\x1b[<2;10;10M")
        time.sleep(0.3)
        t.literal("\x1b[<0;10;10m\x1b[<2;10;10m")
        t.wait_text("event 3100 at 76,76 cell 10,10")
        # The braille picture fills the terminal: a click in its corner ends it.
        t.keys("F12")
        t.wait_for(lambda lines: braille_cells(lines) > 100, "the braille picture")
        t.click(25, 1)
        t.wait_text("field:")

    def test_every_glyph_of_code_page_437(self):
        t = self.start()
        lines = t.wait_text("field:")
        low = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
        high = bytes(range(0x20, 0x100)).decode("cp437")
        glyphs = low + high.replace("\x7f", "⌂").replace("\xa0", " ")
        for row in range(8):
            expected = glyphs[row * 32:row * 32 + 32]
            self.assertEqual(lines[2 + row][4:36].ljust(32), expected, f"row {row}")

    def test_ctrl_c_is_a_key_and_signals_restore(self):
        for sig in (signal.SIGHUP, signal.SIGINT, signal.SIGSEGV):
            with self.subTest(signal=sig.name):
                t = self.start()
                t.wait_text("field:")
                t.keys("C-c")
                t.wait_text(echo_line(0x03, 0x03, 0x2E, 4))
                os.kill(t.program_pid(), sig)
                self.assert_restored(t, 128 + sig)

    def test_exit_code_and_restore_after_exit(self):
        t = self.start("--exit-code", "1")
        t.wait_text("field:")
        t.keys("IC")  # the block cursor, so that its shape is put back too
        t.wait_text("event 0152")
        t.keys("F11")
        self.assert_restored(t, 1)


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--quorvex")
    parser.add_argument("--echo")
    args, rest = parser.parse_known_args()
    if shutil.which("tmux") is None:
        print("tmux is not installed: skipped")
        return SKIPPED
    BINARIES["quorvex"] = args.quorvex and os.path.abspath(args.quorvex)
    BINARIES["echo"] = args.echo and os.path.abspath(args.echo)
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
