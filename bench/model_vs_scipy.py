#!/usr/bin/python3
"""The user's-model engine (bench_model_fit) against scipy's curve_fit on the
same points: a decay with offset, y = a*exp(-b*x) + c, from the same start
(1, 1, 1), fit alone (the points already in memory on both sides).

For each size the points are written once (x evenly over [0, 10], y =
5 e^(-0.4 x) + 1 plus normal noise of 0.05, a fixed seed); then in each round,
in an order that turns from round to round, the engine on every core, the
engine on one core (taskset -c CPU) and curve_fit in this process. Prints the
median seconds of each, the ratios, and both sums of squares.

Usage: bench/model_vs_scipy.py [--build build/normal] [--sizes 6,7] [--rounds 5] [--cpu 2]
Needs Debian's python3-numpy and python3-scipy (/usr/bin/python3) and taskset.
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import tempfile
import time

import numpy as np
import scipy.optimize

ROOT = pathlib.Path(__file__).resolve().parents[1]


def decay(x, a, b, c):
    return a * np.exp(-b * x) + c


def points(n):
    rng = np.random.default_rng(1)
    x = np.linspace(0.0, 10.0, n)
    return x, 5.0 * np.exp(-0.4 * x) + 1.0 + 0.05 * rng.standard_normal(n)


def engine(binary, data, cpu=None):
    command = [str(binary), "--data", data, "--rounds", "1"]
    if cpu is not None:
        command = ["taskset", "-c", str(cpu)] + command
    line = subprocess.run(command, check=True, capture_output=True, text=True).stdout.split()
    fields = dict(zip(line[0::2], line[1::2]))
    return float(fields["seconds"]), float(fields["sse"]), fields["stop"]


def scipy_fit(x, y):
    begin = time.perf_counter()
    popt, _ = scipy.optimize.curve_fit(decay, x, y, p0=[1.0, 1.0, 1.0])
    seconds = time.perf_counter() - begin
    return seconds, float(np.sum((y - decay(x, *popt)) ** 2))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build" / "normal"))
    parser.add_argument("--sizes", default="6,7", help="powers of ten")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cpu", type=int, default=2, help="the core of the one-core runs")
    args = parser.parse_args()
    binary = pathlib.Path(args.build) / "bin" / "bench_model_fit"
    print(f"cores {len(os.sched_getaffinity(0))}, one-core runs on CPU {args.cpu}, "
          f"{args.rounds} rounds")
    print(f"{'points':>9} {'engine, all':>12} {'engine, one':>12} {'curve_fit':>10} "
          f"{'ratio all':>10} {'ratio one':>10}  sse engine / curve_fit")
    with tempfile.TemporaryDirectory() as folder:
        for power in (int(p) for p in args.sizes.split(",")):
            n = 10 ** power
            x, y = points(n)
            data = os.path.join(folder, f"decay{n}.f64")
            with open(data, "wb") as out:
                out.write(np.concatenate([x, y]).tobytes())
            times = {"all": [], "one": [], "scipy": []}
            sse = {}
            runs = [("all", lambda: engine(binary, data)),
                    ("one", lambda: engine(binary, data, args.cpu)),
                    ("scipy", lambda: scipy_fit(x, y))]
            for r in range(args.rounds):
                order = runs[r % 3:] + runs[:r % 3]
                for name, run in order if r % 2 == 0 else reversed(order):
                    result = run()
                    times[name].append(result[0])
                    sse[name] = result[1]
            medians = {k: statistics.median(v) for k, v in times.items()}
            print(f"{n:>9} {medians['all']:>12.4f} {medians['one']:>12.4f} "
                  f"{medians['scipy']:>10.4f} {medians['scipy'] / medians['all']:>10.1f} "
                  f"{medians['scipy'] / medians['one']:>10.2f}  "
                  f"{sse['all']:.12g} / {sse['scipy']:.12g}")


if __name__ == "__main__":
    main()
