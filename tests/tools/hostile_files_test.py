#!/usr/bin/env python3
"""quorvex-batch (and quorvex's FILE) on files an attacker or an unlucky user
gives it: 2 GB files that hold almost nothing, read under a limit of the
address space; writers racing on an output with a second hard link; outputs
that cannot be written, each named by its cause; outputs that are an input.

Usage: hostile_files_test.py --bin BIN_DIR [--sanitized] [unittest options]
"""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import unittest

BIN = ""
SANITIZED = False
GIB = 1 << 30
# Far less than any 2 GB file read whole would take.
MEMORY = 1200 << 20
PAIRS = "# cells\nx,y\n1,2.1\n2,3.9\n3,6.2\n4,7.8\n"


def run(program, *args, stdin=None, stdout=None, memory=None, cwd=None):
    def limit():
        if memory is not None and not SANITIZED:
            resource.setrlimit(resource.RLIMIT_AS, (memory, memory))

    return subprocess.run([os.path.join(BIN, program), *args], stdin=stdin,
                          stdout=stdout or subprocess.PIPE, stderr=subprocess.PIPE,
                          env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=120,
                          preexec_fn=limit, cwd=cwd)


def three_point_work():
    lines = ["VANT\tData FILE (no blank lines allowed)"] + ["t"] * 6 + \
        ["1", "2", "200", "0", "1", "0", "0"] + ["0", "1", "0", "1", "1", "1", "0", "0"] + \
        ["3\tNumber of X-Y data points", "1\t2", "2\t4", "3\t8"]
    return ("\r\n".join(lines) + "\r\n").encode()


def pcx_header():
    header = bytearray(128)
    header[0:4] = bytes([10, 5, 1, 1])
    header[8:12] = (639).to_bytes(2, "little") + (479).to_bytes(2, "little")
    header[16:22] = bytes([0, 0, 0, 255, 255, 255])
    header[65] = 1
    header[66:68] = (80).to_bytes(2, "little")
    return bytes(header)


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def write(self, name, data, size=None):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
            if size is not None:
                f.truncate(size)
        return path

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


class BoundedReading(Folder):
    """A 2 GB sparse file, and a short work followed by 2 GB of NUL bytes, are
    read as far as their format needs, in a process limited to a fraction of
    their size."""

    def test_each_command_reads_what_it_needs(self):
        sparse_pcx = self.write("SPARSE.PCX", pcx_header(), 2 * GIB)
        sparse_vnt = self.write("SPARSE.VNT", b"", 2 * GIB)
        sp3 = self.write("SP3.VNT", three_point_work(), 2 * GIB)
        cases = (
            ("quorvex-batch", ["convert", sparse_pcx, self.path("sparse.png")], 0, ""),
            ("quorvex-batch", ["fit", "--type", "linear", sp3], 0, "A = 3\n"),
            ("quorvex-batch", ["convert", sp3, self.path("sp3.csv")], 0, ""),
            ("quorvex-batch", ["plot", sp3, "-o", self.path("sp3.png")], 0, ""),
            ("quorvex-batch", ["fit", sparse_vnt], 1, "longer than 65536 bytes"),
            ("quorvex", [sparse_vnt], 1, "longer than 65536 bytes"),
        )
        for program, args, status, said in cases:
            with self.subTest(program=program, args=args[:-1]):
                done = run(program, *args, memory=MEMORY)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(said, (done.stdout + done.stderr).decode())
        self.assertEqual(self.read("sp3.csv"), b"1,2\n2,4\n3,8\n")
        self.assertTrue(self.read("sparse.png").startswith(b"\x89PNG"))


class RacedHardLinks(Folder):
    """Several plots written at once into one output through two hard links:
    each round leaves exactly one whole image, and every writer succeeds."""

    def test_racing_writers_leave_one_whole_output(self):
        data = self.write("d.csv", PAIRS)
        outputs = {}
        modes = ("17", "6", "15")
        for mode in modes:
            name = f"whole{mode}.png"
            done = run("quorvex-batch", "plot", data, "-o", self.path(name), "--mode", mode)
            self.assertEqual(done.returncode, 0, done.stderr)
            outputs[mode] = self.read(name)
        self.assertEqual(len(set(outputs.values())), len(modes), "outputs of different lengths")
        out = self.write("out.png", outputs["17"])
        os.link(out, self.path("link.png"))
        shortest = min(outputs.values(), key=len)
        for round in range(60):
            # Each round starts from the shortest image, which a writer of the
            # same length would not cut back after a longer one.
            with open(out, "r+b") as f:
                f.write(shortest)
                f.truncate()
            writers = [subprocess.Popen(
                [os.path.join(BIN, "quorvex-batch"), "plot", data, "-o",
                 self.path("out.png" if i % 2 == 0 else "link.png"), "--mode", mode],
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                for i, mode in enumerate(modes * 2)]
            for writer in writers:
                _, error = writer.communicate(timeout=120)
                self.assertEqual(writer.returncode, 0, error)
            self.assertIn(self.read("out.png"), outputs.values(), f"round {round}")
            self.assertEqual(os.stat(out).st_nlink, 2)


class UnwritableOutputs(Folder):
    """An output that cannot be written says what it is."""

    def test_the_message_names_the_cause(self):
        data = self.write("d.csv", PAIRS)
        os.symlink("loop.png", self.path("loop.png"))
        os.mkfifo(self.path("fifo.png"))
        os.symlink("/dev/null", self.path("null.png"))
        os.symlink("loop.csv", self.path("loop.csv"))
        os.mkfifo(self.path("fifo.vnt"))
        cases = (
            (["plot", data, "-o", self.path("loop.png")], "it is a loop of symbolic links"),
            (["plot", data, "-o", self.path("fifo.png")], "it is a FIFO (named pipe)"),
            (["plot", data, "-o", self.path("null.png")],
             "it is a symbolic link to /dev/null, a device"),
            (["convert", data, self.path("loop.csv")], "it is a loop of symbolic links"),
            (["convert", data, self.path("fifo.vnt")], "it is a FIFO (named pipe)"),
        )
        for args, cause in cases:
            with self.subTest(args=args[-1]):
                done = run("quorvex-batch", *args)
                self.assertEqual(done.returncode, 1)
                self.assertIn(f"{args[-1]}: cannot write: {cause}\n", done.stderr.decode())


class OutputIsInput(Folder):
    """An output that is the same file as an input, by any name, is refused
    before anything is written, and the input stays as it was."""

    def test_every_command_refuses_to_write_over_its_input(self):
        kept = PAIRS.encode()
        cm = self.write("cm.csv", kept)
        os.link(cm, self.path("hard.csv"))
        os.symlink("cm.csv", self.path("soft.csv"))
        pcx = self.write("pic.png", pcx_header() + b"\xc0\x00" * 10)
        pts = self.write("pts.png", kept)  # pairs, whatever the name says
        os.link(pts, self.path("pts-link.png"))
        cases = (
            ("convert", [cm, cm], None, cm),
            ("convert", [cm, os.path.join(self.folder.name, ".", "cm.csv")], None, cm),
            ("convert", [cm, self.path("hard.csv")], None, cm),
            ("convert", [cm, self.path("soft.csv")], None, cm),
            ("convert", ["-", self.path("hard.csv")], cm, cm),
            ("convert", [pcx, pcx], None, pcx),
            ("plot", [pts, "-o", self.path("pts-link.png")], None, pts),
            ("plot", [cm, "-o", "-"], cm, cm),
            ("fit", [self.path("d2.csv"), cm], cm, cm),
        )
        self.write("d2.csv", PAIRS)
        for command, args, stdout_file, input_file in cases:
            with self.subTest(command=command, args=args):
                with open(input_file, "rb") as f:
                    before = f.read()
                if stdout_file is not None and "-" in args and command == "convert":
                    with open(stdout_file, "rb") as stdin:
                        done = run("quorvex-batch", command, *args, stdin=stdin)
                elif stdout_file is not None:
                    with open(stdout_file, "ab") as stdout:  # as `>>` leaves it
                        done = run("quorvex-batch", command, *args, stdout=stdout)
                else:
                    done = run("quorvex-batch", command, *args)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn("is the same file as the input", done.stderr.decode())
                with open(input_file, "rb") as f:
                    self.assertEqual(f.read(), before)


def main():
    global BIN, SANITIZED
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--sanitized", action="store_true")
    options, rest = parser.parse_known_args()
    BIN = options.bin
    SANITIZED = options.sanitized
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
