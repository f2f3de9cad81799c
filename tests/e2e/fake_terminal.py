"""A pseudo-terminal that answers the terminal host's start-up queries as a
given terminal does (kitty, a sixel terminal, a plain one), keeps every byte
the program writes with the time it came, and reads back what it drew: the
kitty protocol's commands and their pictures, sixel images.

Used by pictures_e2e.py and bench/terminal_pictures.py."""
import base64
import fcntl
import os
import pty
import re
import select
import signal
import struct
import termios
import time
import zlib

KITTY = "kitty"
SIXEL = "sixel"
PLAIN = "plain"

# The replies of each kind of terminal: primary and secondary device
# attributes; kitty answers the graphics query, the sixel terminal the
# graphics geometry query.
DA1 = {KITTY: b"\x1b[?62;c", SIXEL: b"\x1b[?63;1;2;4;6;9;15;22c", PLAIN: b"\x1b[?62;22c"}
DA2 = {KITTY: b"\x1b[>1;4000;29c", SIXEL: b"\x1b[>41;379;0c", PLAIN: b"\x1b[>65;6800;1c"}
SIXEL_MAX = b"\x1b[?2;0;2000;2000S"

QUERIES = re.compile(rb"\x1b\[c|\x1b\[>c|\x1b\[\?2;1S|\x1b_G([^;\x1b]*a=q[^;\x1b]*);[^\x1b]*\x1b\\")


class FakeTerminal:
    """Runs `argv` on a pseudo-terminal of `columns` x `rows` cells of
    `cell` pixels that answers as a terminal of `kind`."""

    def __init__(self, argv, kind, columns=80, rows=25, cell=(10, 20), env=None, cwd=None,
                 first_answer_delay=0.0):
        self.kind = kind
        self.first_answer_delay = first_answer_delay  # seconds, as a busy terminal
        self.cell = cell
        self.output = bytearray()
        self.times = []  # (offset in output, time) of each read
        self.answered = 0
        environment = dict(os.environ, LANG="C.UTF-8",
                           TERM="xterm-kitty" if kind == KITTY else "xterm-256color")
        for name in ("TMUX", "TMUX_PANE", "STY", "QUORVEX_PICTURES"):
            environment.pop(name, None)
        environment.update(env or {})
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            if cwd:
                os.chdir(cwd)
            os.execvpe(argv[0], argv, environment)
        self.resize(columns, rows)

    def resize(self, columns, rows):
        self.columns, self.rows = columns, rows
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, columns, columns * self.cell[0], rows * self.cell[1]))

    def send(self, data):
        os.write(self.fd, data.encode() if isinstance(data, str) else data)

    def pump(self, seconds):
        """Reads and answers for this long."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.fd], [], [], min(left, 0.02))
            if not ready:
                continue
            try:
                data = os.read(self.fd, 1 << 16)
            except OSError:
                return
            if not data:
                return
            self.times.append((len(self.output), time.monotonic()))
            self.output += data
            self.answer()

    def answer(self):
        if self.answered == 0 and self.first_answer_delay and QUERIES.search(self.output):
            time.sleep(self.first_answer_delay)
        for match in QUERIES.finditer(self.output, self.answered):
            query = match.group(0)
            if query == b"\x1b[c":
                self.send(DA1[self.kind])
            elif query == b"\x1b[>c":
                self.send(DA2[self.kind])
            elif query == b"\x1b[?2;1S":
                if self.kind == SIXEL:
                    self.send(SIXEL_MAX)
            elif self.kind == KITTY:
                image = re.search(rb"i=(\d+)", match.group(1))
                self.send(b"\x1b_Gi=" + image.group(1) + b";OK\x1b\\")
            self.answered = match.end()

    def wait_for(self, pattern, timeout=10.0, start=0):
        """Pumps until `pattern` (bytes, a regular expression) is in the
        output after `start`; returns the match."""
        deadline = time.monotonic() + timeout
        while True:
            found = re.compile(pattern, re.S).search(self.output, start)
            if found:
                return found
            if time.monotonic() > deadline:
                tail = bytes(self.output[-400:])
                raise AssertionError(f"timed out waiting for {pattern!r}; the output ends {tail!r}")
            self.pump(0.05)

    def quiet(self, seconds=0.3, timeout=10.0):
        """Pumps until nothing came for `seconds`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            before = len(self.output)
            self.pump(seconds)
            if len(self.output) == before:
                return

    def signal(self, number):
        os.kill(self.pid, number)

    def stopped(self):
        with open(f"/proc/{self.pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "T"

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass
        os.close(self.fd)

    def exit_status(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump(0.05)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                return os.waitstatus_to_exitcode(status)
        raise AssertionError("the program did not end")


def kitty_commands(output, start=0):
    """The kitty graphics commands in the output: (offset, keys, data)."""
    found = []
    for match in re.finditer(rb"\x1b_G([^;\x1b]*)(?:;([^\x1b]*))?\x1b\\", output[start:]):
        keys = dict(pair.split(b"=", 1) for pair in match.group(1).split(b",") if b"=" in pair)
        found.append((start + match.start(), {k.decode(): v.decode() for k, v in keys.items()},
                      match.group(2) or b""))
    return found


def kitty_pictures(output, start=0):
    """The pictures transmitted (a=T with data in chunks): their offset, keys
    and RGB pixels (bytes, row by row)."""
    pictures = []
    current = None
    for offset, keys, data in kitty_commands(output, start):
        if keys.get("a") == "T" and keys.get("s") != "1":
            current = (offset, keys, bytearray())
        if current is not None and keys.get("a") in ("T", None):
            current[2].extend(data)
            if keys.get("m") == "0":
                offset, first, payload = current
                raw = base64.b64decode(bytes(payload))
                if first.get("o") == "z":
                    raw = zlib.decompress(raw)
                width, height = int(first["s"]), int(first["v"])
                assert len(raw) == width * height * 3, (len(raw), width, height)
                pictures.append((offset, first, raw))
                current = None
    return pictures


def sixel_images(output, start=0):
    """The sixel images in the output: (offset, width, height, rows of
    (r, g, b) percentages or None)."""
    images = []
    for match in re.finditer(rb"\x1bP[0-9;]*q(.*?)\x1b\\", output[start:], re.S):
        images.append((start + match.start(), *decode_sixel(match.group(1))))
    return images


def decode_sixel(body):
    registers = {}
    width = height = 0
    pixels = []
    color = 0
    x = band = 0
    i = 0

    def number():
        nonlocal i
        value = 0
        while i < len(body) and 48 <= body[i] <= 57:
            value = value * 10 + body[i] - 48
            i += 1
        return value

    def put(bits, count):
        nonlocal x
        for _ in range(count):
            for r in range(6):
                y = band * 6 + r
                if bits >> r & 1 and x < width and y < height:
                    pixels[y][x] = registers.get(color)
            x += 1

    while i < len(body):
        c = body[i]
        if c == ord('"'):
            i += 1
            numbers = []
            while True:
                numbers.append(number())
                if i < len(body) and body[i] == ord(";"):
                    i += 1
                    continue
                break
            width, height = numbers[2], numbers[3]
            pixels = [[None] * width for _ in range(height)]
        elif c == ord("#"):
            i += 1
            color = number()
            if i < len(body) and body[i] == ord(";"):
                i += 1
                number()
                rgb = []
                for _ in range(3):
                    i += 1
                    rgb.append(number())
                registers[color] = tuple(rgb)
        elif c == ord("!"):
            i += 1
            count = number()
            put(body[i] - 63, count)
            i += 1
        elif c == ord("$"):
            x = 0
            i += 1
        elif c == ord("-"):
            x = 0
            band += 1
            i += 1
        else:
            put(c - 63, 1)
            i += 1
    return width, height, pixels
