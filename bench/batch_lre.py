#!/usr/bin/python3
"""Prints the accuracy of quorvex-batch on the NIST StRD linear regression
sets (tests/data/strd): for every certified coefficient the log relative
error, LRE = -log10(|estimate - certified| / |certified|), of the menu's
solver (quorvex-batch fit) and of the precise solver (fit --precise), side by
side, with numpy's lstsq on the same design matrix for reference.

Usage: bench/batch_lre.py [--build build/batch]
Needs Debian's python3-numpy (/usr/bin/python3).
"""

import argparse
import json
import math
import pathlib
import re
import subprocess
import tempfile

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parent.parent
SETS = ("Norris", "Pontius", "Wampler1", "Wampler3")
MAX_LRE = 15.0


def read_strd(path):
    """The certified coefficients and the (x, y) data of one StRD file."""
    lines = path.read_text(encoding="ascii").splitlines()
    preamble = "\n".join(lines[:10])
    first, last = map(int, re.search(r"Certified Values\s*\(lines (\d+) to (\d+)\)",
                                     preamble).groups())
    data_first, data_last = map(int, re.search(r"Data\s*\(lines (\d+) to (\d+)\)",
                                               preamble).groups())
    certified = []
    for line in lines[first - 1:last]:
        match = re.match(r"\s*B(\d+)\s+(\S+)", line)
        if match:
            certified.append(float(match.group(2)))
    y_first = lines[data_first - 2].find("y") < lines[data_first - 2].find("x")
    pairs = [tuple(map(float, line.split()[:2])) for line in lines[data_first - 1:data_last]]
    x = [b if y_first else a for a, b in pairs]
    y = [a if y_first else b for a, b in pairs]
    return certified, x, y


def lre(estimate, certified):
    error = abs(estimate - certified)
    if error == 0:
        return MAX_LRE
    relative = error / abs(certified) if certified != 0 else error
    return max(0.0, min(MAX_LRE, -math.log10(relative)))


def batch_coefficients(tool, csv, degree, precise):
    command = [str(tool), "fit", "--json", "--type", "polynomial", "--degree", str(degree),
               str(csv)]
    if precise:
        command.append("--precise")
    result = json.loads(subprocess.run(command, check=True, capture_output=True,
                                       text=True).stdout)
    return result["coefficients"]


def numpy_lstsq(x, y, degree):
    design = np.vander(np.array(x), degree + 1, increasing=True)
    return np.linalg.lstsq(design, np.array(y), rcond=None)[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build" / "batch")
    args = parser.parse_args()
    tool = args.build / "bin" / "quorvex-batch"

    print(f"{'set':<9} {'':>3} {'certified':>22}  {'menu':>5}  {'precise':>7}  {'numpy':>5}")
    lowest = {"menu": MAX_LRE, "precise": MAX_LRE, "numpy": MAX_LRE}
    with tempfile.TemporaryDirectory() as directory:
        for name in SETS:
            certified, x, y = read_strd(ROOT / "tests" / "data" / "strd" / f"{name}.dat")
            degree = len(certified) - 1
            csv = pathlib.Path(directory) / f"{name}.csv"
            csv.write_text("".join(f"{a!r},{b!r}\n" for a, b in zip(x, y)), encoding="ascii")
            menu = batch_coefficients(tool, csv, degree, False)
            precise = batch_coefficients(tool, csv, degree, True)
            reference = numpy_lstsq(x, y, degree)
            for k, value in enumerate(certified):
                row = {"menu": lre(menu[k], value), "precise": lre(precise[k], value),
                       "numpy": lre(reference[k], value)}
                for solver, digits in row.items():
                    lowest[solver] = min(lowest[solver], digits)
                print(f"{name:<9} B{k:<2} {value:>22.15g}  {row['menu']:5.1f}  "
                      f"{row['precise']:7.1f}  {row['numpy']:5.1f}")
    print(f"{'lowest':<9} {'':>3} {'':>22}  {lowest['menu']:5.1f}  {lowest['precise']:7.1f}  "
          f"{lowest['numpy']:5.1f}")


if __name__ == "__main__":
    main()
