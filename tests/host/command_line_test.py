#!/usr/bin/env python3
"""The quorvex executable's own options: help, version and the errors of an
option it does not know. Usage: command_line_test.py --bin BIN_DIR"""

import argparse
import os
import subprocess
import sys
import unittest

BIN = ""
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
        self.assertTrue(long.stdout.startswith("Usage: quorvex "))
        for word in KEYS + ("--window", "--terminal", "--version", "cga", ".VNT", ".PCX",
                            "QUORVEX_DRIVE_X", "quorvex-batch"):
            with self.subTest(word=word):
                self.assertIn(word, long.stdout)

    def test_version(self):
        done = quorvex("--version")
        self.assertEqual(done.returncode, 0)
        self.assertRegex(done.stdout, r"^quorvex \d+\.\d+\n$")


class UnknownOptions(unittest.TestCase):
    def test_an_unknown_option_is_a_usage_error_on_standard_error(self):
        for args in (["--bogus"], ["-x"], ["--window", "--nope"], ["cga", "--helpme"]):
            with self.subTest(args=args):
                done = quorvex(*args)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, "")
                self.assertIn(f"quorvex: unknown option {args[-1]}\n", done.stderr)
                self.assertIn("Usage: quorvex ", done.stderr)

    def test_after_a_double_dash_nothing_is_an_option(self):
        done = quorvex("--", "--bogus")
        self.assertNotIn("unknown option", done.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    known, rest = parser.parse_known_args()
    BIN = known.bin
    unittest.main(argv=[sys.argv[0]] + rest)
