#!/usr/bin/env python3
"""End-to-end tests of the terminal host's pictures: the real program on a
pseudo-terminal that answers as kitty, as a sixel terminal or as a plain
terminal does (fake_terminal.py), through tmux with and without its
passthrough, and once in a real kitty under Xvfb where one starts.

  pictures_e2e.py --quorvex BIN [unittest arguments]
"""
import argparse
import contextlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fake_terminal import (KITTY, PLAIN, SIXEL, FakeTerminal, kitty_commands,  # noqa: E402
                           kitty_pictures, sixel_images)
from terminal_e2e import GROWTH, GROWTH_POINTS, data_file  # noqa: E402

QUORVEX = ""
WHITE = b"\xff\xff\xff"
DELETE = b"\x1b_Ga=d,d=I,i=20822,q=2\x1b\\"


def child_of(parent):
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    if int(stat.read().rsplit(")", 1)[1].split()[1]) == parent:
                        return int(entry)
            except OSError:
                pass
    raise AssertionError("no child process")


def white_runs(raw, width, height, y):
    """The lengths of the runs of white pixels in row y of an RGB picture."""
    row = raw[y * width * 3:(y + 1) * width * 3]
    runs, run = [], 0
    for x in range(width):
        if row[x * 3:x * 3 + 3] == WHITE:
            run += 1
        elif run:
            runs.append(run)
            run = 0
    return runs + ([run] if run else [])


def whole_scale(raw, width, height, factor):
    """Every pixel of the picture repeated factor x factor times."""
    stride = width * 3
    for y in range(0, height, factor):
        row = raw[y * stride:(y + 1) * stride]
        for copy in range(1, factor):
            if raw[(y + copy) * stride:(y + copy + 1) * stride] != row:
                return False
        for x in range(0, width, factor):
            pixel = row[x * 3:x * 3 + 3]
            if row[x * 3:(x + factor) * 3] != pixel * factor:
                return False
    return True


class PicturesCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quorvex-pictures-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.path = os.path.join(self.folder, "GROWTH.VNT")
        with open(self.path, "wb") as out:
            out.write(data_file(points=GROWTH_POINTS, **GROWTH))

    def start(self, kind, *args, columns=80, rows=25, env=None, first_answer_delay=0.0):
        t = FakeTerminal([QUORVEX, *args, self.path], kind, columns, rows, env=env,
                         cwd=self.folder, first_answer_delay=first_answer_delay)
        self.addCleanup(t.close)
        t.wait_for(rb"Number of Data Points = 9")
        t.quiet(0.2)
        return t

    def plot(self, t):
        """Ctrl+P, then Plot Graph: where the output stood before it."""
        t.send("\x10")
        t.wait_for(rb"Plot Information Menu", start=len(t.output) - 1)
        t.quiet(0.2)
        start = len(t.output)
        t.send("\r")
        return start


class PicturesInAPseudoTerminal(PicturesCase):
    def test_kitty_picture_at_a_whole_scale_and_deleted_when_it_goes(self):
        t = self.start(KITTY, columns=200, rows=62)
        start = self.plot(t)
        t.wait_for(rb"m=0;[^\x1b]*\x1b\\\x1b8", start=start)
        [(offset, keys, raw)] = kitty_pictures(t.output, start)
        # 2000x1240 pixels: 640x480 twice over, centred (cell 36, row 7).
        self.assertEqual((keys["s"], keys["v"], keys["X"], keys["Y"]), ("1280", "960", "0", "0"))
        self.assertIn(b"\x1b[8;37H\x1b_Ga=T,f=24,o=z,s=1280", t.output[start:])
        self.assertTrue(whole_scale(raw, 1280, 960, 2))
        # The frame of the plotting area: white rows as long as the area, and
        # every line two pixels thick.
        longest = max(max(white_runs(raw, 1280, 960, y), default=0) for y in range(960))
        self.assertGreater(longest, 800)
        # Black behind the whole terminal, the picture above it.
        background = [k for _, k, _ in kitty_commands(t.output, start) if k.get("s") == "1"]
        self.assertEqual((background[0]["c"], background[0]["r"]), ("200", "62"))
        # Esc: the picture is deleted before the menu comes back.
        t.quiet(0.2)
        before = len(t.output)
        t.send("\x1b")
        t.wait_for(rb"Number of Data Points", start=before)
        self.assertIn(DELETE, t.output[before:])

    def test_kitty_picture_again_after_resize_stop_and_deleted_at_exit(self):
        # Started by an interactive shell, for a stop and fg as a user has them.
        t = FakeTerminal(["bash", "--norc", "--noprofile", "-i"], KITTY, 200, 62,
                         cwd=self.folder)
        self.addCleanup(t.close)
        t.quiet(0.3)
        t.send(f"{QUORVEX} {self.path}\r")
        t.wait_for(rb"Number of Data Points = 9")
        t.quiet(0.2)
        start = self.plot(t)
        t.wait_for(rb"m=0;[^\x1b]*\x1b\\\x1b8", start=start)
        # Smaller: deleted, and drawn anew at one pixel a pixel.
        t.quiet(0.2)
        before = len(t.output)
        t.resize(80, 25)
        t.wait_for(rb"m=0;[^\x1b]*\x1b\\\x1b8", start=before)
        self.assertLess(t.output.find(DELETE, before), t.output.find(b"a=T,f=24,o=z", before))
        [(_, keys, raw)] = kitty_pictures(t.output, before)
        self.assertEqual((keys["s"], keys["v"]), ("640", "480"))
        # A stop deletes it; fg draws it again.
        t.quiet(0.2)
        before = len(t.output)
        os.kill(child_of(t.pid), signal.SIGTSTP)
        t.wait_for(rb"Stopped", start=before)
        self.assertIn(DELETE, t.output[before:])
        before = len(t.output)
        t.send("fg\r")
        t.wait_for(rb"m=0;[^\x1b]*\x1b\\\x1b8", start=before)
        # Quit from the menu: the shell's prompt comes back.
        t.quiet(0.2)
        t.send("\x1b")
        t.wait_for(rb"Number of Data Points", start=before)
        t.quiet(0.2)
        before = len(t.output)
        t.send("\x11")
        t.wait_for(rb"\x1b\[\?1049l.*[#$] ", start=before)

    def test_kitty_that_answers_late_still_gets_pictures(self):
        # A kitty busy drawing (under load) answers the start-up queries after
        # a while: the picture still comes, not text over dots.
        t = self.start(KITTY, first_answer_delay=0.5)
        start = self.plot(t)
        t.wait_for(rb"m=0;[^\x1b]*\x1b\\\x1b8", start=start)
        self.assertEqual(len(kitty_pictures(t.output, start)), 1)

    def test_sixel_at_a_whole_scale_centred_on_black(self):
        t = self.start(SIXEL, columns=200, rows=62)
        start = self.plot(t)
        t.wait_for(rb"\x1bP0;1;0q.*?\x1b\\\x1b8", start=start)
        [(offset, width, height, pixels)] = sixel_images(t.output, start)
        # Above the last row: 2000x1220, the picture twice over in the middle.
        self.assertEqual((width, height), (2000, 1220))
        white = (100, 100, 100)
        black = (0, 0, 0)
        self.assertTrue(all(p == black for row in pixels[:130] for p in row))
        self.assertTrue(all(row[x] == black for row in pixels for x in range(360)))
        self.assertTrue(all(p is not None for row in pixels for p in row))
        picture = [row[360:1640] for row in pixels[130:1090]]
        for y in range(0, 960, 2):
            self.assertEqual(picture[y], picture[y + 1], y)
            self.assertTrue(all(picture[y][x] == picture[y][x + 1] for x in range(0, 1280, 2)), y)
        self.assertTrue(any(white in row for row in picture))

    def test_pictures_forced_by_option_and_variable(self):
        # A kitty terminal told text: characters over braille dots.
        t = self.start(KITTY, "--pictures", "text")
        start = self.plot(t)
        t.wait_for(re.escape(GROWTH["x_title"].encode()), start=start)
        t.quiet(0.3)
        self.assertEqual(kitty_pictures(t.output, start), [])
        self.assertIn("⣀".encode(), t.output[start:])
        # A plain terminal told sixel by the variable.
        t = self.start(PLAIN, env={"QUORVEX_PICTURES": "sixel"})
        start = self.plot(t)
        t.wait_for(rb"\x1bP0;1;0q.*?\x1b\\\x1b8", start=start)
        [(_, width, height, _)] = sixel_images(t.output, start)
        self.assertEqual((width, height), (800, 480))  # 80x24 cells of 10x20: 640x480 fits once
        # The option wins over the variable.
        t = self.start(KITTY, "--pictures=kitty", env={"QUORVEX_PICTURES": "text"})
        start = self.plot(t)
        t.wait_for(rb"m=0;[^\x1b]*\x1b\\\x1b8", start=start)


class PicturesThroughTmux(PicturesCase):
    """tmux inside the pseudo-terminal that answers as kitty: pictures only
    where tmux passes them through."""

    def start_in_tmux(self, passthrough):
        if shutil.which("tmux") is None:
            self.skipTest("tmux is not installed")
        conf = os.path.join(self.folder, "tmux.conf")
        with open(conf, "w") as out:
            out.write("set -g status off\nset -sg escape-time 10\n"
                      f"set -g allow-passthrough {'on' if passthrough else 'off'}\n")
        socket = os.path.join(self.folder, "tmux.socket")
        t = FakeTerminal(["tmux", "-S", socket, "-f", conf, "new-session",
                          f"{QUORVEX} {self.path}; sleep 30"], KITTY, 80, 25, cwd=self.folder)
        self.addCleanup(t.close)
        self.addCleanup(subprocess.run, ["tmux", "-S", socket, "kill-server"],
                        capture_output=True)
        t.wait_for(rb"Number of Data Points = 9", timeout=15)
        t.quiet(0.3)
        return t

    def test_kitty_picture_through_the_passthrough(self):
        t = self.start_in_tmux(True)
        start = self.plot(t)
        t.wait_for(rb"m=0;[^\x1b]*\x1b\\\x1b8", start=start)
        [(_, keys, raw)] = kitty_pictures(t.output, start)
        self.assertEqual((keys["s"], keys["v"]), ("640", "480"))
        before = len(t.output)
        t.send("\x1b")
        t.wait_for(re.escape(DELETE), start=before)

    def test_text_over_dots_without_the_passthrough(self):
        t = self.start_in_tmux(False)
        start = self.plot(t)
        t.wait_for(re.escape(GROWTH["x_title"].encode()), start=start)
        t.quiet(0.3)
        self.assertEqual(kitty_pictures(t.output, start), [])


class PicturesInRealKitty(unittest.TestCase):
    """kitty itself under Xvfb, where it starts: the plot's frame is a
    picture (long runs of lit pixels), not braille dots."""

    def test_plot_in_kitty(self):
        for tool in ("kitty", "Xvfb", "xwd", "xwdtopnm", "xdotool"):
            if shutil.which(tool) is None:
                self.skipTest(f"{tool} is not installed")
        folder = tempfile.mkdtemp(prefix="quorvex-kitty-")
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, "GROWTH.VNT")
        with open(path, "wb") as out:
            out.write(data_file(points=GROWTH_POINTS, **GROWTH))
        # Under a heavy load kitty can still answer the start-up query too
        # late for its pictures (text over dots instead) or replace the window
        # that the keys were sent to: a run without a picture is tried again,
        # a few times at most.
        longest = 0
        for _ in range(3):
            longest = self.plot_in_a_new_kitty(folder, path)
            if longest > 400:
                break
        self.assertGreater(longest, 400, "no picture in kitty")

    def plot_in_a_new_kitty(self, folder, path):
        """Plots in a new kitty on a new Xvfb; the longest run of lit pixels."""
        stack = contextlib.ExitStack()
        self.addCleanup(stack.close)
        # Xvfb picks a free display and says which.
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 "1400x1000x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        stack.callback(stop, xvfb)
        with os.fdopen(read_end) as said:
            number = said.readline().strip()
        if not number:
            self.skipTest("Xvfb does not start here")
        display = ":" + number
        env = dict(os.environ, DISPLAY=display, LANG="C.UTF-8", LIBGL_ALWAYS_SOFTWARE="1",
                   KITTY_CONFIG_DIRECTORY=folder)
        for name in ("TMUX", "STY", "QUORVEX_PICTURES"):
            env.pop(name, None)
        # quorvex starts once kitty's window is up, as when a user types it:
        # kitty busy starting may answer its query too late.
        go = os.path.join(folder, "go")
        if os.path.exists(go):
            os.remove(go)
        log = open(os.path.join(folder, "kitty.log"), "w+b")
        stack.callback(log.close)
        kitty = subprocess.Popen(["kitty", "-o", "font_size=10", "-o", "remember_window_size=no",
                                  "-o", "initial_window_width=1300", "-o",
                                  "initial_window_height=900", "-o", "background=#202020",
                                  "sh", "-c", f"while [ ! -e {go} ]; do sleep 0.1; done; "
                                  f"{QUORVEX} {path}; sleep 30"],
                                 env=env, stdout=subprocess.DEVNULL, stderr=log)
        stack.callback(stop, kitty)
        window = None
        deadline = time.monotonic() + 20
        while window is None and time.monotonic() < deadline:
            if kitty.poll() is not None:
                log.seek(0)
                self.skipTest("kitty does not start here: " + log.read().decode()[-300:])
            found = subprocess.run(["xdotool", "search", "--class", "kitty"], env=env,
                                   capture_output=True, text=True)
            window = found.stdout.split()[0] if found.stdout.split() else None
            time.sleep(0.3)
        if window is None:
            self.skipTest("kitty shows no window here")
        time.sleep(1)
        open(go, "w").close()

        def screenshot():
            shot = subprocess.run(f"xwd -root -display {display} | xwdtopnm", shell=True,
                                  capture_output=True, env=env)
            self.assertEqual(shot.returncode, 0, shot.stderr)
            return read_ppm(shot.stdout)

        def longest_white_run():
            width, height, raw = screenshot()
            return max(max(white_runs(raw, width, height, y), default=0) for y in range(height))

        def menu_shown():
            # The menu's characters: many pixels that are neither kitty's
            # background nor black.
            width, height, raw = screenshot()
            return len(raw.translate(None, b"\x00\x20")) > 9000

        def wait_until(check, seconds):
            deadline = time.monotonic() + seconds
            while not check():
                if time.monotonic() > deadline:
                    return False
                time.sleep(0.5)
            return True

        self.assertTrue(wait_until(menu_shown, 40), "no menu in kitty")
        time.sleep(1)
        for keys in ("ctrl+p", "Return"):
            if subprocess.run(["xdotool", "key", "--window", window, keys], env=env,
                              capture_output=True).returncode != 0:
                stack.close()
                return 0
            time.sleep(1.5)
        # The plotting area's frame, a line of hundreds of pixels; braille
        # dots never make one.
        wait_until(lambda: longest_white_run() > 400, 20)
        longest = longest_white_run()
        stack.close()
        return longest


def stop(process):
    process.kill()
    process.wait()


def read_ppm(data):
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height * 3]


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--quorvex", required=True)
    args, rest = parser.parse_known_args()
    global QUORVEX
    QUORVEX = os.path.abspath(args.quorvex)
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
