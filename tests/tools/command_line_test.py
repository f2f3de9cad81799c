#!/usr/bin/env python3
"""quorvex-batch as a process: exit codes, the two streams, the output
formats, images on standard output, the locale's character set and file
names that hold control characters.

Usage: command_line_test.py --bin BIN_DIR [unittest options]
"""

import argparse
import json
import os
import pty
import resource
import select
import subprocess
import sys
import tempfile
import unittest

BIN = ""
SANITIZED = False
PAIRS = "x,y\n1,2.1\n2,3.9\n3,6.2\n4,7.8\n"
UTF8 = {"LC_ALL": "C.UTF-8"}


def batch(*args, stdin=None, env=None, stdout=None, memory=None, cwd=None):
    environment = dict(os.environ, **(env or UTF8))

    def limit():
        if memory is not None:
            resource.setrlimit(resource.RLIMIT_AS, (memory, memory))

    return subprocess.run([os.path.join(BIN, "quorvex-batch"), *args], input=stdin,
                          stdout=stdout or subprocess.PIPE, stderr=subprocess.PIPE,
                          env=environment, timeout=120, preexec_fn=limit, cwd=cwd)


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def write(self, name, data):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
        return path

    def path(self, name):
        return os.path.join(self.folder.name, name)


class WriteErrors(Folder):
    def test_a_full_standard_output_is_an_error(self):
        data = self.write("g.csv", PAIRS)
        for args in (["fit", data], ["fit", "--format", "csv", data], ["plot", data, "-o", "-"],
                     ["fit", "--help"], ["help", "fit"], ["--version"]):
            with self.subTest(args=args):
                with open("/dev/full", "wb") as full:
                    done = batch(*args, stdout=full)
                self.assertEqual(done.returncode, 1)
                self.assertIn(b"standard output: cannot write: No space left on device",
                              done.stderr)


class ImagesOnStandardOutput(Folder):
    def test_plot_and_convert_write_the_image_that_a_file_would_get(self):
        data = self.write("g.csv", PAIRS)
        for image, suffix, magic in (("png", ".png", b"\x89PNG"), ("pcx", ".pcx", b"\x0a\x05")):
            with self.subTest(image=image):
                piped = batch("plot", data, "-o", "-", "--image", image)
                self.assertEqual(piped.returncode, 0, piped.stderr)
                self.assertTrue(piped.stdout.startswith(magic))
                file = self.path("plot" + suffix)
                self.assertEqual(batch("plot", data, "-o", file).returncode, 0)
                with open(file, "rb") as f:
                    self.assertEqual(piped.stdout, f.read())
        pcx = self.path("plot.pcx")
        converted = batch("convert", pcx, "-")
        self.assertEqual(converted.returncode, 0, converted.stderr)
        self.assertEqual(batch("convert", pcx, self.path("back.png")).returncode, 0)
        with open(self.path("back.png"), "rb") as f:
            self.assertEqual(converted.stdout, f.read())

    def test_an_image_format_against_the_name_is_a_usage_error(self):
        data = self.write("g.csv", PAIRS)
        for args in (["plot", data, "-o", self.path("x.png"), "--image", "pcx"],
                     ["plot", data, "-o", "-", "--image", "gif"],
                     ["convert", data, self.path("x.vnt"), "--image", "png"]):
            with self.subTest(args=args):
                done = batch(*args)
                self.assertEqual((done.returncode, done.stdout), (2, b""))


class Starts(bytes):
    """Standard output that begins with these bytes."""


def on_terminal(*args):
    """quorvex-batch with standard output on a pseudo-terminal: the run and
    what reached the terminal."""
    leader, follower = pty.openpty()
    try:
        done = batch(*args, stdout=follower)
    finally:
        os.close(follower)
    shown = b""
    while select.select([leader], [], [], 0.2)[0]:
        try:
            chunk = os.read(leader, 65536)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    os.close(leader)
    return done, shown


class FirstSteps(Folder):
    """What a new user meets: each command line, what it prints and its exit
    status."""

    def test_each_command_line_prints_and_exits_as_it_should(self):
        self.write("g.csv", PAIRS)
        self.write("three.csv", "1,2.1,0.1\n2,3.9,0.1\n3,6.2,0.2\n")
        self.write("dates.csv", "2024-01-01;5;7\n2024-01-02;6;8\n")
        self.write("noted.csv", "# from the logger\nx,y\n1,2\n2,4\nnote\n3,7\n")
        self.write("titled.csv", "Growth\n\nx y\n# hours, cells\n1 2\n2 4\n3 7\n")
        folder = self.folder.name
        self.assertEqual(batch("plot", "g.csv", "-o", "plot.pcx", cwd=folder).returncode, 0)
        self.assertEqual(batch("convert", "g.csv", "work.vnt", cwd=folder).returncode, 0)
        tool_help = batch("--help").stdout
        commands = "fit, plot, convert and help (quorvex-batch help COMMAND shows a command's options)"
        png, pcx, vnt = Starts(b"\x89PNG"), Starts(b"\x0a\x05"), Starts(b"VANT\t")
        cases = (
            # A file of three numbers a line names them and how to choose.
            (["fit", "three.csv"], 1, b"",
             "three.csv: no x-y pairs in the file: its lines hold 3 numbers; choose the fields of "
             "x and y with --columns, e.g. --columns 1,3\n"),
            (["fit", "--columns", "1,4", "three.csv"], 1, b"",
             "three.csv: no x-y pairs in the file with x in field 1 and y in field 4: its lines "
             "hold 3 numbers; choose the fields of x and y with --columns, e.g. --columns 1,3\n"),
            (["fit", "--model", "y = a*x1 + b*x2", "--columns", "x1=1,x2=2,y=4", "three.csv"], 1,
             b"", "three.csv: no x-y pairs in the file with x1 in field 1, x2 in field 2 and y in "
             "field 4: its lines hold 3 numbers; choose the fields with --columns, e.g. --columns "
             "x1=1,x2=2,y=3\n"),
            (["fit", "--model", "y = a*x1 + b*x2 + c*x3", "three.csv"], 1, b"",
             "three.csv: no x-y pairs in the file with x1 in field 1, x2 in field 2, x3 in field 3 "
             "and y in field 4: its lines hold 3 numbers, where the model's 3 predictors and y "
             "need 4\n"),
            (["fit", "dates.csv"], 1, b"",
             "dates.csv: no x-y pairs in the file: its lines hold 3 fields, of which fields 2 and "
             "3 are numbers; choose the fields of x and y with --columns, e.g. --columns 2,3\n"),
            (["fit", "--columns", "1,3", "--json", "three.csv"], 0, Starts(b"{"), ""),
            # A header is the line before the first pair, after a comment too.
            (["fit", "noted.csv"], 0, Starts(b"noted.csv: "),
             "noted.csv: skipped 1 line that is not x-y pairs: line 5\n"),
            (["fit", "titled.csv"], 0, Starts(b"titled.csv: "), ""),
            # Commands, help and version.
            (["bogus"], 2, b"", f"'bogus' is not a command; the commands are {commands}\n"),
            ([], 2, b"", "a command is required: fit, plot, convert or help (quorvex-batch help "
             "shows them)\n"),
            (["help"], 0, tool_help, ""),
            (["help", "fit"], 0, batch("fit", "--help").stdout, ""),
            (["help", "convert"], 0, batch("convert", "--help").stdout, ""),
            (["help", "bogus"], 2, b"", f"'bogus' is not a command; the commands are {commands}\n"),
            (["fit"], 2, b"", "FILE is required\nRun 'quorvex-batch help fit' for its options.\n"),
            # Every output to standard output, its kind given where the name tells none.
            (["plot", "g.csv", "-o", "/dev/stdout"], 0, png, ""),
            (["plot", "g.csv", "-o", "/dev/fd/1", "--image", "pcx"], 0, pcx, ""),
            (["plot", "g.csv", "-o", "picture"], 2, b"",
             "--output: picture does not end in .png or .pcx; give the format with --image png or "
             "--image pcx\n"),
            (["plot", "g.csv", "-o", "picture.gif", "--image", "png"], 2, b"",
             "--output: picture.gif does not end in .png or .pcx\n"),
            (["convert", "plot.pcx", "/dev/stdout"], 0, png, ""),
            (["convert", "g.csv", "-", "--data", "vnt"], 0, vnt, ""),
            (["convert", "work.vnt", "/dev/stdout", "--data", "csv"], 0,
             b"1,2.1\n2,3.9\n3,6.2\n4,7.8\n", ""),
            (["convert", "work.vnt", "-"], 1, b"",
             "work.vnt: not a PCX image; to write its points to standard output give --data vnt "
             "or --data csv (OUT - alone writes a PCX image as PNG)\n"),
            (["convert", "work.vnt", "points", "--data", "png"], 2, b"", None),
            (["convert", "work.vnt", "p.csv", "--data", "vnt"], 2, b"",
             "--data vnt: p.csv is another format\n"),
            (["convert", "work.vnt", "-", "--data", "csv", "--image", "png"], 2, b"", None),
        )
        for args, code, out, err in cases:
            with self.subTest(args=args):
                done = batch(*args, cwd=folder)
                self.assertEqual(done.returncode, code, done.stderr)
                if isinstance(out, Starts):
                    self.assertTrue(done.stdout.startswith(out), done.stdout[:40])
                else:
                    self.assertEqual(done.stdout, out)
                if err is not None:
                    self.assertEqual(done.stderr.decode(), "quorvex-batch: " + err if err else "")
        with open(self.path("picture"), "wb"):
            pass
        self.assertEqual(batch("plot", "g.csv", "-o", "picture", "--image", "pcx",
                               cwd=folder).returncode, 0)
        with open(self.path("picture"), "rb") as f:
            self.assertTrue(f.read().startswith(pcx), "a name without an extension, as asked")

    def test_an_image_is_not_written_to_a_terminal(self):
        data, pcx = self.write("g.csv", PAIRS), self.path("plot.pcx")
        self.assertEqual(batch("plot", data, "-o", pcx).returncode, 0)
        how = {"plot": "(-o plot.png) or to a pipe (-o - | display)",
               "convert": "(OUT plot.png) or to a pipe (OUT - | display)"}
        for args in (["plot", data, "-o", "-"], ["plot", data, "-o", "/dev/stdout", "--image", "pcx"],
                     ["convert", pcx, "-"]):
            with self.subTest(args=args):
                done, shown = on_terminal(*args)
                self.assertEqual((done.returncode, shown), (1, b""))
                self.assertEqual(done.stderr.decode(),
                                 "quorvex-batch: standard output is a terminal: an image is not "
                                 f"written to it; write it to a file {how[args[0]]}\n")
        for args in (["convert", data, "-", "--data", "csv"], ["fit", data]):
            with self.subTest(args=args):
                done, shown = on_terminal(*args)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertTrue(shown.startswith(b"1,2.1\r\n" if args[0] == "convert" else
                                                 data.encode()), shown)


class Formats(Folder):
    def test_tables_have_one_header_and_a_row_a_file(self):
        a, b = self.write("a.csv", PAIRS), self.write("b.csv", "1 1\n2 4\n3 9\n4 16\n")
        for form, separator in (("csv", ","), ("tsv", "\t")):
            with self.subTest(format=form):
                done = batch("fit", "--format", form, "--type", "polynomial", "--degree", "2", a, b)
                self.assertEqual(done.returncode, 0, done.stderr)
                rows = [r.split(separator) for r in done.stdout.decode().splitlines()]
                self.assertEqual(len(rows), 3)
                self.assertEqual(rows[0][:8], ["file", "kind", "fit_state", "degree", "points",
                                               "result", "result_text", "r_squared"])
                self.assertEqual({len(r) for r in rows}, {len(rows[0])})
                self.assertEqual([r[0] for r in rows[1:]], [a, b])
                columns = dict(zip(rows[0], rows[2]))
                self.assertAlmostEqual(float(columns["coefficients_2"]), 1.0, places=9)
                self.assertEqual(columns["result_text"], "ok")

    def test_json_is_the_short_form_and_names_what_the_result_means(self):
        data = self.write("g.csv", PAIRS)
        short, long = batch("fit", "--json", data), batch("fit", "--format", "json", data)
        self.assertEqual(short.stdout, long.stdout)
        linear = json.loads(batch("fit", "--json", "--type", "linear", data).stdout)
        self.assertEqual(linear["result_text"], "ok")
        self.assertNotIn("degree", linear)
        polynomial = json.loads(batch("fit", "--json", "--type", "polynomial", data).stdout)
        self.assertEqual(polynomial["degree"], 2)
        self.assertEqual(batch("fit", "--json", "--format", "csv", data).returncode, 2)

    def test_version_on_every_command(self):
        for args in (["--version"], ["-v"], ["fit", "--version"], ["plot", "--version"],
                     ["convert", "-v"]):
            with self.subTest(args=args):
                done = batch(*args)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertRegex(done.stdout.decode(), r"^quorvex-batch \d+\.\d+\n$")


class Pairs(Folder):
    def test_columns_pick_x_and_y_of_a_wider_file(self):
        wide = self.write("wide.csv", "t,a,b # a header\n1,9,2\n2,9,4\n3,9,6 # last\n")
        done = batch("fit", "--columns", "1,3", "--type", "linear", "--json", wide)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, b"")
        fit = json.loads(done.stdout)
        self.assertEqual(fit["points"], 3)
        self.assertAlmostEqual(fit["coefficients"][1], 2.0, places=12)
        self.assertEqual(batch("fit", wide).returncode, 1, "without --columns: three fields")
        for bad in ("0,2", "1", "1,2,", "a,b", "1;2", "1,1001"):
            with self.subTest(columns=bad):
                refused = batch("fit", "--columns", bad, wide)
                self.assertEqual(refused.returncode, 2)
                self.assertIn(b"--columns", refused.stderr)

    def test_decimal_commas_get_a_hint(self):
        done = batch("fit", self.write("de.csv", "x;y\n1,5;2,25\n2,5;3,75\n"))
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"de.csv: no x-y pairs in the file; its numbers seem to have a decimal comma",
                      done.stderr)
        plain = batch("fit", self.write("words.csv", "a b\nc d\n"))
        self.assertIn(b"words.csv: no x-y pairs in the file\n", plain.stderr)


class Notes(Folder):
    def test_quiet_drops_notes_but_not_errors(self):
        data = self.write("g.csv", "x,y\n1,2\nnote\n2,4\n3,6.5\n")
        noisy = batch("fit", data)
        self.assertIn(b"skipped 1 line that is not x-y pairs: line 3", noisy.stderr)
        for flag in ("--quiet", "-q"):
            with self.subTest(flag=flag):
                quiet = batch("fit", flag, data)
                self.assertEqual((quiet.returncode, quiet.stderr), (0, b""))
                self.assertEqual(quiet.stdout, noisy.stdout)
        missing = batch("fit", "--quiet", self.path("missing.csv"))
        self.assertEqual(missing.returncode, 1)
        self.assertIn(b"missing.csv: cannot open", missing.stderr)

    def test_a_header_line_is_skipped_without_a_note(self):
        data = self.write("g.csv", "time;count\n1;2\n2;4\n")
        self.assertEqual(batch("fit", data).stderr, b"")


class Locale(Folder):
    def test_without_utf8_the_texts_are_ascii(self):
        data = self.write("g.csv", PAIRS)
        for env in ({"LC_ALL": "C"}, {"LC_ALL": "POSIX"}):
            for args in (["fit", "--type", "polynomial", data], ["fit", "--precise", data],
                         ["fit", "--format", "csv", data], ["fit", "--json", data],
                         ["fit", "--help"]):
                with self.subTest(env=env, args=args):
                    done = batch(*args, env=env)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertTrue(done.stdout.isascii(), done.stdout)
        text = batch("fit", "--type", "polynomial", data, env={"LC_ALL": "C"}).stdout.decode()
        self.assertIn("y = sum A_n*x^n\nR2 = ", text)
        utf8 = batch("fit", "--type", "polynomial", data).stdout.decode()
        self.assertIn("y = Σ A_n∙x^n\nR² = ", utf8)
        parsed = json.loads(batch("fit", "--json", "--type", "polynomial", data,
                                  env={"LC_ALL": "C"}).stdout)
        self.assertEqual(parsed["equation"], "y = Σ A_n∙x^n")


class Inputs(Folder):
    def test_devices_and_fifos_are_refused_where_a_file_is_expected(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        for name in ("/dev/zero", "/dev/null", fifo, self.folder.name):
            with self.subTest(name=name):
                done = batch("fit", name)  # a FIFO would block: the timeout would fail it
                self.assertEqual(done.returncode, 1)
                self.assertIn(b"cannot read: ", done.stderr)
        for name in ("-", "/dev/stdin"):
            with self.subTest(name=name):
                done = batch("fit", name, stdin=PAIRS.encode())
                self.assertEqual(done.returncode, 0, done.stderr)

    def test_a_line_longer_than_the_limit_is_an_error_that_names_it(self):
        long = "1 2\n2 3\n" + "9" * (64 * 1024 + 1) + "\n4 5\n"
        done = batch("fit", self.write("long.csv", long))
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"long.csv: line 3: longer than 65536 bytes", done.stderr)
        zeros = batch("fit", "-", stdin=b"\0" * (1 << 20))
        self.assertEqual(zeros.returncode, 1)
        self.assertIn(b"standard input: line 1: longer than", zeros.stderr)
        at_limit = "1 2\n2 3\n3 " + "4" * (64 * 1024 - 2) + "\r\n"
        self.assertEqual(batch("fit", self.write("edge.csv", at_limit)).returncode, 0)

    def test_a_data_file_is_read_only_as_far_as_its_points(self):
        if SANITIZED:
            self.skipTest("the sanitizers need more address space than the limit")
        work = self.path("work.vnt")
        self.assertEqual(batch("convert", self.write("g.csv", PAIRS), work).returncode, 0)
        expected = batch("fit", work).stdout
        with open(work, "ab") as f:
            f.truncate(2 << 30)  # 2 GB, sparse: zeros after the last point
        done = batch("fit", work, memory=256 << 20)
        self.assertEqual((done.returncode, done.stdout), (0, expected), done.stderr)

    def test_running_out_of_memory_is_a_message_and_exit_1(self):
        if SANITIZED:
            self.skipTest("the sanitizers need more address space than the limit")
        many = self.write("many.csv", "1.5 2.5\n" * 20_000_000)
        done = batch("fit", many, memory=128 << 20)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn(b"many.csv: not enough memory", done.stderr)


class FileNames(Folder):
    def test_control_characters_are_escaped_as_ls_b_does(self):
        raw = "a\x1b]0;owned\x07\tb\\c\u009b.csv"
        data = self.write(raw, PAIRS)
        shown = self.path("a\\033]0;owned\\a\\tb\\\\c\\302\\233.csv")
        text = batch("fit", data).stdout.decode()
        self.assertTrue(text.startswith(shown + ": "), text)
        table = batch("fit", "--format", "tsv", data).stdout.decode().splitlines()[1]
        self.assertTrue(table.startswith(shown + "\t"), table)
        missing = batch("fit", data + "\x1b[2J")
        self.assertIn((shown + "\\033[2J: cannot open").encode(), missing.stderr)
        self.assertNotIn(b"\x1b", missing.stderr + batch("fit", data).stdout)
        for args in (["fit", "--columns", "1\x1b[2J,2", data], ["fit", "--bogus\x1b[2J", data],
                     ["fit", "--type", "\x1b]0;x\x07"], ["fit\x1b[2J"], ["help", "\x1b]0;x\x07"]):
            with self.subTest(args=args):
                refused = batch(*args)
                self.assertEqual(refused.returncode, 2)
                self.assertNotIn(b"\x1b", refused.stderr)
                self.assertIn(b"\\033", refused.stderr)

    def test_json_keeps_a_name_that_is_not_utf8_in_hex(self):
        name = os.path.join(os.fsencode(self.folder.name), b"caf\xe9.csv")
        with open(name, "wb") as f:
            f.write(PAIRS.encode())
        done = subprocess.run([os.path.join(BIN, "quorvex-batch"), "fit", "--json", name],
                              capture_output=True, env=dict(os.environ, **UTF8), timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        parsed = json.loads(done.stdout)
        self.assertEqual(bytes.fromhex(parsed["file_hex"]), name)
        self.assertTrue(parsed["file"].endswith("caf\ufffd.csv"))
        valid = json.loads(batch("fit", "--json", self.write("café.csv", PAIRS)).stdout)
        self.assertNotIn("file_hex", valid)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--sanitized", action="store_true")
    known, rest = parser.parse_known_args()
    BIN = known.bin
    SANITIZED = known.sanitized
    unittest.main(argv=[sys.argv[0]] + rest)
