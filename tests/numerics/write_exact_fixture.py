#!/usr/bin/python3
"""Writes tests/data/stats/exact_fits.txt: polynomial problems with their
exact least-squares answers on the points as doubles (exact_least_squares.py),
for the tests of the precise solver and bench/batch_lre.py.

- The NIST StRD polynomial sets in tests/data/strd (Norris, Pontius,
  Wampler1, Wampler3) and three harder ones derived from them: Wampler2
  (y = 1 + 0.1 x + ... + 0.00001 x^5, x = 0 to 20), Wampler4 and Wampler5
  (Wampler1 plus 100 and 10,000 times the residuals of Wampler3, whose
  certified coefficients are all 1 like Wampler3's). Filip, the hardest set
  of the kind, is not available here; the generated family stands in for it.
- NIST's NoInt1 and NoInt2 (no constant term), written out from their
  definition (x = 60 to 70, y = x + 70; x = 4, 5, 6, y = 3, 4, 4).
- A family of generated problems on [c, c + 1] whose scaled condition runs
  from about 1e2 to beyond 1e16, and two weighted ones.

Usage: tests/numerics/write_exact_fixture.py   (a minute or so)
"""

import math
import pathlib
import re
from fractions import Fraction

import exact_least_squares

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "tests" / "data" / "stats" / "exact_fits.txt"


def read_strd(name):
    lines = (ROOT / "tests" / "data" / "strd" / f"{name}.dat").read_text().splitlines()
    first, last = map(int, re.search(r"Data\s*\(lines (\d+) to (\d+)\)",
                                     "\n".join(lines[:10])).groups())
    header = lines[first - 2]
    y_first = header.find("y") < header.find("x")
    pairs = [tuple(map(float, line.split()[:2])) for line in lines[first - 1:last]]
    x = [b if y_first else a for a, b in pairs]
    y = [a if y_first else b for a, b in pairs]
    degree = int(re.search(r"(\d+) Parameters", "\n".join(lines)).group(1)) - 1
    return x, y, degree


def noise(count, seed):
    """Deterministic values in [-1, 1): a 64-bit linear congruential sequence."""
    state = seed
    values = []
    for _ in range(count):
        state = (6364136223846793005 * state + 1442695040888963407) % 2**64
        values.append((state >> 11) / 2**52 - 1.0)
    return values


def case(name, x, y, degree, intercept=True, sigma=None):
    weights = None
    if sigma is not None:
        weights = [(1.0 / s) * (1.0 / s) for s in sigma]
    exact = exact_least_squares.fit(x, y, degree, intercept, weights)
    entry = {"name": name, "degree": degree, "intercept": intercept, "x": x, "y": y}
    if sigma is not None:
        entry["sigma"] = sigma
    entry.update(exact)
    print(f"{name:<24} condition {exact['condition']:.3g}")
    return entry


def fixture_text(entry):
    """One case as lines of "key value ..." (repr of each double, "none" for an
    undefined figure), ended by "end"."""
    def values(value):
        if value is None:
            return "none"
        if isinstance(value, list):
            return " ".join(repr(float(v)) for v in value)
        if isinstance(value, bool):
            return str(int(value))
        return repr(value) if isinstance(value, float) else str(value)
    lines = [f"case {entry['name']}"]
    for key, value in entry.items():
        if key != "name":
            lines.append(f"{key} {values(value)}")
    return "\n".join(lines) + "\nend\n"


def main():
    cases = []
    for name in ("Norris", "Pontius", "Wampler1", "Wampler3"):
        x, y, degree = read_strd(name)
        cases.append(case(name, x, y, degree))
    x, w1, _ = read_strd("Wampler1")
    _, w3, _ = read_strd("Wampler3")
    w2 = [float(sum(Fraction(1, 10**k) * int(v) ** k for k in range(6))) for v in x]
    cases.append(case("Wampler2", x, w2, 5))
    cases.append(case("Wampler4", x, [a + 100 * (b - a) for a, b in zip(w1, w3)], 5))
    cases.append(case("Wampler5", x, [a + 10000 * (b - a) for a, b in zip(w1, w3)], 5))
    cases.append(case("NoInt1", [60.0 + i for i in range(11)], [130.0 + i for i in range(11)], 1,
                      intercept=False))
    cases.append(case("NoInt2", [4.0, 5.0, 6.0], [3.0, 4.0, 4.0], 1, intercept=False))

    family = [(0, 3), (0, 5), (0, 7), (0, 9), (0, 11), (0, 13), (0, 15), (0, 17), (0, 19),
              (10, 5), (10, 6), (10, 7), (10, 8), (100, 4), (1000, 4), (1000, 5)]
    for index, (start, degree) in enumerate(family):
        n = 50
        x = [start + i / (n - 1) for i in range(n)]
        e = noise(n, 1000 + index)
        y = [math.exp(v - start) * (1 + 0.01 * d) for v, d in zip(x, e)]
        cases.append(case(f"generated c={start} d={degree}", x, y, degree))
    # A cubic through noisy points, weighted; and a line without a constant.
    n = 40
    x = [0.25 * i for i in range(n)]
    e = noise(n, 77)
    sigma = [0.05 + 0.02 * i for i in range(n)]
    y = [1 + 0.5 * v - 0.2 * v * v + 0.01 * v ** 3 + s * d for v, s, d in zip(x, sigma, e)]
    cases.append(case("weighted cubic", x, y, 3, sigma=sigma))
    cases.append(case("weighted, no constant", x, [2 * v + s * d for v, s, d in
                                                   zip(x, sigma, e)], 2, intercept=False,
                      sigma=sigma))
    OUT.parent.mkdir(parents=True, exist_ok=True)
    OUT.write_text("".join(fixture_text(entry) for entry in cases))


if __name__ == "__main__":
    main()
