#!/usr/bin/env python3
"""The quorvex executable's own options: the hosts, help, version and the
errors of an option it does not know.

Usage: command_line_test.py --bin BIN_DIR --hosts NAME,NAME,...
(the hosts of host/hosts.cmake, in their order)"""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

BIN = ""
HOSTS = []
KEYS = ("F2", "F3", "F8", "Tab", "Ctrl+P", "Ctrl+S", "Ctrl+R", "Ctrl+V", "Ctrl+Q", "Esc")


def quorvex(*args):
    return subprocess.run([os.path.join(BIN, "quorvex"), *args], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=30,
                          env=dict(os.environ, LC_ALL="C.UTF-8"))


class Help(unittest.TestCase):
    def test_help_lists_options_keys_files_and_the_drive_variables(self):
        long, short = quorvex("--help"), quorvex("-h")
        self.assertEqual((long.returncode, long.stderr), (0, ""))
        self.assertEqual(short.stdout, long.stdout)
        choice = " | ".join("--" + host for host in HOSTS)
        self.assertTrue(long.stdout.startswith(f"Usage: quorvex [{choice}] "))
        for word in KEYS + ("--version", "cga", "FILE", ".VNT", ".PCX", "QUORVEX_DRIVE_X",
                            "quorvex-batch"):
            with self.subTest(word=word):
                self.assertIn(word, long.stdout)
        options = [line.split()[0] for line in long.stdout.splitlines() if line.startswith("  --")]
        self.assertEqual(options[:len(HOSTS)], ["--" + host for host in HOSTS])
        self.assertTrue(all(len(line) < 80 for line in long.stdout.splitlines()))

    def test_help_says_how_to_drop_a_file_command_and_what_the_count_field_takes(self):
        words = " ".join(quorvex("-h").stdout.split())
        for said in ("It has no cancel key (Esc stays in it)",
                     "to drop the command, type any letter (the first key typed replaces the "
                     "offer), then Backspace, then Enter",
                     "Number of Data Points is open for typing whenever the pointer rests on it, "
                     "at start too",
                     "then Down, cuts the table to its whole part (2.5 keeps 2 points; 0.5 or a "
                     "word empties it)"):
            with self.subTest(said=said):
                self.assertIn(said, words)

    def test_version(self):
        done = quorvex("--version")
        self.assertEqual(done.returncode, 0)
        self.assertRegex(done.stdout, r"^quorvex \d+\.\d+\n$")

    def test_a_full_standard_output_is_an_error(self):
        for option in ("--help", "--version"):
            with self.subTest(option=option), open("/dev/full", "w") as full:
                done = subprocess.run([os.path.join(BIN, "quorvex"), option], stdout=full,
                                      stderr=subprocess.PIPE, text=True, timeout=30)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr,
                                 "quorvex: standard output: cannot write: No space left on device\n")


class Hosts(unittest.TestCase):
    def test_each_host_is_one_that_this_build_starts(self):
        # Neither a terminal nor a display here: each host refuses with its own
        # message, none is unknown or missing from the build.
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(LC_ALL="C.UTF-8", SDL_VIDEODRIVER="none-here")
        for host in HOSTS:
            with self.subTest(host=host):
                done = subprocess.run([os.path.join(BIN, "quorvex"), "--" + host],
                                      capture_output=True, text=True, stdin=subprocess.DEVNULL,
                                      timeout=30, env=env)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertTrue(done.stderr.startswith("quorvex: "), done.stderr)
                self.assertNotIn("unknown option", done.stderr)
                self.assertNotIn("this build has no", done.stderr)


class StartFile(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def write(self, name, text):
        path = os.path.join(self.folder.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_a_file_that_cannot_be_opened_ends_it_before_any_screen(self):
        many = self.write("many.csv", "".join(f"{i} {i * i}\n" for i in range(1501)))
        words = self.write("words.txt", "no numbers here\n")
        for args, said in ((["many.csv"], "more than 1500 points: the program holds at most 1500"),
                           (["cga", "words.txt"], "neither a data file nor a text of x-y pairs")):
            with self.subTest(args=args):
                done = quorvex(*[os.path.join(self.folder.name, a) if "." in a else a
                                 for a in args])
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(said, done.stderr)
                self.assertTrue(done.stderr.startswith("quorvex: " + self.folder.name))
        self.assertTrue(os.path.exists(many) and os.path.exists(words))

    def test_a_file_that_cannot_be_read_is_named_with_the_reason(self):
        missing = os.path.join(self.folder.name, "nothere.csv")
        for args, path, reason in (
                ([missing], missing, "cannot open: No such file or directory"),
                (["cga", self.folder.name], self.folder.name, "cannot read: it is a directory"),
                (["--" + HOSTS[-1], "/dev/null"], "/dev/null",
                 "cannot read: not a regular file (a device, a FIFO or a socket)")):
            with self.subTest(args=args):
                done = quorvex(*args)
                self.assertEqual((done.returncode, done.stdout), (1, ""))
                self.assertEqual(done.stderr, f"quorvex: {path}: {reason}\n")

    def test_a_file_that_opens_goes_on_to_the_screen(self):
        pairs = self.write("ok.csv", "1 2\n2 4\n")
        done = quorvex(pairs, "ignored", "also ignored")  # no terminal here: the host refuses
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("no terminal", done.stderr)


class UnknownOptions(unittest.TestCase):
    def test_an_unknown_option_is_a_usage_error_on_standard_error(self):
        for args in (["--bogus"], ["-x"], ["--" + HOSTS[-1], "--nope"], ["cga", "--helpme"]):
            with self.subTest(args=args):
                done = quorvex(*args)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, "")
                self.assertIn(f"quorvex: unknown option {args[-1]}\n", done.stderr)
                self.assertIn("Usage: quorvex ", done.stderr)

    def test_pictures_take_kitty_sixel_or_text(self):
        for args, variable in ((["--pictures", "png"], None), (["--pictures"], None),
                               (["--pictures="], None), ([], "Kitty")):
            with self.subTest(args=args, variable=variable):
                env = {"QUORVEX_PICTURES": variable} if variable else {}
                done = subprocess.run([os.path.join(BIN, "quorvex"), *args], capture_output=True,
                                      text=True, stdin=subprocess.DEVNULL, timeout=30,
                                      env=dict(os.environ, LC_ALL="C.UTF-8", **env))
                self.assertEqual(done.returncode, 2)
                self.assertIn("take kitty, sixel or text", done.stderr)
        # A valid kind goes on to the host (none here).
        self.assertIn("no terminal", quorvex("--pictures=sixel").stderr)

    def test_after_a_double_dash_nothing_is_an_option(self):
        done = quorvex("--", "--bogus")
        self.assertNotIn("unknown option", done.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--hosts", required=True)
    known, rest = parser.parse_known_args()
    BIN = known.bin
    HOSTS = known.hosts.split(",")
    unittest.main(argv=[sys.argv[0]] + rest)
