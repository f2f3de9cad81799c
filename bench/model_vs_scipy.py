#!/usr/bin/python3
"""The user's-model fit against scipy's curve_fit on the same points: a decay
with offset, y = a*exp(-b*x) + c, from the same start (1, 1, 1).

Two comparisons, each on every core and on one (taskset -c CPU):
- the whole run: `quorvex-batch fit --model ... FILE.csv` against a scipy
  script that reads the same CSV file with np.loadtxt and calls curve_fit
  (each a process of its own, its wall time from start to exit);
- the fit alone: bench_model_fit (the engine on points already in memory)
  against curve_fit on numpy arrays in this process.

For each size the points are written once (x evenly over [0, 10], y =
5 e^(-0.4 x) + 1 plus normal noise of 0.05, a fixed seed; the CSV with 17
significant digits); then in each round, in an order that turns from round
to round, every measurement once. Prints the median seconds of each, the
ratios scipy / quorvex, and both sums of squares.

Usage: bench/model_vs_scipy.py [--build build/normal] [--sizes 6,7] [--rounds 5] [--cpu 2]
       [--only whole|fit]
Needs Debian's python3-numpy and python3-scipy (/usr/bin/python3) and taskset.
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import scipy.optimize

ROOT = pathlib.Path(__file__).resolve().parents[1]
MODEL = "y = a*exp(-b*x) + c"

# The whole run on scipy's side: read the CSV, fit, print the fit's seconds
# and the sum of squares.
SCIPY_SCRIPT = """
import sys, time
import numpy as np
import scipy.optimize
data = np.loadtxt(sys.argv[1], delimiter=",")
x, y = data[:, 0], data[:, 1]
def decay(x, a, b, c):
    return a * np.exp(-b * x) + c
begin = time.perf_counter()
popt, pcov = scipy.optimize.curve_fit(decay, x, y, p0=[1.0, 1.0, 1.0])
seconds = time.perf_counter() - begin
print(seconds, float(np.sum((y - decay(x, *popt)) ** 2)))
"""


def decay(x, a, b, c):
    return a * np.exp(-b * x) + c


def points(n):
    rng = np.random.default_rng(1)
    x = np.linspace(0.0, 10.0, n)
    return x, 5.0 * np.exp(-0.4 * x) + 1.0 + 0.05 * rng.standard_normal(n)


def pinned(command, cpu):
    return command if cpu is None else ["taskset", "-c", str(cpu)] + command


def timed(command):
    begin = time.perf_counter()
    done = subprocess.run(command, check=True, capture_output=True, text=True)
    return time.perf_counter() - begin, done.stdout


def batch_run(binary, csv, cpu=None):
    seconds, out = timed(pinned([str(binary), "fit", "--quiet", "--json", "--model", MODEL,
                                 "--start", "a=1,b=1,c=1", csv], cpu))
    report = json.loads(out)
    if not report["converged"]:
        sys.exit(f"quorvex-batch did not converge: {report['termination']}")
    return seconds, report["sse"]


def scipy_run(csv, cpu=None):
    seconds, out = timed(pinned(["/usr/bin/python3", "-c", SCIPY_SCRIPT, csv], cpu))
    fit_seconds, sse = out.split()
    return seconds, float(sse), float(fit_seconds)


def engine(binary, data, cpu=None):
    line = subprocess.run(pinned([str(binary), "--data", data, "--rounds", "1"], cpu),
                          check=True, capture_output=True, text=True).stdout.split()
    fields = dict(zip(line[0::2], line[1::2]))
    return float(fields["seconds"]), float(fields["sse"])


def scipy_fit(x, y):
    begin = time.perf_counter()
    popt, _ = scipy.optimize.curve_fit(decay, x, y, p0=[1.0, 1.0, 1.0])
    seconds = time.perf_counter() - begin
    return seconds, float(np.sum((y - decay(x, *popt)) ** 2))


def interleaved(runs, rounds):
    """Each run once a round, the order turning from round to round and every
    other round backwards; the results by name."""
    results = {name: [] for name, _ in runs}
    for r in range(rounds):
        order = runs[r % len(runs):] + runs[:r % len(runs)]
        for name, run in order if r % 2 == 0 else list(reversed(order)):
            results[name].append(run())
    return results


def median(results, name, field=0):
    return statistics.median(result[field] for result in results[name])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build" / "normal"))
    parser.add_argument("--sizes", default="6,7", help="powers of ten")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cpu", type=int, default=2, help="the core of the one-core runs")
    parser.add_argument("--only", choices=("whole", "fit"), help="one comparison alone")
    args = parser.parse_args()
    batch = pathlib.Path(args.build) / "bin" / "quorvex-batch"
    engine_binary = pathlib.Path(args.build) / "bin" / "bench_model_fit"
    print(f"cores {len(os.sched_getaffinity(0))}, one-core runs on CPU {args.cpu}, "
          f"{args.rounds} rounds, medians in seconds")
    print(f"{'points':>9} {'what':>6} {'quorvex all':>12} {'quorvex one':>12} "
          f"{'scipy all':>10} {'scipy one':>10} {'ratio all':>10} {'ratio one':>10}  "
          "sse quorvex / scipy")
    with tempfile.TemporaryDirectory() as folder:
        for power in (int(p) for p in args.sizes.split(",")):
            n = 10 ** power
            x, y = points(n)
            csv = os.path.join(folder, f"decay{n}.csv")
            np.savetxt(csv, np.column_stack([x, y]), delimiter=",", fmt="%.17g")
            data = os.path.join(folder, f"decay{n}.f64")
            with open(data, "wb") as out:
                out.write(np.concatenate([x, y]).tobytes())
            if args.only != "fit":
                whole = interleaved([
                    ("all", lambda: batch_run(batch, csv)),
                    ("one", lambda: batch_run(batch, csv, args.cpu)),
                    ("scipy", lambda: scipy_run(csv)),
                    ("scipy_one", lambda: scipy_run(csv, args.cpu)),
                ], args.rounds)
                row(n, "whole", whole)
                print(f"{'':>9} {'':>6} scipy's fit inside its whole run: "
                      f"{median(whole, 'scipy', 2):.4f} all, {median(whole, 'scipy_one', 2):.4f} one")
            if args.only != "whole":
                fit = interleaved([
                    ("all", lambda: engine(engine_binary, data)),
                    ("one", lambda: engine(engine_binary, data, args.cpu)),
                    ("scipy", lambda: scipy_fit(x, y)),
                ], args.rounds)
                fit["scipy_one"] = None
                row(n, "fit", fit)


def row(n, what, results):
    quorvex_all = median(results, "all")
    quorvex_one = median(results, "one")
    scipy_all = median(results, "scipy")
    one = results.get("scipy_one")
    scipy_one = median(results, "scipy_one") if one else float("nan")
    ratio_one = (scipy_one if one else scipy_all) / quorvex_one
    print(f"{n:>9} {what:>6} {quorvex_all:>12.4f} {quorvex_one:>12.4f} {scipy_all:>10.4f} "
          f"{scipy_one:>10.4f} {scipy_all / quorvex_all:>10.1f} {ratio_one:>10.2f}  "
          f"{results['all'][-1][1]:.12g} / {results['scipy'][-1][1]:.12g}")


if __name__ == "__main__":
    main()
