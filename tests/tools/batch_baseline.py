#!/usr/bin/python3
"""Holds quorvex-batch to the outputs recorded in tests/data/batch_baseline.json,
byte for byte: fit (text and JSON, every kind), plot to PNG and PCX, convert.

The inputs are written afresh into a temporary directory by the generator
below: integer arithmetic from a counter-based generator with a fixed seed,
printed as fixed-point text, so the same bytes come out on any machine (the
fixture holds their checksums too). Small files (3, 10, 1500 points, signs,
zeros, duplicated x, every separator) and large ones: 10^6 points, and
3,355,443 and 3,355,444 points, on both sides of the size where the degree-9
basis table (ten doubles a point) no longer fits in one 256 MiB block.

  batch_baseline.py [--bin DIR]                   check (DIR holds quorvex-batch;
                                                  default $QUORVEX_TEST_BIN)
  batch_baseline.py --bin DIR --record [FIXTURE]  write the fixture from DIR's tool
  batch_baseline.py --inputs DIR                  only write the inputs into DIR
"""

import argparse
import concurrent.futures
import hashlib
import json
import multiprocessing
import os
import pathlib
import subprocess
import sys
import tempfile

FIXTURE = pathlib.Path(__file__).resolve().parent.parent / "data" / "batch_baseline.json"
MASK = (1 << 64) - 1
CHUNK = 250_000


def mix(z):
    """splitmix64 of a counter: the same 64 bits for the same counter, in any order."""
    z = (z + 0x9E3779B97F4A7C15) & MASK
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return z ^ (z >> 31)


def fixed(value, decimals):
    """An integer count of 10^-decimals units as text with exactly that many decimals."""
    sign = "-" if value < 0 else ""
    whole, part = divmod(abs(value), 10**decimals)
    return f"{sign}{whole}.{part:0{decimals}d}" if decimals else f"{sign}{whole}"


# Each shape gives the text of lines [begin, end) of a file of n points.

def smooth_lines(n, begin, end, seed):
    """x from 0.5 to 2.5 in steps of 10^-6 (duplicated once n > 2*10^6), a cubic
    in x with noise of +-0.05; every value positive."""
    out = []
    for i in range(begin, end):
        big_x = 500_000 + (2_000_000 * i) // n
        noise = mix(seed * 0x1_0000_0000 + i) % 100_001 - 50_000
        big_y = (1_000_000 + (8 * big_x) // 10 + (3 * big_x * big_x) // 10_000_000
                 - (5 * big_x**3) // 100_000_000_000_000 + noise)
        out.append(f"{fixed(big_x, 6)},{fixed(big_y, 6)}\n")
    return "".join(out)


def decades_lines(n, begin, end, seed):
    """x rising from 1e-3 to 1e3 in exponent notation, y about 3x with 1% noise;
    every 997th y negative, every 4099th x zero; CR LF line ends; a note line
    (not a pair) every 150,001 lines and one blank line, deep in the file."""
    out = []
    for i in range(begin, end):
        if i % 150_001 == 150_000:
            out.append(f"# note {i}\r\n")
        if i == 654_321:
            out.append("\r\n")
        step = (6 * i) % n
        exponent = (6 * i) // n - 3
        mantissa = 1000 + (9000 * step) // n
        noise = mix(seed * 0x1_0000_0000 + i) % 601 - 300
        y_mantissa = 3 * mantissa * (10_000 + noise) // 10_000
        if i % 997 == 996:
            y_mantissa = -y_mantissa
        x_text = "0" if i % 4099 == 4098 else f"{fixed(mantissa, 3)}e{exponent}"
        out.append(f"{x_text},{fixed(y_mantissa, 3)}e{exponent}\r\n")
    return "".join(out)


def mixed_lines(n, begin, end, seed):
    """x from -1 to 2 on a grid of 0.01 (so about five points share each x), y a
    parabola through zero with noise: negative, zero and positive values of both."""
    out = []
    for i in range(begin, end):
        big_x = -100 + (300 * i) // n
        noise = mix(seed * 0x1_0000_0000 + i) % 2001 - 1000
        big_y = 20 * big_x * big_x - 1_000 * big_x - 50_000 + 37 * noise
        out.append(f"{fixed(big_x, 2)};{fixed(big_y, 4)}\n")
    return "".join(out)


SHAPES = {"smooth": smooth_lines, "decades": decades_lines, "mixed": mixed_lines}

# name: (shape, points, seed); a file written out of chunks on every core.
GENERATED = {
    "smooth1500.csv": ("smooth", 1500, 1),
    "mixed1500.csv": ("mixed", 1500, 2),
    "decades1e6.csv": ("decades", 1_000_000, 3),
    "smooth3355443.csv": ("smooth", 3_355_443, 4),
    "smooth3355444.csv": ("smooth", 3_355_444, 4),
}
LARGE = ("decades1e6.csv", "smooth3355443.csv", "smooth3355444.csv")

# Files written as they stand: the fewest points, signs and zeros, duplicated
# x, and the reader's accepted forms (every separator, quotes, exponents,
# CR LF, a byte order mark, lines that are not pairs).
LITERAL = {
    "three.csv": "1,2.5\n2,3.75\n4,9.125\n",
    "ten.csv": ("-2,3\n-1,0\n0,-1.5\n0,2\n0.5,0.25\n1,1\n1,-0.75\n2,4\n3,9.5\n"
                "5,26\n"),
    "forms.txt": ("\ufeffx,y\r\n"
                  "1,2\n"
                  "2;4.5\n"
                  "3\t6.25\n"
                  "4   7.5\n"
                  "\"5\",\"10.5\"\n"
                  "6 , 1.3e1\n"
                  "+7,1.4E+01\n"
                  "\n"
                  "8,\n"
                  "# a comment\n"
                  "9,17.9,extra\n"
                  "1e1,2.1e1\r\n"
                  "11,nan\n"
                  "12,inf\n"
                  "0x1A,3\n"
                  "13,26.5\n"
                  "  14,27\t\n"),
    "header_only.csv": "x,y\n",
}


def chunk_bytes(job):
    shape, n, seed, begin, end = job
    return SHAPES[shape](n, begin, end, seed).encode("ascii")


def write_inputs(directory, pool):
    """Every input; the chunks of all generated files are made on every core
    and written in order."""
    directory = pathlib.Path(directory)
    for name, text in LITERAL.items():
        (directory / name).write_bytes(text.encode("utf-8"))
    jobs = [(name, (shape, n, seed, begin, min(begin + CHUNK, n)))
            for name, (shape, n, seed) in GENERATED.items() for begin in range(0, n, CHUNK)]
    outputs = {name: open(directory / name, "wb") for name in GENERATED}
    try:
        for (name, _), data in zip(jobs, pool.imap(chunk_bytes, [job for _, job in jobs])):
            outputs[name].write(data)
    finally:
        for out in outputs.values():
            out.close()


# The cases: (arguments, files the case writes[, file on standard input]).
# All paths are relative to the directory of inputs.

FIT_KINDS = ([["--type", "best", "--degree", "9"]]
             + [["--type", kind] for kind in ("linear", "exponential", "logarithmic", "power")]
             + [["--type", "polynomial", "--degree", str(d)] for d in (0, 2, 5, 9)])
SMALL = ("three.csv", "ten.csv", "forms.txt", "header_only.csv", "smooth1500.csv",
         "mixed1500.csv")


def fit_cases():
    cases = []
    for name in LARGE + SMALL:  # the long ones first
        for kind in FIT_KINDS:
            for form in ([], ["--json"]):
                cases.append((["fit", *kind, *form, name], ()))
    many = ["three.csv", "ten.csv", "smooth1500.csv", "missing.csv", "mixed1500.csv"]
    for form in ([], ["--json"]):
        cases.append((["fit", "--type", "best", "--degree", "9", *form, *many], ()))
    cases.append((["fit", "--type", "best", "--degree", "9", "--json", "-"], (), "decades1e6.csv"))
    cases.append((["fit", "-"], (), "forms.txt"))
    return cases


# Plots and conversions of the small inputs; the second group reads the files
# that the first one writes.
FIRST = [
    (["plot", "-o", "ten.png", "--type", "best", "--degree", "9", "ten.csv"], ("ten.png",)),
    (["plot", "-o", "ten.pcx", "--type", "best", "--degree", "9", "ten.csv"], ("ten.pcx",)),
    (["plot", "-o", "smooth15.png", "--mode", "15", "--type", "polynomial", "--degree", "5",
      "--grid", "--log-x", "--title", "Smooth", "--x-title", "x", "--y-title", "y",
      "smooth1500.csv"], ("smooth15.png",)),
    (["plot", "-o", "mixed8.pcx", "--mode", "8", "--type", "power", "--log-y",
      "--subtitle", "Signs", "mixed1500.csv"], ("mixed8.pcx",)),
    (["plot", "-o", "three6.png", "--mode", "6", "--type", "linear", "three.csv"],
     ("three6.png",)),
    (["convert", "ten.csv", "ten.vnt"], ("ten.vnt",)),
    (["convert", "mixed1500.csv", "mixed.vnt"], ("mixed.vnt",)),
]
SECOND = [
    (["convert", "ten.pcx", "ten-pcx.png"], ("ten-pcx.png",)),
    (["convert", "mixed8.pcx", "mixed8-pcx.png"], ("mixed8-pcx.png",)),
    (["convert", "ten.vnt", "ten-vnt.csv"], ("ten-vnt.csv",)),
    (["fit", "ten.vnt"], ()),
    (["fit", "--json", "mixed.vnt"], ()),
    (["plot", "-o", "ten-vnt.png", "ten.vnt"], ("ten-vnt.png",)),
]


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def run_case(tool, directory, arguments, written, stdin=None):
    with open(pathlib.Path(directory) / stdin if stdin else os.devnull, "rb") as source:
        # The recorded texts are UTF-8 (R², ∙): the tool writes them so under a
        # UTF-8 locale only.
        result = subprocess.run([str(tool), *arguments], cwd=directory, capture_output=True,
                                stdin=source, check=False,
                                env=dict(os.environ, LC_ALL="C.UTF-8"))
    files = {}
    for name in written:
        path = pathlib.Path(directory) / name
        files[name] = sha256_of(path) if path.exists() else None
    return {"args": " ".join(arguments) + (f" < {stdin}" if stdin else ""),
            "exit": result.returncode, "stdout": result.stdout, "stderr": result.stderr,
            "files": files}


def run_all(tool, directory, workers):
    with concurrent.futures.ThreadPoolExecutor(workers) as threads:
        results = list(threads.map(lambda c: run_case(tool, directory, *c), fit_cases() + FIRST))
        results += list(threads.map(lambda c: run_case(tool, directory, *c), SECOND))
    return results


def as_text(data):
    return data.decode("utf-8")


def record(results, inputs, path):
    """The streams as text (they are UTF-8); the arguments as one line."""
    fixture = {
        "inputs": inputs,
        "cases": [{**r, "stdout": as_text(r["stdout"]), "stderr": as_text(r["stderr"])}
                  for r in results],
    }
    with open(path, "w", encoding="utf-8") as out:
        json.dump(fixture, out, ensure_ascii=False, indent=1)
        out.write("\n")


def first_difference(expected, actual):
    """Where two byte strings first part: line, column and the text around it."""
    at = next((k for k, (a, b) in enumerate(zip(expected, actual)) if a != b),
              min(len(expected), len(actual)))
    line = expected.count(b"\n", 0, at) + 1
    column = at - (expected.rfind(b"\n", 0, at) + 1) + 1
    start = max(at - 30, expected.rfind(b"\n", 0, at) + 1)

    def around(data):
        return repr(data[start:at + 30].decode("utf-8", "replace"))

    return (f"line {line} column {column} (byte {at}): expected {around(expected)}, "
            f"got {around(actual)}")


def case_differences(want, got):
    """Every way a run differs from its recording, the first difference of each stream."""
    differences = []
    if want["exit"] != got["exit"]:
        differences.append(f"exit code: expected {want['exit']}, got {got['exit']}")
    for stream in ("stdout", "stderr"):
        expected = want[stream].encode("utf-8")
        if expected != got[stream]:
            differences.append(f"{stream} {first_difference(expected, got[stream])}")
    for name, digest in want["files"].items():
        if got["files"].get(name) != digest:
            differences.append(f"{name}: sha256 expected {digest}, got {got['files'].get(name)}")
    return differences


def check(results, inputs, fixture):
    failures = []
    for name, digest in fixture["inputs"].items():
        if inputs.get(name) != digest:
            failures.append(f"input {name}: the generator wrote other bytes (sha256 {inputs.get(name)}"
                            f", recorded {digest}); the comparisons below mean nothing")
    recorded = {case["args"]: case for case in fixture["cases"]}
    ran = {r["args"] for r in results}
    for arguments in recorded.keys() - ran:
        failures.append(f"quorvex-batch {arguments}: recorded but not run")
    for result in results:
        arguments = result["args"]
        want = recorded.get(arguments)
        if want is None:
            failures.append(f"quorvex-batch {arguments}: run but not recorded")
            continue
        failures += [f"quorvex-batch {arguments}: {d}" for d in case_differences(want, result)]
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", type=pathlib.Path, default=os.environ.get("QUORVEX_TEST_BIN"))
    parser.add_argument("--record", type=pathlib.Path, nargs="?", const=FIXTURE)
    parser.add_argument("--inputs", type=pathlib.Path)
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    args = parser.parse_args()

    with multiprocessing.Pool(args.jobs) as pool:
        if args.inputs is not None:
            args.inputs.mkdir(parents=True, exist_ok=True)
            write_inputs(args.inputs, pool)
            return 0
        if args.bin is None:
            parser.error("--bin or QUORVEX_TEST_BIN names the directory of quorvex-batch")
        tool = (args.bin / "quorvex-batch").resolve()
        if not os.access(tool, os.X_OK):
            parser.error(f"no executable {tool}")
        with tempfile.TemporaryDirectory(prefix="quorvex-baseline-") as directory:
            write_inputs(directory, pool)
            pool.close()
            inputs = {name: sha256_of(pathlib.Path(directory) / name)
                      for name in [*LITERAL, *GENERATED]}
            results = run_all(tool, directory, args.jobs)
    if args.record is not None:
        record(results, inputs, args.record)
        print(f"recorded {len(results)} runs of {tool} in {args.record}")
        return 0
    with open(FIXTURE, encoding="utf-8") as data:
        failures = check(results, inputs, json.load(data))
    if failures:
        print(f"{len(failures)} differences from {FIXTURE.name}; the first:", file=sys.stderr)
        for line in failures[:20]:
            print("  " + line, file=sys.stderr)
        return 1
    print(f"{len(results)} runs of {tool} match {FIXTURE.name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
