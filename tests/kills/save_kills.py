#!/usr/bin/python3
"""Kills saves at random moments and checks what is left on disk.

Two savers: the program's own Save and Save-PCX routines in an endless loop
(save_loop, alternating two pieces of work, so that nearly every signal lands
during a save), and quorvex-batch convert writing a .VNT file (one process a
kill, the signal at a random moment of its run). After every kill the saved
files must hold either the old contents or the new ones, whole, and nothing
else may be left beside them (hidden temporaries) or in the temporary
directory (quorvex-batch-* folders). Catchable signals (TERM, HUP, INT) must
leave nothing at all; SIGKILL may, in the moment between linking a complete
file in under a hidden name and renaming it over the target: those are
counted and reported.

  save_kills.py --bin DIR [--kills N] [--seed S] [--strict] [--savers LIST]

DIR holds save_loop and quorvex-batch. N kills for each saver and signal
(default 300). --strict also fails on leftovers from SIGKILL. LIST: any of
program, named (the program through named temporaries), batch, separated by
commas (default all three). Prints one line of figures per saver and signal;
exits 1 on any failure.
"""

import argparse
import os
import pathlib
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SIGNALS = [("KILL", signal.SIGKILL), ("TERM", signal.SIGTERM), ("HUP", signal.SIGHUP),
           ("INT", signal.SIGINT)]


def leftovers(folder, keep):
    """Entries of folder other than keep, removed after counting."""
    found = [p for p in folder.iterdir() if p.name not in keep]
    for p in found:
        if p.is_dir():
            shutil.rmtree(p)
        else:
            p.unlink()
    return [p.name for p in found]


class Tally:
    def __init__(self, name):
        self.name = name
        self.kills = 0
        self.died = 0  # by the signal; the others had finished first
        self.old = 0
        self.new = 0
        self.leftovers = []
        self.temporary_folders = 0
        self.broken = []

    def line(self):
        return (f"{self.name}: {self.kills} kills ({self.died} died of the signal); "
                f"files found replaced whole {self.new}, "
                f"as they were {self.old}, damaged {len(self.broken)}; "
                f"leftovers {len(self.leftovers)}"
                + (f" ({self.temporary_folders} in the temporary directory)"
                   if self.temporary_folders else "")
                + (f" ({', '.join(sorted(set(self.leftovers))[:4])})" if self.leftovers else ""))


def program_loop(tools, work, kills, sig_name, sig, named, rng):
    """The program's routines saving for ever, killed at random moments."""
    reference = work / "reference"
    reference.mkdir()
    subprocess.run([tools / "save_loop", reference, "--reference"], check=True)
    complete = {name: {(reference / f"{w}.{name.split('.')[1]}").read_bytes() for w in "AB"}
                for name in ("OUT.VNT", "OUT.PCX")}
    folder = work / "program"
    folder.mkdir()
    tally = Tally(f"program{' (named temporaries)' if named else ''} SIG{sig_name}")
    command = [tools / "save_loop", folder] + (["--named"] if named else [])
    for _ in range(kills):
        before = {n: (folder / n).read_bytes() if (folder / n).exists() else None
                  for n in complete}
        child = subprocess.Popen(command)
        time.sleep(rng.uniform(0.002, 0.06))
        child.send_signal(sig)
        tally.died += child.wait() == -sig
        tally.kills += 1
        for name, contents in complete.items():
            path = folder / name
            after = path.read_bytes() if path.exists() else None
            if after is not None and after == before[name]:
                tally.old += 1
            elif after in contents:
                tally.new += 1
            elif after is None and before[name] is None:
                tally.old += 1
            else:
                tally.broken.append(name)
        tally.leftovers += leftovers(folder, set(complete))
    return tally


def batch_runs(tools, work, kills, sig_name, sig, rng):
    """quorvex-batch convert killed at random moments of its run."""
    folder = work / "batch"
    folder.mkdir()
    temp = work / "tmp"
    temp.mkdir()
    inputs = []
    for w, factor in (("a", 2), ("b", 3)):
        path = work / f"{w}.csv"
        path.write_text("".join(f"{i / 7:.6g},{i * factor / 3:.6g}\n" for i in range(1500)))
        inputs.append(path)
    environment = dict(os.environ, TMPDIR=str(temp))
    complete = set()
    started = time.monotonic()
    for path in inputs:
        out = work / f"{path.stem}.vnt"
        subprocess.run([tools / "quorvex-batch", "convert", path, out], check=True,
                       env=environment)
        complete.add(out.read_bytes())
    runtime = (time.monotonic() - started) / len(inputs)
    target = folder / "OUT.vnt"
    tally = Tally(f"quorvex-batch convert SIG{sig_name}")
    for i in range(kills):
        before = target.read_bytes() if target.exists() else None
        child = subprocess.Popen([tools / "quorvex-batch", "convert", inputs[i % 2], target],
                                 env=environment, stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0, runtime * 1.1))
        child.send_signal(sig)
        tally.died += child.wait() == -sig
        tally.kills += 1
        after = target.read_bytes() if target.exists() else None
        if after == before:
            tally.old += 1
        elif after in complete:
            tally.new += 1
        else:
            tally.broken.append(target.name)
        tally.leftovers += leftovers(folder, {target.name})
        in_temp = leftovers(temp, set())
        tally.temporary_folders += len(in_temp)
        tally.leftovers += in_temp
    return tally


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, type=pathlib.Path)
    parser.add_argument("--kills", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--strict", action="store_true")
    parser.add_argument("--savers", default="program,named,batch")
    args = parser.parse_args()
    savers = set(args.savers.split(","))
    rng = random.Random(args.seed)
    failed = False
    runs = []
    for sig_name, sig in SIGNALS:
        for named in (False, True):
            if ("named" if named else "program") in savers:
                runs.append(lambda w, n=sig_name, s=sig, named=named: program_loop(
                    args.bin, w, args.kills, n, s, named, rng))
        if "batch" in savers:
            runs.append(lambda w, n=sig_name, s=sig: batch_runs(args.bin, w, args.kills, n, s,
                                                                rng))
    for run in runs:
        with tempfile.TemporaryDirectory(prefix="quorvex-kills-") as work:
            tally = run(pathlib.Path(work))
        print(tally.line(), flush=True)
        catchable = "SIGKILL" not in tally.name
        if tally.broken or (tally.leftovers and (catchable or args.strict)):
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
