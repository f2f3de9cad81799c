#!/usr/bin/python3
"""Times the precise solver's best fit at degree 9 (quorvex-batch fit
--precise --type best --degree 9, the file already read) against numpy fitting
the same five models with polyfit on the same points, at 10^6 and 10^7
points, with every core and on two cores (taskset -c 0,1 for both sides).
The runs are interleaved, one of each in turn, and the medians compared.

Also prints the memory of the fit: the most heap memory the precise fit holds
beyond the points (counted by the timer's operator new) and the peak resident
memory of a whole `quorvex-batch fit --precise` run (getrusage of the child),
each per point.

Usage: bench/precise_vs_numpy.py [--build build/normal] [--repetitions 7]
Needs Debian's python3-numpy (/usr/bin/python3).
"""

import argparse
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

from numpy_points import five_fits, points, write_csv

ROOT = pathlib.Path(__file__).resolve().parent.parent
SIZES = (1_000_000, 10_000_000)
TWO_CORES = ["taskset", "-c", "0,1"]


def worker(n):
    """numpy's side: for each line "fit" on standard input, the five fits,
    timed, in milliseconds."""
    x, y = points(n)
    for line in sys.stdin:
        if line.strip() != "fit":
            break
        start = time.perf_counter()
        five_fits(x, y)
        print(f"{(time.perf_counter() - start) * 1e3:.3f}", flush=True)


class Timer:
    """A process that times one run for each "fit" sent to it."""

    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)

    def run(self):
        self.process.stdin.write("fit\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().split()

    def close(self):
        self.process.stdin.write("quit\n")
        self.process.stdin.close()
        self.process.wait()


def peak_rss_kb(command):
    """The peak resident memory of one run of `command`, in kB, by
    /usr/bin/time (a child forked from this process would count the memory
    of this one too: the peak survives exec)."""
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, check=True)
    return int(done.stderr.split()[-1])


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--worker":
        worker(int(sys.argv[2]))
        return
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build" / "normal")
    parser.add_argument("--repetitions", type=int, default=7)
    args = parser.parse_args()
    timer = args.build / "bin" / "bench_precise_fit_timer"
    tool = args.build / "bin" / "quorvex-batch"
    python = [sys.executable, str(pathlib.Path(__file__).resolve()), "--worker"]
    print(f"{'points':>10} {'cores':>5}  {'precise':>10} {'numpy':>10} {'ratio':>6}  "
          f"{'fit B/pt':>8} {'run B/pt':>8}")
    with tempfile.TemporaryDirectory() as directory:
        for n in SIZES:
            csv = pathlib.Path(directory) / f"points{n}.csv"
            write_csv(csv, *points(n), header=False)
            run_kb = peak_rss_kb([str(tool), "fit", "--precise", "--type", "best", "--degree",
                                  "9", str(csv)])
            for cores, prefix in (("all", []), ("2", TWO_CORES)):
                precise = Timer(prefix + [str(timer), str(csv)])
                numpy = Timer(prefix + python + [str(n)])
                precise_ms, numpy_ms, held = [], [], []
                for _ in range(args.repetitions):
                    ms, peak, _ = precise.run()
                    precise_ms.append(float(ms))
                    held.append(int(peak))
                    numpy_ms.append(float(numpy.run()[0]))
                precise.close()
                numpy.close()
                p = statistics.median(precise_ms)
                q = statistics.median(numpy_ms)
                print(f"{n:>10} {cores:>5}  {p:8.1f}ms {q:8.1f}ms {q / p:6.2f}  "
                      f"{max(held) / n:8.2f} {run_kb * 1024 / n:8.1f}", flush=True)
            csv.unlink()


if __name__ == "__main__":
    main()
