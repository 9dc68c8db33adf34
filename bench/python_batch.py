#!/usr/bin/env python3
"""Many small letters from Python beside pcl2txt -d on the same CPUs: COUNT
letters of 4 KiB as files on disk, converted by

  pcl2txt -d OUT                       (a process, default jobs)
  vs_pcl.convert_many(paths)           (the texts, in this process)
  vs_pcl.convert_files(pairs)          (into OUT, as -d writes them)
  a loop of vs_pcl.convert(path)       (the texts, one call a letter)

and, with --dask N, examples/python/dask_batch.py's conversion on a local
cluster of N workers (started once, before the rounds) beside pcl2txt -d
on COUNT letters alike.  Each round runs every variant once, in turn, so
that the machine's drift falls on all alike; the figures are medians over
the rounds with their ranges, and each variant's time over pcl2txt -d's in
the same round.

Usage: python3 bench/python_batch.py BUILD_DIR [--count N] [--rounds R] [--dask N]
(with the vs_pcl package importable: the wheel installed, see README).
The letters go to a new folder in $TMPDIR (else /tmp).
"""
import argparse
import contextlib
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from typing import Callable, Dict, List

import vs_pcl

ROOT = pathlib.Path(__file__).resolve().parents[1]


def make_letters(build: pathlib.Path, folder: pathlib.Path, count: int) -> List[str]:
    """COUNT copies of one letter's first 4 KiB, as bench/many_letters.sh makes them."""
    one = folder / "one.pcl"
    subprocess.run([str(build / "bench" / "make_letter"), "1", str(one)], check=True)
    letter = one.read_bytes()[:4096]
    one.unlink()
    letters = folder / "letters"
    letters.mkdir()
    paths = []
    for i in range(count):
        path = letters / f"{i:06d}.pcl"
        path.write_bytes(letter)
        paths.append(str(path))
    return paths


def timed(run: Callable[[], None]) -> float:
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def report(title: str, times: Dict[str, List[float]], base: str, count: int) -> None:
    print(title)
    print(f"{'variant':<44} {'seconds':>26} {'/ ' + base:>24}")
    for name, series in times.items():
        ratios = [t / b for t, b in zip(series, times[base])]
        print(f"{name:<44} {statistics.median(series):8.3f} ({min(series):.3f} - {max(series):.3f})"
              f" {statistics.median(ratios):8.2f} ({min(ratios):.2f} - {max(ratios):.2f})")
    print(f"({count} letters a variant, {len(times[base])} rounds)")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--count", type=int, default=20000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--dask", type=int, default=0, metavar="N", help="also the Dask example on N local workers")
    parser.add_argument("--files-per-task", type=int, metavar="N", help="the Dask example's (default: its own)")
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    pcl2txt = str(build / "pcl2txt")
    work = pathlib.Path(tempfile.mkdtemp(prefix="python_batch.", dir=os.environ.get("TMPDIR") or "/tmp"))
    with contextlib.ExitStack() as stack:
        stack.callback(shutil.rmtree, work, ignore_errors=True)
        paths = make_letters(build, work, args.count)
        out = work / "out"

        def fresh_out() -> None:
            shutil.rmtree(out, ignore_errors=True)
            out.mkdir()

        def tool() -> None:
            subprocess.run([pcl2txt, "-d", str(out), *paths], check=True, stderr=subprocess.DEVNULL)

        def many() -> None:
            for result in vs_pcl.convert_many(paths):
                if result.error is not None:
                    raise result.error

        def files() -> None:
            pairs = [(p, str(out / (os.path.basename(p)[:-4] + ".txt"))) for p in paths]
            for result in vs_pcl.convert_files(pairs):
                if result.error is not None:
                    raise result.error

        def loop() -> None:
            for path in paths:
                vs_pcl.convert(path, jobs=1)

        variants = {"pcl2txt -d": tool, "convert_many": many, "convert_files (into a folder)": files,
                    "loop of convert": loop}
        if args.dask:
            sys.path.insert(0, str(ROOT / "examples" / "python"))
            import dask_batch  # the example, as its main() runs it

            client = stack.enter_context(dask_batch.local_client(args.dask))
            letters = str(work / "letters")
            jobs = dask_batch.jobs_per_task(args.dask, local=True)

            def on_dask() -> None:
                found, _ = dask_batch.letters_in(letters, str(out))
                pairs, shown, _ = dask_batch.plan(found, str(out), str(out))
                per_task = args.files_per_task or dask_batch.share(client, pairs)
                counts = dask_batch.convert_pairs(client, pairs, shown, per_task, "cp437", jobs)
                assert counts[dask_batch.CONVERTED] == args.count, counts

            variants[f"dask_batch.py on {args.dask} local workers"] = on_dask
        times: Dict[str, List[float]] = {name: [] for name in variants}
        for _ in range(args.rounds):
            for name, run in variants.items():
                fresh_out()
                subprocess.run(["sync"], check=True)
                times[name].append(timed(run))
        cpus = len(os.sched_getaffinity(0))
        report(f"{args.count} letters of 4 KiB, {cpus} CPUs, median of {args.rounds} interleaved rounds (range):",
               times, "pcl2txt -d", args.count)


if __name__ == "__main__":
    main()
