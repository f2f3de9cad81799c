#!/usr/bin/python3
"""quorvex-batch's menu path against numpy from 10^3 to 10^7 points (and
10^8 from a stream): medians of interleaved runs, with the ratios, the time
per point, the peak memory and the memory-bandwidth floor.

For each n, runs taken in turn (quorvex-batch, then numpy, REPEATS times):
  fit      the menu's best fit at degree 9 over the points in memory
           (bench_batch_fit, BestFitMenu/all_cores) against numpy's five
           polyfits (linear, exponential, logarithmic, power, degree 9);
  run      `quorvex-batch fit --type best --degree 9 FILE` as a process
           against a numpy script that reads the CSV (np.loadtxt) and makes
           the five polyfits, each with its peak memory (/usr/bin/time).
With --stream-1e8, quorvex-batch also reads 10^8 points from standard input
(the 10^7 file ten times through a pipe). The reading alone (bench_batch_fit
ReadFloats: a file on every core, on one thread, and a stream) is timed at
the largest n. The floor is the bytes one run must touch (the text once, the
floats twice) at the bandwidth of a large copy measured here.

Usage: bench/scale_vs_numpy.py [--build build/normal] [--cpus 0,1]
         [--sizes 3,4,5,6,7] [--repeats N] [--stream-1e8] [--data DIR]
--cpus runs everything on those cores only (as taskset -c does).
Needs Debian's python3-numpy (/usr/bin/python3).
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
import timeit

import numpy as np

from numpy_points import five_fits, points, write_csv

ROOT = pathlib.Path(__file__).resolve().parent.parent

NUMPY_SCRIPT = """
import sys
import numpy as np
data = np.loadtxt(sys.argv[1], delimiter=",", skiprows=1)
x, y = data[:, 0], data[:, 1]
log_x, log_y = np.log(x), np.log(y)
fits = (np.polyfit(x, y, 1), np.polyfit(x, log_y, 1), np.polyfit(log_x, y, 1),
        np.polyfit(log_x, log_y, 1), np.polyfit(x, y, 9))
print(fits[-1])
"""


def numpy_fit_s(x, y):
    timer = timeit.Timer(lambda: five_fits(x, y))
    number = max(1, int(0.2 / max(timer.timeit(1), 1e-6)))
    return timer.timeit(number) / number


def run_child(command, stdin=None):
    """Wall time and peak resident memory (bytes, from /usr/bin/time: a
    child forked from this process would count this one's memory too) of one
    child process."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command,
                              stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit(f"{command[0]} failed ({done.returncode})")
        return elapsed, int(report.read().split()[-1]) * 1024


def streamed_run(tool, csv, copies):
    """quorvex-batch reading `copies` times the file from a pipe."""
    feeder = subprocess.Popen(["cat"] + [str(csv)] * copies, stdout=subprocess.PIPE)
    try:
        return run_child([str(tool), "fit", "--type", "best", "--degree", "9", "-"],
                         stdin=feeder.stdout)
    finally:
        feeder.stdout.close()
        feeder.wait()


def benchmark(bench, csv, name, repetitions=1):
    """Google Benchmark's median real time (seconds) and counters of `name`."""
    output = subprocess.run(
        [str(bench), f"--benchmark_filter=^BM_{name}/real_time$",
         f"--benchmark_repetitions={repetitions}", "--benchmark_format=json"],
        check=True, capture_output=True, text=True,
        env=dict(os.environ, QUORVEX_BENCH_CSV=str(csv))).stdout
    runs = [r for r in json.loads(output)["benchmarks"] if r.get("run_type") == "iteration"]
    if not runs:
        sys.exit(f"bench_batch_fit: no run of {name}")
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[runs[0]["time_unit"]]
    times = [r["real_time"] * scale for r in runs]
    return statistics.median(times), runs[0]


def copy_bandwidth():
    """Bytes a second of a large copy (read and write counted)."""
    source = np.ones(1 << 27)  # 1 GiB
    target = np.empty_like(source)
    np.copyto(target, source)
    best = min(timeit.repeat(lambda: np.copyto(target, source), repeat=5, number=1))
    return 2 * source.nbytes / best


def mib(value):
    return f"{value / 2**20:7.0f} MiB"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build" / "normal")
    parser.add_argument("--cpus", help="run on these cores only, as taskset -c LIST")
    parser.add_argument("--sizes", default="3,4,5,6,7", help="powers of ten")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--stream-1e8", action="store_true")
    parser.add_argument("--data", type=pathlib.Path, help="keep the CSV files here")
    args = parser.parse_args()
    if args.cpus:
        cpus = set()
        for part in args.cpus.split(","):
            low, _, high = part.partition("-")
            cpus.update(range(int(low), int(high or low) + 1))
        os.sched_setaffinity(0, cpus)
    tool = args.build / "bin" / "quorvex-batch"
    bench = args.build / "bin" / "bench_batch_fit"
    sizes = [10 ** int(p) for p in args.sizes.split(",")]

    with tempfile.TemporaryDirectory() as scratch:
        data = args.data or pathlib.Path(scratch)
        data.mkdir(parents=True, exist_ok=True)
        bandwidth = copy_bandwidth()
        cores = len(os.sched_getaffinity(0))
        print(f"{cores} cores; numpy {np.__version__}; best fit at degree 9; medians of "
              f"{args.repeats} interleaved runs (3 at 10^7 and above); copy bandwidth "
              f"{bandwidth / 1e9:.1f} GB/s")
        print(f"{'n':>6} | {'fit':>9} {'numpy fit':>10} {'ratio':>6} {'ns/pt':>6} | "
              f"{'run':>8} {'numpy run':>10} {'ratio':>6} {'ns/pt':>6} | "
              f"{'peak':>11} {'B/pt':>5} {'numpy peak':>11} | {'floor':>8} {'run/floor':>9}")
        csv = None
        for n in sizes:
            csv = data / f"points_{n}.csv"
            if not csv.exists():
                write_csv(csv, *points(n))
            x, y = points(n)
            repeats = args.repeats if n < 10 ** 7 else min(args.repeats, 3)
            fits, numpy_fits, runs, numpy_runs, peaks, numpy_peaks = [], [], [], [], [], []
            for _ in range(repeats):
                fits.append(benchmark(bench, csv, "BestFitMenu/all_cores")[0])
                numpy_fits.append(numpy_fit_s(x, y))
                elapsed, peak = run_child([str(tool), "fit", "--type", "best", "--degree", "9",
                                           str(csv)])
                runs.append(elapsed)
                peaks.append(peak)
                elapsed, peak = run_child([sys.executable, "-c", NUMPY_SCRIPT, str(csv)])
                numpy_runs.append(elapsed)
                numpy_peaks.append(peak)
            fit, numpy_fit = statistics.median(fits), statistics.median(numpy_fits)
            run, numpy_run = statistics.median(runs), statistics.median(numpy_runs)
            peak, numpy_peak = statistics.median(peaks), statistics.median(numpy_peaks)
            floor = (csv.stat().st_size + 2 * 8 * n) / bandwidth
            print(f"{n:>6.0e} | {fit * 1e3:7.2f}ms {numpy_fit * 1e3:8.2f}ms {numpy_fit / fit:6.1f} "
                  f"{fit / n * 1e9:6.2f} | {run:7.3f}s {numpy_run:9.3f}s {numpy_run / run:6.1f} "
                  f"{run / n * 1e9:6.1f} | {mib(peak)} {peak / n:5.1f} {mib(numpy_peak)} | "
                  f"{floor * 1e3:6.2f}ms {run / floor:9.0f}")
            del x, y
        if args.stream_1e8 and csv is not None:
            copies = 10 ** 8 // sizes[-1]
            runs, peaks = [], []
            for _ in range(3):
                elapsed, peak = streamed_run(tool, csv, copies)
                runs.append(elapsed)
                peaks.append(peak)
            n = 10 ** 8
            run, peak = statistics.median(runs), statistics.median(peaks)
            floor = (copies * csv.stat().st_size + 2 * 8 * n) / bandwidth
            print(f"{n:>6.0e} | menu path from a stream ({copies} copies of the "
                  f"{sizes[-1]:.0e} file through a pipe): run {run:7.2f}s, "
                  f"{run / n * 1e9:.1f} ns/pt, peak {mib(peak)} ({peak / n:.1f} B/pt), "
                  f"floor {floor * 1e3:.0f}ms, run/floor {run / floor:.0f}")
        if csv is not None:
            size = csv.stat().st_size
            print(f"reading {size / 1e6:.0f} MB of text into the menu's floats (medians of 5):")
            for name, label in (("ReadFloats/file_all_cores", "a file, every core"),
                                ("ReadFloats/file_one_thread", "a file, one thread"),
                                ("ReadFloats/stream_all_cores", "a stream, every core")):
                seconds, _ = benchmark(bench, csv, name, repetitions=5)
                print(f"  {label:<22} {seconds * 1e3:8.1f} ms  {size / seconds / 1e6:6.0f} MB/s")


if __name__ == "__main__":
    main()
