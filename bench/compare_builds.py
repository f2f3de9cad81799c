#!/usr/bin/env python3
"""The same Google Benchmark programs of two or more builds, run in turns:
each round runs every build's program once (the order turned about every
other round), pinned to one core where --cpu is given, and the figures are
the median time of each benchmark over the rounds, with its ratio to the
first build's. Builds of one tree with different flags (say
-DQUORVEX_HARDENING=OFF and ON) then differ by nothing but those flags, and
the host's slow spells fall on both.

Usage: compare_builds.py [--programs fit_run,batch_fit,video_output]
                         [--filter REGEX] [--rounds 5] [--min-time 0.5]
                         [--cpu C] BUILD_DIR BUILD_DIR...
A BUILD_DIR is a build's directory (its programs in bin/) or a directory
that holds bench_* programs itself.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys


def program(build, name):
    for path in (os.path.join(build, "bin", "bench_" + name), os.path.join(build, "bench_" + name)):
        if os.access(path, os.X_OK):
            return path
    sys.exit(f"compare_builds: no bench_{name} in {build}")


def run(path, options):
    command = [path, "--benchmark_format=json", f"--benchmark_min_time={options.min_time}"]
    if options.filter:
        command.append(f"--benchmark_filter={options.filter}")
    if options.cpu is not None:
        command = ["taskset", "-c", str(options.cpu)] + command
    done = subprocess.run(command, capture_output=True, text=True, check=True)
    return {b["name"]: (b["real_time"], b["cpu_time"], b["time_unit"])
            for b in json.loads(done.stdout)["benchmarks"] if b.get("run_type") != "aggregate"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--programs", default="fit_run,batch_fit,video_output")
    parser.add_argument("--filter", default="")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--min-time", type=float, default=0.5)
    parser.add_argument("--cpu", type=int)
    parser.add_argument("builds", nargs="+")
    options = parser.parse_args()
    if len(options.builds) < 2:
        parser.error("two builds at least")
    for name in options.programs.split(","):
        paths = [program(build, name) for build in options.builds]
        times = [dict() for _ in paths]  # per build: benchmark -> [real time]
        units = {}
        for round_ in range(options.rounds):
            order = list(range(len(paths)))
            if round_ % 2 == 1:
                order.reverse()
            for b in order:
                for bench, (real, _cpu, unit) in run(paths[b], options).items():
                    times[b].setdefault(bench, []).append(real)
                    units[bench] = unit
        print(f"bench_{name}: median real time of {options.rounds} rounds"
              + (f" on core {options.cpu}" if options.cpu is not None else "")
              + "; ratio to " + options.builds[0])
        header = f"  {'benchmark':44}" + "".join(f"{os.path.basename(b.rstrip('/')):>16}"
                                              for b in options.builds)
        print(header + "".join(f"{'ratio':>9}" for _ in options.builds[1:]))
        for bench in times[0]:
            medians = [statistics.median(t.get(bench, [float("nan")])) for t in times]
            line = f"  {bench:44}" + "".join(f"{m:>13.4g} {units[bench]:2}" for m in medians)
            line += "".join(f"{m / medians[0]:>9.3f}" for m in medians[1:])
            print(line)
        sys.stdout.flush()


if __name__ == "__main__":
    main()
