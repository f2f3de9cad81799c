#!/usr/bin/env python3
"""What an installation brings besides the executables: the man pages, the
desktop entry, the MIME type, the icons, the shell completions and the
Debian package that holds them all.

Usage: dist_test.py --build BUILD_DIR [unittest options]
"""

import argparse
import gzip
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DIST = os.path.join(SOURCE, "dist")
BUILD = ""
UTF8 = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")


def binary(name):
    return os.path.join(BUILD, "bin", name)


def completion(name):
    """A completion script as the build writes it (the hosts filled in)."""
    return os.path.join(BUILD, "dist", "completions", name)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, env=UTF8, timeout=120, **kwargs)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def needs(*programs):
    missing = [p for p in programs if shutil.which(p) is None]
    return unittest.skipIf(missing, "needs " + " ".join(missing) + " (scripts/setup installs them)")


def help_options(args):
    """The long and short options that --help of a command lists."""
    text = run([binary(args[0])] + args[1:] + ["--help"]).stdout
    return sorted(set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", text)) - {"-"})


def mentions(text, option):
    return re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", text) is not None


BATCH_COMMANDS = ("fit", "plot", "convert")


class ManPages(unittest.TestCase):
    def test_each_page_renders_without_warnings(self):
        for page in ("quorvex.1", "quorvex-batch.1"):
            with self.subTest(page=page):
                path = os.path.join(BUILD, "dist", "man", page)
                done = run(["man", "--warnings", "-l", path])
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr, "")
                self.assertIn("NAME", done.stdout)

    def test_every_option_of_the_help_is_in_the_page(self):
        cases = [("quorvex.1", ["quorvex"])]
        cases += [("quorvex-batch.1", ["quorvex-batch", c]) for c in BATCH_COMMANDS]
        for page, command in cases:
            text = re.sub(r"\\f[RBIP]|\\&", " ",
                          read(os.path.join(BUILD, "dist", "man", page)).replace("\\-", "-"))
            for option in help_options(command):
                with self.subTest(command=" ".join(command), option=option):
                    self.assertTrue(mentions(text, option), f"{page} does not name {option}")


class DesktopEntry(unittest.TestCase):
    @needs("desktop-file-validate")
    def test_the_entry_is_valid_and_opens_a_file_in_the_window(self):
        entry = os.path.join(DIST, "quorvex.desktop")
        done = run(["desktop-file-validate", entry])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        lines = dict(l.split("=", 1) for l in read(entry).splitlines() if "=" in l)
        self.assertEqual(lines["Exec"], "quorvex --window %f")
        self.assertEqual(lines["Icon"], "quorvex")
        self.assertEqual(lines["MimeType"], "application/x-quorvex-data;")

    @needs("update-mime-database")
    def test_the_mime_type_knows_a_data_file_by_name_and_by_its_first_line(self):
        with tempfile.TemporaryDirectory() as mime:
            os.mkdir(os.path.join(mime, "packages"))
            shutil.copy(os.path.join(DIST, "quorvex-mime.xml"),
                        os.path.join(mime, "packages", "quorvex.xml"))
            done = run(["update-mime-database", mime])
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("application/x-quorvex-data:*.vnt", read(os.path.join(mime, "globs2")))
            with open(os.path.join(mime, "magic"), "rb") as f:
                magic = f.read()
            self.assertIn(b"[50:application/x-quorvex-data]", magic)
            self.assertIn(b"VANT\t", magic)
            self.assertIn("application/x-quorvex-data text/plain",
                          read(os.path.join(mime, "subclasses")))


class Icons(unittest.TestCase):
    def test_each_png_has_the_size_its_name_says(self):
        names = [n for n in os.listdir(os.path.join(DIST, "icons")) if n.endswith(".png")]
        self.assertGreaterEqual(len(names), 5)
        for name in names:
            with self.subTest(icon=name):
                size = int(re.fullmatch(r"quorvex-(\d+)\.png", name).group(1))
                with open(os.path.join(DIST, "icons", name), "rb") as f:
                    header = f.read(24)
                self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack(">II", header[16:24]), (size, size))

    def test_the_svg_is_square(self):
        root = ElementTree.parse(os.path.join(DIST, "icons", "quorvex.svg")).getroot()
        self.assertEqual(root.get("width"), root.get("height"))


class BashCompletion(unittest.TestCase):
    def setUp(self):
        self.script = completion("quorvex-batch.bash")

    def complete(self, words):
        """COMPREPLY for the command line `words`, the last one being completed."""
        quoted = " ".join("'" + w + "'" for w in words)
        program = (f"source '{self.script}'; COMP_WORDS=({quoted}); "
                   f"COMP_CWORD={len(words) - 1}; _quorvex_batch; printf '%s\\n' \"${{COMPREPLY[@]}}\"")
        done = run(["bash", "--norc", "-c", program], cwd=tempfile.gettempdir())
        self.assertEqual(done.returncode, 0, done.stderr)
        return [w for w in done.stdout.split("\n") if w]

    def test_complete_names_the_function(self):
        done = run(["bash", "--norc", "-c", f"source '{self.script}'; complete -p quorvex-batch"])
        self.assertEqual(done.stdout.strip(), "complete -o filenames -F _quorvex_batch quorvex-batch")

    def test_commands_options_and_values(self):
        cases = [
            (["quorvex-batch", ""], ["fit", "plot", "convert", "help"]),
            (["quorvex-batch", "help", ""], ["fit", "plot", "convert", "help"]),
            (["quorvex-batch", "help", "fit", ""], []),
            (["quorvex-batch", "convert", "work.vnt", "-", "--data", ""], ["vnt", "csv"]),
            (["quorvex-batch", "p"], ["plot"]),
            (["quorvex-batch", "--v"], ["--version"]),
            (["quorvex-batch", "fit", "--pr"], ["--precise"]),
            (["quorvex-batch", "fit", "--type", "lo"], ["logarithmic"]),
            (["quorvex-batch", "plot", "data.csv", "--mode", ""], ["17", "15", "6", "8"]),
            (["quorvex-batch", "plot", "--no-l"], ["--no-log-x", "--no-log-y"]),
            (["quorvex-batch", "plot", "--title", ""], []),
        ]
        for words, expected in cases:
            with self.subTest(line=" ".join(words)):
                self.assertEqual(self.complete(words), expected)

    def test_compgen_offers_files_where_a_file_goes(self):
        with tempfile.TemporaryDirectory() as folder:
            open(os.path.join(folder, "growth.csv"), "w").close()
            program = (f"source '{self.script}'; cd '{folder}'; COMP_WORDS=(quorvex-batch fit gr); "
                       "COMP_CWORD=2; _quorvex_batch; echo \"${COMPREPLY[*]}\"")
            self.assertEqual(run(["bash", "--norc", "-c", program]).stdout.strip(), "growth.csv")

    def test_every_option_of_the_help_is_offered(self):
        for command in BATCH_COMMANDS:
            offered = self.complete(["quorvex-batch", command, "-"])
            for option in help_options(["quorvex-batch", command]):
                with self.subTest(command=command, option=option):
                    self.assertIn(option, offered)
        quorvex = completion("quorvex.bash")
        offered = run(["bash", "--norc", "-c", f"source '{quorvex}'; COMP_WORDS=(quorvex -); "
                       "COMP_CWORD=1; _quorvex; echo \"${COMPREPLY[*]}\""]).stdout.split()
        for option in help_options(["quorvex"]):
            if option.startswith("--"):
                with self.subTest(command="quorvex", option=option):
                    self.assertIn(option, offered)


class ZshSession:
    """An interactive zsh on a pseudo-terminal whose completions are recorded:
    every match that the completion functions add goes to a file."""

    def __init__(self, functions, folder):
        self.hits = os.path.join(folder, "hits")
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            os.execvpe("zsh", ["zsh", "-f", "-i"],
                       {"PATH": os.environ["PATH"], "TERM": "dumb", "HOME": folder})
        setup = (
            f"bindkey -e; fpath=({functions} $fpath); autoload -Uz compinit; compinit -u -D; "
            "compadd() { if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\\ * ]]; then builtin compadd \"$@\"; "
            "return; fi; local -a hits; builtin compadd -A hits \"$@\"; (( $#hits )) && "
            f"print -rl -- $hits >> {self.hits}; builtin compadd \"$@\"; }}; print READY\n")
        os.write(self.fd, setup.encode())
        self.read_until(b"READY\r\n")

    def read_until(self, marker, seconds=10.0):
        out = b""
        end = time.monotonic() + seconds
        while marker not in out and time.monotonic() < end:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if ready:
                try:
                    out += os.read(self.fd, 4096)
                except OSError:
                    break
        return out

    def complete(self, line):
        """The matches offered for a Tab at the end of `line`."""
        if os.path.exists(self.hits):
            os.remove(self.hits)
        os.write(self.fd, (line + "\t").encode())
        last, stable_since = None, time.monotonic()
        end = time.monotonic() + 10
        while time.monotonic() < end:
            self.read_until(b"\0", 0.1)
            now = read(self.hits) if os.path.exists(self.hits) else None
            if now != last:
                last, stable_since = now, time.monotonic()
            elif now is not None and time.monotonic() - stable_since > 0.5:
                break
        os.write(self.fd, b"\x03")  # Ctrl+C: a fresh line
        self.read_until(b"\0", 0.2)
        return sorted(set((last or "").split("\n")) - {""})

    def close(self):
        os.write(self.fd, b"exit\n")
        os.waitpid(self.pid, 0)
        os.close(self.fd)


@needs("zsh")
class ZshCompletion(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        open(os.path.join(cls.folder.name, "growth.csv"), "w").close()
        cls.zsh = ZshSession(os.path.dirname(completion("_quorvex")), cls.folder.name)

    @classmethod
    def tearDownClass(cls):
        cls.zsh.close()
        cls.folder.cleanup()

    def test_commands_options_values_and_files(self):
        cases = [
            ("quorvex-batch ", {"fit", "plot", "convert", "help"}),
            ("quorvex-batch help ", {"fit", "plot", "convert", "help"}),
            ("quorvex-batch convert a.vnt - --data=", {"vnt", "csv"}),
            ("quorvex-batch fit --pre", {"--precise"}),
            ("quorvex-batch fit --type=p", {"power", "polynomial"}),
            ("quorvex-batch plot --mode=", {"17", "15", "6", "8"}),
            ("quorvex-batch fit gr", {"growth.csv"}),
            ("quorvex --win", {"--window"}),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertTrue(expected <= set(self.zsh.complete(line)),
                                f"{sorted(expected)} not all in {self.zsh.complete(line)}")

    def test_every_option_of_the_help_is_in_the_function(self):
        cases = [("_quorvex-batch", ["quorvex-batch", c]) for c in BATCH_COMMANDS]
        for function, command in cases + [("_quorvex", ["quorvex"])]:
            text = read(completion(function))
            for option in help_options(command):
                with self.subTest(command=" ".join(command), option=option):
                    self.assertTrue(mentions(text, option), f"{function} lacks {option}")


def cache(name):
    """A variable of the build's CMake cache ("" when it has none)."""
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as f:
        found = re.search(rf"^{name}:[A-Z]+=(.*)$", f.read(), re.MULTILINE)
    return found.group(1) if found else ""


def tree(folder):
    """Every path under a folder, relative to it."""
    return {os.path.relpath(os.path.join(top, name), folder)
            for top, folders, files in os.walk(folder) for name in folders + files}


class Installation(unittest.TestCase):
    @needs("update-mime-database")
    def test_uninstall_removes_what_install_put_in_the_prefix_and_nothing_else(self):
        script = os.path.join(SOURCE, "scripts", "install")
        with tempfile.TemporaryDirectory() as prefix:
            os.makedirs(os.path.join(prefix, "bin"))
            with open(os.path.join(prefix, "bin", "mytool"), "w") as f:
                f.write("mine\n")
            packages = os.path.join(prefix, "share", "mime", "packages")
            os.makedirs(packages)
            shutil.copy(os.path.join(DIST, "quorvex-mime.xml"), os.path.join(packages, "other.xml"))
            with open(os.path.join(packages, "other.xml"), "r+") as f:
                other = f.read().replace("x-quorvex-data", "x-other").replace("*.vnt", "*.other")
                f.seek(0)
                f.write(other)
                f.truncate()
            run(["update-mime-database", os.path.join(prefix, "share", "mime")])
            before = tree(prefix)
            installed = run([script, "--build", BUILD, prefix])
            self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
            self.assertIn(f"scripts/install --uninstall {prefix} removes them", installed.stdout)
            for path in ("bin/quorvex", "bin/quorvex-batch", "share/man/man1/quorvex-batch.1.gz",
                         "share/mime/packages/quorvex.xml"):
                self.assertTrue(os.path.exists(os.path.join(prefix, path)), path)
            self.assertIn("x-quorvex-data", read(os.path.join(prefix, "share", "mime", "globs2")))
            removed = run([script, "--uninstall", "--build", BUILD, prefix])
            self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
            self.assertRegex(removed.stdout, rf"removed \d+ files of Quorvex from {prefix}\n")
            self.assertEqual(tree(prefix), before)
            self.assertNotIn("x-quorvex-data", read(os.path.join(prefix, "share", "mime", "globs2")))
            self.assertIn("x-other", read(os.path.join(prefix, "share", "mime", "globs2")))
            again = run([script, "--uninstall", "--build", BUILD, prefix])
            self.assertEqual(again.returncode, 1)
            self.assertIn("no installation from", again.stderr)


@needs("cpack", "dpkg-deb", "dpkg-shlibdeps")
class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        done = run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                    "-B", cls.scratch.name])
        assert done.returncode == 0, done.stdout + done.stderr
        cls.deb = [os.path.join(cls.scratch.name, n) for n in os.listdir(cls.scratch.name)
                   if n.endswith(".deb")][0]

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def test_the_dependencies_are_the_libraries_the_programs_link(self):
        self.assertEqual(self.field("Package"), "quorvex")
        depends = [d.split()[0] for d in self.field("Depends").split(", ")]
        for library in ("libsdl2-2.0-0", "libncursesw6", "libtermkey1", "libpng16-16", "libc6"):
            with self.subTest(library=library):
                self.assertIn(library, depends)

    def test_the_package_holds_programs_pages_entry_icons_mime_and_completions(self):
        listing = run(["dpkg-deb", "-c", self.deb]).stdout
        files = {line.split()[-1].lstrip(".") for line in listing.splitlines()}
        expected = [
            "/usr/bin/quorvex", "/usr/bin/quorvex-batch",
            "/usr/share/man/man1/quorvex.1.gz", "/usr/share/man/man1/quorvex-batch.1.gz",
            "/usr/share/applications/quorvex.desktop", "/usr/share/mime/packages/quorvex.xml",
            "/usr/share/icons/hicolor/scalable/apps/quorvex.svg",
            "/usr/share/icons/hicolor/48x48/apps/quorvex.png",
            "/usr/share/bash-completion/completions/quorvex-batch",
            "/usr/share/zsh/vendor-completions/_quorvex-batch",
            "/usr/share/doc/quorvex/copyright",
        ]
        for path in expected:
            with self.subTest(path=path):
                self.assertIn(path, files)

    @needs("lintian")
    def test_lintian_finds_no_error_or_warning(self):
        done = run(["lintian", "--display-info", "--show-overrides", self.deb])
        tags = [line for line in done.stdout.splitlines() if re.match(r"[EWIO]: ", line)]
        self.assertEqual([t for t in tags if t[0] in "EW"], [], done.stdout)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        # The binaries of an optimized build are hardened (the sanitizers'
        # go without), and the one override is used as it is.
        hardened = (cache("CMAKE_BUILD_TYPE") in ("Release", "RelWithDebInfo", "MinSizeRel")
                    and cache("QUORVEX_HARDENING") == "ON"
                    and cache("QUORVEX_SANITIZE") in ("", "OFF"))
        if hardened:
            self.assertEqual([t for t in tags if "hardening-no-" in t], [])
        self.assertIn("O: quorvex: spelling-error-in-binary reseting resetting [usr/bin/quorvex]",
                      tags)
        self.assertEqual([t for t in tags if "-override" in t], [])

    @needs("dpkg-parsechangelog")
    def test_the_changelog_is_debians_for_this_version_by_the_maintainer(self):
        configured = cache("QUORVEX_PACKAGE_MAINTAINER")
        self.assertEqual(self.field("Maintainer"), configured)
        with tempfile.TemporaryDirectory() as root:
            self.assertEqual(run(["dpkg-deb", "-x", self.deb, root]).returncode, 0)
            packed = os.path.join(root, "usr", "share", "doc", "quorvex", "changelog.gz")
            with open(os.path.join(root, "changelog"), "wb") as f:
                f.write(gzip.decompress(open(packed, "rb").read()))
            for field, expected in (("Source", "quorvex"), ("Version", self.field("Version")),
                                    ("Maintainer", configured)):
                with self.subTest(field=field):
                    done = run(["dpkg-parsechangelog", "-l", os.path.join(root, "changelog"),
                                "-S", field])
                    self.assertEqual((done.stdout.strip(), done.stderr), (expected, ""))

    def test_the_unpacked_programs_run_and_their_pages_render(self):
        with tempfile.TemporaryDirectory() as root:
            self.assertEqual(run(["dpkg-deb", "-x", self.deb, root]).returncode, 0)
            for program in ("quorvex", "quorvex-batch"):
                with self.subTest(program=program):
                    done = run([os.path.join(root, "usr", "bin", program), "--version"])
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertTrue(done.stdout.startswith(program + " "), done.stdout)
                    page = os.path.join(root, "usr", "share", "man", "man1", program + ".1.gz")
                    shown = run(["man", "--warnings", "-l", page])
                    self.assertEqual(shown.stderr, "")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    known, rest = parser.parse_known_args()
    BUILD = os.path.abspath(known.build)
    unittest.main(argv=[sys.argv[0]] + rest)
