#!/usr/bin/python3
"""Times run_fit in best-fit mode (1500 points, degree 9) against numpy
fitting the same five models with polyfit on the same points, and prints the
ratios. Runs bench_fit_run (Google Benchmark) for the first two figures.

Usage: bench/fit_vs_numpy.py [--bench build/normal/bin/bench_fit_run]
Needs Debian's python3-numpy (/usr/bin/python3).
"""

import argparse
import json
import pathlib
import statistics
import subprocess
import timeit

import numpy as np

from numpy_points import five_fits

ROOT = pathlib.Path(__file__).resolve().parent.parent
REPETITIONS = 7


def points():
    """The points of bench/fit_run.cpp, computed with the same double steps."""
    x = np.empty(1500, dtype=np.float32)
    y = np.empty(1500, dtype=np.float32)
    state = 12345
    for p in range(1500):
        state = (state * 1103515245 + 12345) % 2**32
        noise = (state >> 8) / 16777216.0 - 0.5
        xp = 0.5 + p / 500.0
        x[p] = xp
        y[p] = 1.0 + 0.8 * xp + 0.3 * xp * xp + 0.05 * noise
    return x.astype(np.float64), y.astype(np.float64)


def five_fits_scored(x, y):
    """The same fits with R² of each in its own target space, as run_fit does."""
    log_x = np.log(x)
    log_y = np.log(y)
    scores = []
    for u, t, degree in ((x, y, 1), (x, log_y, 1), (log_x, y, 1), (log_x, log_y, 1),
                         (x, y, 9)):
        c = np.polyfit(u, t, degree)
        e = t - np.polyval(c, u)
        scores.append(1.0 - (e @ e) / (t @ t - t.sum() ** 2 / t.size))
    return scores


def numpy_median_us(function, x, y):
    timer = timeit.Timer(lambda: function(x, y))
    number, _ = timer.autorange()
    runs = timer.repeat(repeat=REPETITIONS, number=number)
    return statistics.median(runs) / number * 1e6


def benchmark_medians_us(bench):
    output = subprocess.run(
        [str(bench), f"--benchmark_repetitions={REPETITIONS}",
         "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    medians = {}
    for run in json.loads(output)["benchmarks"]:
        if run.get("aggregate_name") == "median":
            assert run["time_unit"] == "us"
            medians[run["run_name"].split("/")[-1]] = run
    return medians


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", type=pathlib.Path,
                        default=ROOT / "build" / "normal" / "bin" / "bench_fit_run")
    args = parser.parse_args()

    x, y = points()
    medians = benchmark_medians_us(args.bench)
    fast = medians["point_by_point"]["real_time"]
    reference = medians["per_entry"]["real_time"]
    run_fit_r_squared = medians["point_by_point"]["r_squared"]
    polyfit = numpy_median_us(five_fits, x, y)
    polyfit_scored = numpy_median_us(five_fits_scored, x, y)

    print(f"median of {REPETITIONS} runs each, microseconds per call")
    print(f"  run_fit, best fit, degree 9 (point by point)  {fast:9.1f}")
    print(f"  run_fit, best fit, degree 9 (per entry)       {reference:9.1f}")
    print(f"  numpy {np.__version__}: polyfit of the five models   {polyfit:9.1f}")
    print(f"  numpy: polyfit and R² of the five models      {polyfit_scored:9.1f}")
    print(f"R² of the winning polynomial: run_fit {run_fit_r_squared:.9f}, "
          f"numpy {five_fits_scored(x, y)[4]:.9f}")
    print(f"per entry / point by point:        {reference / fast:6.2f}x")
    print(f"numpy polyfit / point by point:    {polyfit / fast:6.2f}x")
    print(f"numpy polyfit+R² / point by point: {polyfit_scored / fast:6.2f}x")


if __name__ == "__main__":
    main()
