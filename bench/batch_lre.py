#!/usr/bin/python3
"""Prints the accuracy of quorvex-batch's two solvers beside numpy's lstsq and
polyfit, against exact least squares on the same doubles: for each problem of
tests/data/stats/exact_fits.txt (the NIST StRD polynomial sets Norris,
Pontius, Wampler1 and Wampler3, the harder Wampler2, 4 and 5 derived from
them, NIST's NoInt1 and NoInt2 without a constant term, and generated
problems whose scaled condition number runs from about 1e2 to 3e19) the
lowest log relative error, LRE = -log10(|estimate - exact| / |exact|), over
the coefficients, over the standard errors, and of R². 15 is the most that a
double shows.

  menu     quorvex-batch fit (32-bit float points, normal equations)
  precise  quorvex-batch fit --precise
  lstsq    numpy.linalg.lstsq on the Vandermonde matrix (SVD); standard
           errors from the same SVD
  polyfit  numpy.polyfit(..., cov=True)

Usage: bench/batch_lre.py [--build build/normal]
Needs Debian's python3-numpy (/usr/bin/python3).
"""

import argparse
import json
import math
import pathlib
import subprocess
import tempfile
import warnings

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parent.parent
FIXTURE = ROOT / "tests" / "data" / "stats" / "exact_fits.txt"
MAX_LRE = 15.0
MENU_DEGREES = 9


def read_cases():
    """The blocks of the fixture: "case NAME", "KEY values...", "end"."""
    cases = []
    for line in FIXTURE.read_text(encoding="ascii").splitlines():
        key, _, rest = line.partition(" ")
        if key == "case":
            cases.append({"name": rest})
        elif key != "end":
            values = [None if word == "none" else float(word) for word in rest.split()]
            cases[-1][key] = values
    for case in cases:
        case["degree"] = int(case["degree"][0])
        case["intercept"] = bool(case["intercept"][0])
    return cases


def lre(estimate, exact):
    if estimate is None or exact is None or not math.isfinite(estimate):
        return 0.0
    error = abs(estimate - exact)
    if error == 0:
        return MAX_LRE
    relative = error / abs(exact) if exact != 0 else error
    return max(0.0, min(MAX_LRE, -math.log10(relative)))


def lowest(estimates, exact):
    if estimates is None:
        return None
    return min(lre(e, x) for e, x in zip(estimates, exact))


def batch(tool, csv, case, precise):
    command = [str(tool), "fit", "--json", "--type", "polynomial", "--degree",
               str(case["degree"]), str(csv)]
    if precise:
        command.append("--precise")
    if not case["intercept"]:
        command.append("--no-intercept")
    if "sigma" in case:
        command += ["--columns", "1,2,3"]
    result = json.loads(subprocess.run(command, check=True, capture_output=True,
                                       text=True).stdout)
    first = 0 if case["intercept"] else 1
    coefficients = result["coefficients"][first:]
    errors = result.get("standard_errors")
    return {"c": coefficients, "se": errors[first:] if errors else None,
            "r2": result["r_squared"]}


def design(case):
    x = np.array(case["x"])
    first = 0 if case["intercept"] else 1
    return np.vander(x, case["degree"] + 1, increasing=True)[:, first:]


def r_squared(case, fitted):
    y = np.array(case["y"])
    w = 1.0 / np.array(case["sigma"]) ** 2 if "sigma" in case else np.ones_like(y)
    sse = float(np.sum(w * (y - fitted) ** 2))
    if case["intercept"]:
        mean = float(np.sum(w * y) / np.sum(w))
        sst = float(np.sum(w * (y - mean) ** 2))
    else:
        sst = float(np.sum(w * y * y))
    return 1.0 - sse / sst, sse


def numpy_lstsq(case):
    a = design(case)
    y = np.array(case["y"])
    root_w = 1.0 / np.array(case["sigma"]) if "sigma" in case else np.ones_like(y)
    aw = a * root_w[:, None]
    c = np.linalg.lstsq(aw, y * root_w, rcond=None)[0]
    r2, sse = r_squared(case, a @ c)
    _, s, vt = np.linalg.svd(aw, full_matrices=False)
    unscaled = (vt.T / s ** 2) @ vt
    freedom = len(y) - a.shape[1]
    errors = np.sqrt(np.diag(unscaled) * sse / freedom) if freedom > 0 else None
    return {"c": list(c), "se": None if errors is None else list(errors), "r2": r2}


def numpy_polyfit(case):
    if not case["intercept"]:
        return None
    x = np.array(case["x"])
    y = np.array(case["y"])
    w = 1.0 / np.array(case["sigma"]) if "sigma" in case else None
    errors = None
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            c, cov = np.polyfit(x, y, case["degree"], w=w, cov=True)
            errors = list(np.sqrt(np.abs(np.diag(cov)))[::-1])
        except ValueError:  # rank deficient to polyfit: no covariance
            c = np.polyfit(x, y, case["degree"], w=w)
    r2, _ = r_squared(case, np.polyval(c, x))
    return {"c": list(c[::-1]), "se": errors, "r2": r2}


def cells(result, case):
    if result is None:
        return [None, None, None]
    return [lowest(result["c"], case["coefficients"]),
            lowest(result["se"], case.get("standard_errors")),
            lre(result["r2"], case["r_squared"][0])]


def text(value):
    return "    -" if value is None else f"{value:5.1f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    default = ROOT / "build" / "normal"
    parser.add_argument("--build", type=pathlib.Path, default=default)
    args = parser.parse_args()
    tool = args.build / "bin" / "quorvex-batch"
    solvers = ("precise", "lstsq", "polyfit", "menu")
    print(f"{'':<22} {'':>8}  " + "  ".join(f"{s:^17}" for s in solvers))
    print(f"{'problem':<22} {'cond':>8}  " + "  ".join(["coef    se    R²"] * 4))
    worst = {s: [None] * 3 for s in solvers}
    worst_hard = {s: [None] * 3 for s in solvers}
    with tempfile.TemporaryDirectory() as directory:
        for case in read_cases():
            csv = pathlib.Path(directory) / "points.csv"
            columns = [case["x"], case["y"]] + ([case["sigma"]] if "sigma" in case else [])
            csv.write_text("".join(",".join(repr(v) for v in row) + "\n"
                                   for row in zip(*columns)), encoding="ascii")
            menu = None
            if case["degree"] <= MENU_DEGREES and case["intercept"] and "sigma" not in case:
                menu = batch(tool, csv, case, False)
                menu["se"] = None
            row = {"precise": cells(batch(tool, csv, case, True), case),
                   "lstsq": cells(numpy_lstsq(case), case),
                   "polyfit": cells(numpy_polyfit(case), case),
                   "menu": cells(menu, case)}
            condition = case["condition"][0]
            for solver, values in row.items():
                target = worst[solver] if condition < 1e12 else worst_hard[solver]
                for i, value in enumerate(values):
                    if value is not None:
                        target[i] = value if target[i] is None else min(target[i], value)
            print(f"{case['name']:<22} {condition:8.1e}  " +
                  "  ".join(" ".join(text(v) for v in row[s]) for s in solvers))
    for label, table in (("lowest, cond < 1e12", worst), ("lowest, cond >= 1e12", worst_hard)):
        print(f"{label:<31}  " + "  ".join(" ".join(text(v) for v in table[s])
                                           for s in solvers))


if __name__ == "__main__":
    main()
