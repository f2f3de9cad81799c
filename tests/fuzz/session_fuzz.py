#!/usr/bin/env python3
"""A session fuzzer of the real terminal program: `quorvex` on a
pseudo-terminal of its own that answers as a plain, a sixel or a kitty
terminal, in a folder of hostile file names and with a data
file of hostile titles, fed random keys, broken and nested pastes, mouse
reports with absurd positions, false terminal replies and resizes down to 1x1.

Every session checks that
- everything the program wrote is valid UTF-8 once its own control sequences
  (and the pictures of a sixel or kitty terminal) are taken out, with no other control character, no C1 character and no
  operating system command (ESC ]) or other control string;
- no planted name or title came out raw (each starts with the marker `Zq`
  followed by a control character);
- the program never died of a signal it was not sent (a crash, a sanitizer's
  abort), and it ended when asked (SIGTERM) within a few seconds;
- the terminal's settings are the same after it as before.

  session_fuzz.py --quorvex BIN [--seconds S] [--seed N]

Sessions run one after another until S seconds (default 20) have passed;
each is a few hundred random inputs. A failing session prints its seed and
steps, and the script exits 1: `--seed N --sessions 1` replays it.
"""
import argparse
import fcntl
import os
import random
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

MARK = b"Zq"

# File names the picker lists (*.VNT) with control characters, an OSC, a CSI
# that clears the screen, a raw C1 byte and bytes that are no UTF-8, within
# the first 12 characters that it shows.
HOSTILE_NAMES = [
    MARK + b"\x1b]2;T\x07.VNT",
    MARK + b"\x1b[2J.VNT",
    MARK + b"\x9b1m.VNT",
    MARK + b"\n\r.VNT",
    MARK + b"\x07\x08.VNT",
    MARK + b"\xff\xfe.VNT",
    MARK + b"\x1bP1$q.VNT",
    MARK + b"\x05.PCX",
]


def hostile_work():
    """A data file whose titles hold control strings and sequences."""
    titles = [MARK + b"\x1b]0;title\x07x", MARK + b"\x1b[2J\x1b[31m", MARK + b"\x9b\x1bPq",
              MARK + b"\x1b_Ga=d\x1b\\", MARK + b"\r\x08\x0b"]
    header = [(b"VANT", b"Data FILE (no blank lines allowed)")]
    header += [(title, b"Title") for title in titles]
    header += [(b"", b"Y axis Scale Title"), (b"-1", b"Plot Type"), (b"2", b"Degree"),
               (b"160", b"Steps"), (b"1", b"Grid"), (b"1", b"Autoscale"), (b"0", b"log X"),
               (b"0", b"log Y"), (b"0", b"min X"), (b"0", b"max X"), (b"0", b"min Y"),
               (b"0", b"max Y"), (b"1", b"X factor"), (b"1", b"Y factor"), (b"0", b"X tic"),
               (b"0", b"Y tic"), (b"5", b"Number of X-Y data points")]
    lines = [value + b"\t" + note for value, note in header]
    lines += [b"%d\t%d" % (x, x * x % 7) for x in range(1, 6)]
    return b"".join(line + b"\r\n" for line in lines)


KEYS = [b"\r", b"\t", b"\x1b[Z", b"\x1b", b"\x7f", b"\x1b[A", b"\x1b[B", b"\x1b[C", b"\x1b[D",
        b"\x1b[H", b"\x1b[F", b"\x1b[5~", b"\x1b[6~", b"\x1b[2~", b"\x1b[3~", b"\x1bOQ",
        b"\x1bOR", b"\x1b[19~", b"\x1b[1;5H", b"\x1b[1;5F", b"\x1b[1;5D", b"\x10", b"\x12",
        b"\x13", b"\x16", b"\x0a", b"\x03", b"\x1a", b"\x1bx", b"\x1b[13;5u", b"\x1b[27;5;13~",
        b"\x11"]
REPLIES = [b"\x1b[?62;4c", b"\x1b[>84;0;0c", b"\x1b[>83;40900;0c", b"\x1b[?1000;1$y",
           b"\x1b_Gi=31;OK\x1b\\", b"\x1bP1$r2 q\x1b\\", b"\x1b[6;20;10t", b"\x1b[?2;0;9999;9999S",
           b"\x1bP>|xterm(379)\x1b\\", b"\x1b]11;rgb:0000/0000/0000\x07", b"\x1b[8;1;1t"]


def random_text(rng, length):
    alphabet = b"0123456789.-+eE ,;abcXYZ\t\r\n" + bytes(range(0x80, 0x100))
    return bytes(rng.choice(alphabet) for _ in range(length))


def random_mouse(rng):
    button = rng.choice([0, 1, 2, 3, 32, 35, 64, 65, 4, 8, 16, 99999])
    column = rng.choice([0, 1, 40, 80, 81, 223, 5000, 99999, 2 ** 31, 10 ** 20])
    row = rng.choice([0, 1, 12, 25, 26, 200, 99999, 10 ** 20])
    end = rng.choice(b"Mm")
    if rng.random() < 0.2:
        return b"\x1b[M" + bytes(rng.randrange(256) for _ in range(3))
    return b"\x1b[<%d;%d;%d%c" % (button, column, row, end)


def random_step(rng):
    """One input: (kind, bytes or size)."""
    roll = rng.random()
    if roll < 0.45:
        return ("keys", rng.choice(KEYS) if rng.random() < 0.6 else random_text(rng, 1))
    if roll < 0.55:
        return ("keys", random_text(rng, rng.randrange(1, 12)))
    if roll < 0.65:
        text = random_text(rng, rng.randrange(0, 400))
        kind = rng.random()
        if kind < 0.3:
            return ("keys", b"\x1b[200~" + text)  # never ended
        if kind < 0.5:
            return ("keys", b"\x1b[200~" + text + b"\x1b[200~" + text + b"\x1b[201~")
        if kind < 0.6:
            return ("keys", b"\x1b[201~" + text)
        return ("keys", b"\x1b[200~" + text + b"\x1b[201~")
    if roll < 0.8:
        return ("keys", random_mouse(rng))
    if roll < 0.88:
        return ("keys", rng.choice(REPLIES))
    if roll < 0.95:
        return ("size", (rng.choice([1, 2, 10, 79, 80, 81, 132, 300]),
                         rng.choice([1, 2, 10, 24, 25, 26, 60, 200])))
    return ("pause", rng.choice([0.05, 0.1, 0.35]))


# The program's own output: the escape sequences it may write, and on a
# terminal that answered as one that draws them, its pictures.
SEQUENCE = re.compile(
    rb"\x1b\[[\x30-\x3f]*[\x20-\x2f]*[\x40-\x7e]"  # CSI
    rb"|\x1b[()][\x20-\x7e]"                       # character sets
    rb"|\x1b[78=>MDEc]"                            # save, restore, keypad, index
    rb"|\x1bP\$q q\x1b\\"                          # the probe's cursor shape query
    rb"|\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\")  # the probe's graphics query
PICTURES = {
    "sixel": re.compile(rb"\x1bP[0-9;]*q[^\x1b]*\x1b\\"),
    "kitty": re.compile(rb"\x1b_G[a-zA-Z0-9=,]*(;[A-Za-z0-9+/=]*)?\x1b\\"),
}
# What each kind of terminal answers at start: its device attributes (a
# sixel terminal names 4), kitty its graphics query too.
ANSWERS = {
    "plain": {b"\x1b[c": b"\x1b[?62;22c"},
    "sixel": {b"\x1b[c": b"\x1b[?63;1;2;4;6;9;15;22c", b"\x1b[?2;1S": b"\x1b[?2;0;2000;2000S"},
    "kitty": {b"\x1b[c": b"\x1b[?62;c", b"a=q,t=d,f=24;AAAA\x1b\\": b"\x1b_Gi=31;OK\x1b\\"},
}
# CAN starts what the terminal is given back on a signal: it ends any
# sequence that was being written.
ALLOWED_CONTROLS = set(b"\r\n\b\t\x07\x0e\x0f\x18")


def check_output(output, kind="plain"):
    """The first fault in what the program wrote (on a terminal of this
    kind), or None."""
    for raw in (MARK + b"\x1b", MARK + b"\x9b", MARK + b"\x07", MARK + b"\n", MARK + b"\r",
                MARK + b"\x05", MARK + b"\xff"):
        at = output.find(raw)
        if at >= 0:
            return f"a planted name or title came out raw at byte {at}: {output[at:at + 20]!r}"
    at = 0
    run_start = 0
    runs = []  # (offset, bytes) of the text between control sequences
    while at < len(output):
        byte = output[at]
        if byte == 0x1B or byte < 0x20 or byte == 0x7F:
            if at > run_start:
                runs.append((run_start, output[run_start:at]))
        if byte == 0x1B:
            found = SEQUENCE.match(output, at) or (
                PICTURES[kind].match(output, at) if kind in PICTURES else None)
            if not found:
                return f"a control sequence it does not write at byte {at}: " \
                       f"{output[at:at + 24]!r}"
            at = run_start = found.end()
            continue
        if byte < 0x20 or byte == 0x7F:
            if byte not in ALLOWED_CONTROLS:
                return f"control character {byte:#04x} at byte {at}: {output[at - 10:at + 10]!r}"
            run_start = at + 1
        at += 1
    runs.append((run_start, output[run_start:]))
    for offset, run in runs:
        try:
            decoded = run.decode("utf-8")
        except UnicodeDecodeError as error:
            where = offset + error.start
            return f"not UTF-8 at byte {where}: {output[max(0, where - 30):where + 10]!r}"
        for ch in decoded:
            if 0x80 <= ord(ch) <= 0x9F:
                return f"a C1 character U+{ord(ch):04X} near byte {offset}"
    return None


def settings(fd):
    attributes = termios.tcgetattr(fd)
    return attributes[:6] + [b"".join(c if isinstance(c, bytes) else bytes([c])
                                      for c in attributes[6])]


class Session:
    def __init__(self, binary, folder, work, kind):
        self.kind = kind
        self.master, self.slave = os.openpty()
        self.resize(80, 25)
        # A shell's settings, but no echo: input that comes after the
        # program ends would be echoed by the terminal, not written by it.
        attributes = termios.tcgetattr(self.slave)
        attributes[3] &= ~termios.ECHO
        termios.tcsetattr(self.slave, termios.TCSANOW, attributes)
        self.before = settings(self.slave)
        env = dict(os.environ, LANG="C.UTF-8", TERM="xterm-256color")
        for name in ("TMUX", "STY", "QUORVEX_PICTURES"):
            env.pop(name, None)
        self.process = subprocess.Popen(
            [binary, work], cwd=folder, env=env, stdin=self.slave, stdout=self.slave,
            stderr=subprocess.DEVNULL, start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0), close_fds=True)
        self.output = bytearray()

    def resize(self, columns, rows):
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.master], [], [], max(0.0, min(left, 0.02)))
            if ready:
                try:
                    data = os.read(self.master, 1 << 16)
                except OSError:
                    return
                self.output += data
                self.answer(data)
            elif left <= 0:
                return

    def answer(self, data):
        for query, reply in ANSWERS[self.kind].items():
            for _ in range(data.count(query)):
                self.send(reply)

    def send(self, data):
        try:
            os.write(self.master, data)
        except OSError:
            pass

    def alive(self):
        return self.process.poll() is None

    def end(self):
        """The exit status after SIGTERM (or of its own end), None if it hung."""
        if self.alive():
            self.process.send_signal(signal.SIGTERM)
        deadline = time.monotonic() + 10
        while self.alive() and time.monotonic() < deadline:
            self.pump(0.05)
        self.pump(0.1)
        if self.alive():
            self.process.kill()
            self.process.wait()
            return None
        return self.process.returncode

    def close(self):
        os.close(self.master)
        os.close(self.slave)


def run_session(binary, seed, steps):
    rng = random.Random(seed)
    folder = tempfile.mkdtemp(prefix="quorvex-session-")
    log = []
    try:
        for name in HOSTILE_NAMES:
            with open(os.path.join(folder.encode(), name), "wb") as out:
                out.write(hostile_work())
        work = os.path.join(folder, "WORK.VNT")
        with open(work, "wb") as out:
            out.write(hostile_work())
        terminal = rng.choice(["plain", "plain", "sixel", "kitty"])
        log.append(("terminal", terminal))
        session = Session(binary, folder, work, terminal)
        try:
            session.pump(1.0)
            for _ in range(steps):
                if not session.alive():
                    break
                kind, value = random_step(rng)
                log.append((kind, value))
                if kind == "keys":
                    session.send(value)
                elif kind == "size":
                    session.resize(*value)
                else:
                    session.pump(value)
                session.pump(rng.choice([0, 0.002, 0.01, 0.03]))
            session.resize(80, 25)
            session.pump(0.3)
            ended_alone = not session.alive()
            status = session.end()
            after = settings(session.slave)
            fault = None
            if status is None:
                fault = "it did not end within 10 s of SIGTERM"
            elif status < 0 and not (status == -signal.SIGTERM and not ended_alone):
                fault = f"it died of signal {-status}"
            elif status > 0 and status != 128 + signal.SIGTERM:
                fault = f"it exited with status {status}"
            elif after != session.before:
                fault = "the terminal's settings differ after it"
            else:
                fault = check_output(bytes(session.output), terminal)
        finally:
            session.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return fault, log


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quorvex", required=True)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--sessions", type=int, default=0, help="at most this many (0: no limit)")
    parser.add_argument("--steps", type=int, default=300)
    args = parser.parse_args()
    binary = os.path.abspath(args.quorvex)
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    start = time.monotonic()
    count = 0
    while time.monotonic() - start < args.seconds or count == 0:
        if args.sessions and count >= args.sessions:
            break
        fault, log = run_session(binary, seed + count, args.steps)
        count += 1
        if fault:
            print(f"session seed {seed + count - 1} ({log[0][1]} terminal): {fault}")
            for kind, value in log[-40:]:
                print(f"  {kind} {value!r}")
            return 1
    print(f"{count} sessions from seed {seed}, {args.steps} steps each: no fault")
    return 0


if __name__ == "__main__":
    sys.exit(main())
