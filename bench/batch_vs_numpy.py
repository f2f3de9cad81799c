#!/usr/bin/python3
"""Times quorvex-batch over a million points against numpy and prints the
ratios: reading the CSV file (std::from_chars), the best fit at degree 9 with
the menu's solver and with the precise solver (bench_batch_fit, Google
Benchmark), numpy fitting the same five models with polyfit on the same
points, and one whole run of the quorvex-batch executable.

Usage: bench/batch_vs_numpy.py [--build build/batch]
Needs Debian's python3-numpy (/usr/bin/python3).
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import tempfile
import time
import timeit

import numpy as np

from numpy_points import five_fits, points, write_csv

ROOT = pathlib.Path(__file__).resolve().parent.parent
POINTS = 1_000_000
REPETITIONS = 7


def numpy_median_ms(x, y):
    runs = timeit.Timer(lambda: five_fits(x, y)).repeat(repeat=REPETITIONS, number=1)
    return statistics.median(runs) * 1e3


def benchmark_medians(bench, csv):
    output = subprocess.run(
        [str(bench), f"--benchmark_repetitions={REPETITIONS}",
         "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
        check=True, capture_output=True, text=True,
        env=dict(os.environ, QUORVEX_BENCH_CSV=str(csv))).stdout
    medians = {}
    for run in json.loads(output)["benchmarks"]:
        if run.get("aggregate_name") == "median":
            assert run["time_unit"] == "ms"
            name = run["run_name"].removeprefix("BM_").removesuffix("/real_time")
            medians[name] = run
    return medians


def whole_run_s(tool, csv):
    start = time.perf_counter()
    subprocess.run([str(tool), "fit", "--type", "best", "--degree", "9", str(csv)],
                   check=True, capture_output=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build" / "batch")
    args = parser.parse_args()
    bin_dir = args.build / "bin"

    x, y = points(POINTS)
    with tempfile.TemporaryDirectory() as directory:
        csv = pathlib.Path(directory) / "points.csv"
        write_csv(csv, x, y)
        size_mb = csv.stat().st_size / 1e6
        medians = benchmark_medians(bin_dir / "bench_batch_fit", csv)
        whole = min(whole_run_s(bin_dir / "quorvex-batch", csv) for _ in range(3))
    polyfit = numpy_median_ms(x, y)

    parse = medians["ParseCsv"]
    menu = medians["BestFitMenu/all_cores"]["real_time"]
    menu_one_thread = medians["BestFitMenu/one_thread"]["real_time"]
    precise = medians["BestFitPrecise"]["real_time"]
    rows = [
        (f"parse the CSV file ({size_mb:.1f} MB)", parse["real_time"],
         f"  {parse['bytes_per_second'] / 1e6:.0f} MB/s"),
        ("menu's solver, passes on every core", menu, ""),
        ("menu's solver, passes on one thread", menu_one_thread, ""),
        ("precise solver", precise, ""),
        (f"numpy {np.__version__}: polyfit of the five models", polyfit, ""),
        ("quorvex-batch fit, whole run (best of 3)", whole * 1e3, ""),
    ]
    print(f"{POINTS:,} points, best fit at degree 9; median of {REPETITIONS} runs each")
    for label, milliseconds, note in rows:
        print(f"  {label:<44}{milliseconds:8.1f} ms{note}")
    print(f"numpy / menu's solver (every core): {polyfit / menu:5.2f}x")
    print(f"numpy / menu's solver (one thread): {polyfit / menu_one_thread:5.2f}x")
    print(f"numpy / precise solver:             {polyfit / precise:5.2f}x")

if __name__ == "__main__":
    main()
