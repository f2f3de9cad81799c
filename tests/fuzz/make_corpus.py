#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/.

data_file: data files as the program writes them and as people edit them.
pcx: images of other writers and layouts (PIL's 1-bit, 8-bit and RGB files,
hand-made 16-colour, 4-colour, version 3, placed and cut-short files); the
plots of the four modes come from quorvex-batch (see README.md).
batch_data_file: the data_file seeds without their first line (the target
puts the signature there); batch_pairs: texts of pairs, each after the byte
that chooses the columns.
line_editor, program: gesture streams in the byte layout that
line_editor_fuzz.cpp and program_input.h read.
terminal_keys: bytes as terminals send them (two bytes of options first);
terminal_replies: the replies of terminals to the start-up queries.
model_formula: formulas of the user's own models (NIST's among them) and a
few that do not parse.
"""
import io
import pathlib
import re
import struct

from PIL import Image

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"

KEYS = re.findall(r'"([^"]+)"', re.search(r"kProgramKeys\{(.*?)\};",
                                           (HERE / "program_input.h").read_text(), re.S).group(1))
COMMON = "0123456789.-+eE*?VNTPCXvntpcx FIT PLOT A:"


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode("latin-1"))


# --- Gesture streams (program_input.h) ---------------------------------------

def key(name):
    return bytes([0, KEYS.index(name)])


def char(c):
    if c in COMMON:
        return bytes([10, 0, COMMON.index(c)])
    return bytes([10, 3, ord(c) - 32])


def text(s):
    return b"".join(key("Enter") if c == "\r" else char(c) for c in s)


def keys(*names):
    return b"".join(key(n) for n in names)


def click(row, column):
    return bytes([18, row - 1, column - 1, 4, 4])


def right_click(row, column):
    return bytes([24, row - 1, column - 1])


def chord(row, column):
    return bytes([26, row - 1, column - 1])


def drag(row, column, row2, column2):
    return bytes([28, row - 1, column - 1, row2 - 1, column2 - 1, 30])


def pause(ms):
    return bytes([30]) + struct.pack("<H", ms)


def raw_key(character, scan, shift):
    if character:
        return bytes([31, 0, character - 32, scan, shift])
    return bytes([31, 1, scan, shift])


def program_seeds():
    points = text("4\r") + text("1\r2.5\r") + text("2\r7.1\r") + text("3\r19\r") + text("4\r55\r")
    plot = keys("Ctrl+P") + keys("Down", "Down", "Ctrl+P") + pause(50) + keys("Esc")
    seeds = {
        "type-points-plot": b"\x00" + points + keys("Esc") + plot,
        "retrieve-click-plot": b"\x00" + keys("Ctrl+R") + click(5, 3) + click(5, 3) + plot
        + right_click(10, 10) + keys("Enter") + keys("Enter", "Esc"),
        "retrieve-pcx-view": b"\x00" + keys("F8", "Right", "Right", "Right", "Right", "Right",
                                            "Space") + text("PLOT\r") + keys("Enter")
        + keys("Ctrl+V", "Esc"),
        "save-files": b"\x00" + text("3\r") + keys("Esc", "Ctrl+S") + text("OUT\r")
        + keys("F8", "Right", "Right", "Right", "Right", "Space") + text("\r") + keys("Esc"),
        "plot-types": b"\x00" + text("5\r") + keys("Esc", "F3", "Down", "Down", "Down", "Down",
                                                  "Space") + text("12\r")
        + keys("Down", "Space", "Down", "Space", "Up", "Up", "Space"),
        "clicks-and-chords": b"\x00" + click(4, 2) + click(5, 30) + text("2\r") + click(12, 10)
        + chord(12, 10) + click(25, 10) + click(6, 45) + click(25, 70) + drag(3, 3, 20, 60),
        "plot-menu-edits": b"\x00" + text("2\r") + keys("Esc") + right_click(1, 1)
        + click(5, 40) + text("Main\r") + click(15, 30) + keys("Ctrl+Home", "Ctrl+End")
        + click(16, 30) + text("1e3\r") + chord(9, 9) + keys("Ctrl+Enter") + keys("Enter"),
        "picker-patterns": b"\x00" + keys("Ctrl+R") + text("*.*\r") + click(5, 16)
        + click(5, 16) + keys("Ctrl+R") + text("F*\r") + text("\r"),
        "no-graphics": b"\x04" + text("2\r") + keys("Esc", "Ctrl+P", "Enter", "Ctrl+V")
        + raw_key(0, 0x3B, 0) + raw_key(ord("q"), 0x10, 4),
        "out-of-memory": b"\xc0\x03" + text("1500\r") + keys("Esc") + text("7\r"),
        "cga-no-mouse": b"\x3b" + text("3\r") + keys("Esc", "Ctrl+P", "Ctrl+P", "Esc", "Ctrl+Q"),
    }
    # Long sessions: a start with points, then a seeded stream of any gestures.
    state = 11
    for name, start in (("long-after-points", b"\x00" + points + keys("Esc")),
                        ("long-after-retrieve", b"\x00" + keys("Ctrl+R") + click(5, 3) + click(5, 3)),
                        ("long-ega", b"\x01" + points)):
        stream = bytearray(start)
        while len(stream) < 1200:
            state = (state * 1103515245 + 12345) % 2 ** 31
            stream.append(state >> 23)
        seeds[name] = bytes(stream)
    for name, data in seeds.items():
        write("program", name, data)
    # Inputs that once hung: a file command on a named pipe.
    hangs = {
        "retrieve-named-pipe": b"\x00" + keys("Ctrl+R") + text("PIPE\r") + keys("Enter"),
        "save-named-pipe": b"\x00" + text("2\r") + keys("Esc", "Ctrl+S") + text("PIPE\r")
        + keys("Enter"),
        "retrieve-pcx-named-pipe": b"\x00" + keys("F8", "Right", "Right", "Right", "Right",
                                                "Right", "Space") + text("PIPE\r") + keys("Enter"),
    }
    for name, data in hangs.items():
        folder = HERE / "regressions" / "program"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / name).write_bytes(data)


def field(row, column, width, max_length, offered, flags):
    data = bytes([row - 1, column - 1]) + struct.pack("<HH", width, max_length)
    data += struct.pack("<H", len(offered))
    for c in offered:
        data += bytes([3, ord(c)]) if c not in COMMON else bytes([0, COMMON.index(c)])
    return data + bytes([flags])


def editor_seeds():
    def gestures(*parts):
        # Each gesture that is not a click on the field starts with a byte
        # whose value is not 0 modulo 4.
        return b"".join(b"\x01" + p for p in parts)

    def on_field(offset):
        return bytes([0, offset, 4])

    seeds = {
        "type-enter": field(5, 26, 11, 20, "12.5", 0) + gestures(char("7"), key("Enter")),
        "end-insert": field(5, 26, 11, 20, "12.5", 0) + gestures(key("End"), char("7"),
                                                                  key("Tab")),
        "scroll-backspace": field(5, 26, 11, 20, "abcdefghijklmnopqrst", 1)
        + gestures(key("End"), key("Backspace"), key("Ctrl+Left"), key("Ctrl+Right"),
                   key("Left"), key("Del"), key("Enter")),
        "overwrite": field(10, 1, 14, 20, "3.25", 4) + gestures(key("Home"), key("Ins"), char("9"),
                                                                 char("9"), key("Enter")),
        "mouse": field(8, 69, 11, 20, "2", 0) + on_field(5) + gestures(char("8")) + on_field(40)
        + gestures(chord(8, 70)),
        "title-edge": field(20, 75, 60, 69, "A title that is longer than the field is wide", 2)
        + gestures(key("End"), text("xyz"), key("Esc")),
        "file-name": field(3, 18, 20, 40, "FIT.VNT", 1) + gestures(key("Home"), text("A:\\"),
                                                                   key("Up")),
        "odd-sizes": field(1, 80, 300, 400, "x" * 260, 0) + gestures(key("End"), char("1"),
                                                                     key("Enter")),
    }
    for name, data in seeds.items():
        write("line_editor", name, data)


# --- PCX files --------------------------------------------------------------

def rle(row):
    out = bytearray()
    i = 0
    while i < len(row):
        run = 1
        while run < 63 and i + run < len(row) and row[i + run] == row[i]:
            run += 1
        if run > 1 or row[i] >= 0xC0:
            out += bytes([0xC0 + run, row[i]])
        else:
            out.append(row[i])
        i += run
    return bytes(out)


def pcx(width, height, bits, planes, rows, version=5, palette=b"", x=0, y=0, tail=b""):
    line = (width * bits + 7) // 8
    line += line % 2
    header = struct.pack("<BBBBHHHHHH", 10, version, 1, bits, x, y, x + width - 1, y + height - 1,
                         72, 72)
    header += palette.ljust(48, b"\0")[:48] + b"\0" + bytes([planes])
    header += struct.pack("<HHHH", line, 1, width, height)
    header = header.ljust(128, b"\0")
    body = b"".join(rle(r) for r in rows(line))
    return header + body + tail


def pcx_seeds():
    palette16 = bytes(c for i in range(16) for c in ((i * 16) & 0xFF, (i * 40) & 0xFF, 255 - i * 16))
    write("pcx", "ega16-odd-line", pcx(
        20, 6, 1, 4, lambda n: [b"".join(bytes((p * 37 + r * 11 + k) & 0xFF for k in range(n))
                                         for p in range(4)) for r in range(6)],
        palette=palette16))
    write("pcx", "cga4-placed", pcx(
        30, 8, 2, 1, lambda n: [bytes([0x1B ^ r] * n) for r in range(8)],
        palette=bytes([0, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255, 255]), x=100, y=50))
    write("pcx", "mono-version3", pcx(
        64, 4, 1, 1, lambda n: [bytes([0xAA, 0x55] * (n // 2)) for _ in range(4)], version=3))
    write("pcx", "header-only", pcx(640, 480, 1, 1, lambda n: []))
    write("pcx", "short-run", pcx(640, 2, 1, 1, lambda n: [bytes([0xFF] * n) for _ in range(2)])[:140])
    write("pcx", "vga256-marker", pcx(
        16, 4, 8, 1, lambda n: [bytes(range(r * 16, r * 16 + n)) for r in range(4)],
        tail=b"\x0c" + bytes(range(256)) * 3))
    for mode, name in (("1", "pil-1bit-odd"), ("P", "pil-8bit-palette"), ("RGB", "pil-rgb"),
                       ("L", "pil-grey")):
        image = Image.new(mode, (37, 9))
        for i in range(37 * 9):
            image.putpixel((i % 37, i // 37), (i * 7) % 256 if mode != "RGB"
                           else ((i * 7) % 256, (i * 3) % 256, i % 256))
        if mode == "1":
            image = Image.new("L", (37, 9))
            image.putdata([255 if (i // 3 + i // 37) % 2 else 0 for i in range(37 * 9)])
            image = image.convert("1")
        buffer = io.BytesIO()
        image.save(buffer, "PCX")
        write("pcx", name, buffer.getvalue())


# --- Data files -------------------------------------------------------------

HEADER = [
    ("VANT", "Data FILE (no blank lines allowed)"), ("Growth", "Main Title"),
    ("  two leading blanks", "Subtitle"), ("Time (h)", "X axis Title"), ("Count", "Y axis Title"),
    ("", "X axis Scale Title"), ("Thousands", "Y axis Scale Title"),
    ("-1", "Plot Type (linear=1 exp=2 log=3 power=4 polynomial=5 best=-1 none=0)"),
    ("3", "Polynomial Degree"), ("200", "Steps"), ("1", "Grid (on=1 off=0)"),
    ("0", "Autoscale (on=1 off=0)"), ("0", "     Use log on X (on=1 off=0)"),
    ("1", "     Use log on Y (on=1 off=0)"), ("0", "     Minimum X "), ("10", "     Maximum X "),
    ("0.5", "     Minimum Y "), ("5000", "     Maximum Y "), ("1", "     X scale factor"),
    ("1", "     Y scale factor"), ("2", "     X tic interval"), ("1", "     Y tic interval"),
]


def data_file(values=None, points=(), count=None, end="\r\n", separator="\t"):
    values = dict(values or {})
    lines = [f"{values.get(i, v)}\t{note}" for i, (v, note) in enumerate(HEADER)]
    lines.append(f"{len(points) if count is None else count}\tNumber of X-Y data points")
    lines += [f"{x}{separator}{y}" for x, y in points]
    return end.join(lines) + end


def data_file_seeds():
    points = [(1, 2.5), (2, 7.1), (3, 19), (4, 55.2), (6, 410), (9, 4020)]
    write("data_file", "work.vnt", (HERE.parent / "data/files/work.vnt").read_bytes())
    write("data_file", "growth", data_file(points=points))
    write("data_file", "hand-edited", data_file(
        {0: "vantage", 8: "12", 14: "1e-010"}, points, end="\n", separator="  ")
        .replace("1\t2.5\n", "1 \t 2.5\n\n"))
    write("data_file", "odd-values", data_file(
        {7: "7", 9: "-32768", 10: "65537", 15: "nan", 16: "-inf", 17: "1e39", 20: "0"},
        [(0, 0), ("nan", 1), (-1, "inf"), (1e-45, 3.4e38)], count=6))
    write("data_file", "linear-log", data_file(
        {7: "1", 12: "1", 13: "1", 11: "1"}, [(10 ** (i / 4), 3 * i + 1) for i in range(1, 40)]))
    write("data_file", "ctrl-z", data_file(points=points).replace("4\t55.2", "4\t55\x1a.2"))
    write("data_file", "header-only", "".join(f"{v}\t{n}\n" for v, n in HEADER[:9]))
    write("data_file", "too-many", data_file(count=1501, points=points))


def batch_seeds():
    for seed in sorted((CORPUS / "data_file").iterdir()):
        data = seed.read_bytes()
        write("batch_data_file", seed.name, data[data.find(b"\n") + 1:])
    pairs = {
        "csv": (0, "x,y\r\n1,2.5\r\n2,7.1\r\n3,19\r\n"),
        "semicolons": (0, "\ufeffa;b\n1;2\n\"3\";\"4\"\n-1.5e3 ; +2.25E-2\n"),
        "blanks-comments": (0, "# t n\n1 2 # one\n\n  2\t4\n3   6#\nnote\n"),
        "decimal-commas": (0, "x;y\n1,5;2,25\n2,5\t3,5\n"),
        "columns-1-3": (1 | (0 << 1) | (2 << 3), "t,a,b\n1,9,2\n2,,4\n\"J, S\",9,6\n"),
        "columns-4-2": (1 | (3 << 1) | (1 << 3), "1 2 3 4\n5 6 7 8 9\n1 2\n"),
        "odd-numbers": (0, "nan,1\n1,inf\n1e999,2\n0x10 1\n1e-320 -0\n.5 -.25\n"),
    }
    for name, (choice, text) in pairs.items():
        write("batch_pairs", name, bytes([choice]) + text.encode("utf-8"))


# --- Terminal bytes (terminal_keys_fuzz.cpp, terminal_replies_fuzz.cpp) ------

def terminal_seeds():
    keys = {
        "typing": "4\r1.5\r2.5\t\x7f\x1b",
        "csi-keys": "\x1b[A\x1b[1;5H\x1b[5~\x1b[19;2~\x1b[Z\x1b[27;5;13~\x1b[112;5u\x1b[E",
        "ss3-rxvt-console": "\x1bOP\x1bO5D\x1bOd\x1b[a\x1b[7^\x1b[3$\x1b[2@\x1b[[A",
        "alt-and-utf8": "\x1bx\x1b1\xc3\xa9\xe2\x82\xac\x1b\x11\x1b\x1b[A",
        "mouse": "\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<2;300;100M\x1b[M#!!\x1b[<32;4;3M",
        "paste": "\x1b[200~1.5\r\n2.5\t\x01\x1b[A\xc3\xa9\x1b[201~q",
        "replies": "\x1b[?62;4c\x1b[?1000;2$y\x1bP1$r2 q\x1b\\\x1b_Gi=31;OK\x1b\\\x1b]11;?\x07",
        "hostile": "1.5\x1b[1 P2.5\x1b[12345678901234567890u\x1b[27;5;12345678901234567890~"
                   "\x1b[<1P\x1b[?5A\x1b[;u",
    }
    for i, (name, data) in enumerate(keys.items()):
        write("terminal_keys", name, bytes([i, i * 37 % 256]) + data.encode("latin-1"))
    replies = {
        "xterm-vt340": "\x1b[?1000;2$y\x1b[?1006;2$y\x1b[?1036;1$y\x1bP1$r2 q\x1b\\"
                       "\x1b[6;20;10t\x1b[?63;1;2;4;6;9;15;22c",
        "tmux": "\x1b[?1000;2$y\x1b[>84;0;0c\x1b[?1;2c",
        "screen": "\x1b[>83;40900;0c\x1b[?1;2c",
        "kitty": "\x1b_Gi=31;OK\x1b\\\x1bP1$r2 q\x1b\\\x1b[>1;4000;29c\x1b[?62;c",
        "typed-meanwhile": "a\x1b[A\x1b[?62;\x1bP1$r",
        "sixel-geometry": "\x1b[?2;0;2000;2000S\x1b[?2;3;0S\x1b[?63;4c",
    }
    for name, data in replies.items():
        write("terminal_replies", name, data)


def model_seeds():
    formulas = {
        "decay": "y = a*exp(-b*x) + c",
        "gaussian": "y = h*exp(-(x - m)^2/(2*s^2)) + d",
        "two-predictors": "y = a*x1^b*x2^c",
        "nelson": "log[y] = b1 - b2*x1 * exp[-b3*x2]",
        "hahn1": "y = (b1+b2*x+b3*x**2+b4*x**3) / (1+b5*x+b6*x**2+b7*x**3)",
        "rat43": "y = b1 / ((1+exp[b2-b3*x])**(1/b4))",
        "roszman": "y = b1 - b2*x - arctan[b3/(x-b4)]/pi",
        "enso": "y = b1 + b2*cos( 2*pi*x/12 ) + b3*sin( 2*pi*x/12 ) + b4*cos(2*pi*x/b5)",
        "functions": "a*sqrt(abs(x)) + log10(b) + erf(c*x) - erfc(x) + tanh(d) + pow(x, e)",
        "powers": "-x^2^-a**b + asin(a/9) + acos(b/9) + sinh(x) + cosh(x) + tan(x)",
        "error-term": "y = b1*(1-exp[-b2*x])  +  e",
        "unclosed": "a*(x+1",
        "numbers": "1e-3*a + .5*b + 2.*c + 1E+2",
    }
    for name, formula in formulas.items():
        write("model_formula", name, formula)


if __name__ == "__main__":
    program_seeds()
    editor_seeds()
    pcx_seeds()
    data_file_seeds()
    batch_seeds()
    terminal_seeds()
    model_seeds()
