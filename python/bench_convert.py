"""Times vs_pcl.convert() (to a str, on every CPU and on the calling thread
alone) and convert_file() (to a file) on one letter beside `pcl2txt -j 1`
on it (to /dev/null, and with -o to a file) and pcl2txt on every CPU, and
the str alone: its decode from the UTF-8 text, which convert() cannot do
without.  Interleaved rounds, each in a rotated order, so that the
machine's drift falls on all alike; prints each one's median and range in
seconds, and the median and range of each round's ratio Python / pcl2txt.
The Python calls are timed in this process, pcl2txt as a whole process.
Run it in several processes to see their spread.  With the wheel installed
(-P keeps this folder's sources, which lack the libraries, off the path):
    python3 -P bench_convert.py LETTER PCL2TXT [ROUNDS]"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import vs_pcl


def timed(run) -> float:
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def main() -> None:
    letter, pcl2txt = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 9
    folder = tempfile.mkdtemp()
    python_out, tool_out = os.path.join(folder, "python.txt"), os.path.join(folder, "pcl2txt.txt")

    def tool(*args: str, jobs: str = "-j1") -> None:
        with open(os.devnull, "wb") as null:
            subprocess.run([pcl2txt, *filter(None, [jobs]), *args, letter], stdout=null, check=True)

    utf8 = vs_pcl.convert(letter).encode("utf-8", "surrogateescape")  # also warms the page cache
    variants = {
        "pcl2txt -j 1 >/dev/null": lambda: tool(),
        "convert()": lambda: vs_pcl.convert(letter),
        "convert(jobs=1)": lambda: vs_pcl.convert(letter, jobs=1),
        "pcl2txt >/dev/null": lambda: tool(jobs=""),
        "pcl2txt -j 1 -o FILE": lambda: tool("-o", tool_out),
        "convert_file(FILE)": lambda: vs_pcl.convert_file(letter, python_out),
        "the str alone": lambda: str(utf8, "utf-8", "surrogateescape"),
    }
    times = {name: [] for name in variants}
    for r in range(rounds):
        names = list(variants)
        for name in names[r % len(names):] + names[: r % len(names)]:
            times[name].append(timed(variants[name]))
    for name, seconds in times.items():
        print(f"{name:26} median {statistics.median(seconds):.3f} s, range {min(seconds):.3f} - {max(seconds):.3f}")
    pairs = (
        ("convert()", "pcl2txt -j 1 >/dev/null"),
        ("convert(jobs=1)", "pcl2txt -j 1 >/dev/null"),
        ("convert_file(FILE)", "pcl2txt -j 1 -o FILE"),
        ("the str alone", "pcl2txt -j 1 >/dev/null"),
    )
    for python, reference in pairs:
        ratios = [p / t for p, t in zip(times[python], times[reference])]
        print(f"{python} / {reference}: median {statistics.median(ratios):.2f}, range {min(ratios):.2f} - {max(ratios):.2f}")
    for path in (python_out, tool_out):
        os.unlink(path)
    os.rmdir(folder)


if __name__ == "__main__":
    main()
