#!/usr/bin/env python3
"""Converts every NAME.pcl letter of a folder to OUT/NAME.txt on a Dask cluster.

    dask_batch.py letters/ text/                      # a local cluster, one worker a CPU
    dask_batch.py --workers 2 letters/ text/          # a local cluster of two workers
    dask_batch.py --scheduler tcp://HOST:8786 letters/ text/

NAME.PCL and NAME.Pcl count too, as letters from DOS are often named; two
letters that would write the same text (NAME.pcl and NAME.PCL) are each
refused, as pcl2txt refuses them.

The workers read the letters and write the texts themselves, so nothing but
a line per file travels back: with --scheduler, both folders must be at the
same path on every worker (a shared file system), and every worker needs the
vs_pcl package (pip install of the wheel).  Each task converts a list of
--files-per-task letters, so that the scheduler handles one task per list
rather than per letter.  A text appears whole or not at all: vs_pcl writes
it beside its name and renames it into place, and on any failure leaves
what was there as it was and nothing new.

What does not convert is named on standard error with the reason, then a
count follows, as with pcl2txt -d, names quoted as pcl2txt quotes them (no
name can forge a line); the exit status too: 0 all converted, 1 some file
is not a letter, 2 some read or write failed (or the folder cannot be
listed, and then nothing is made), 4 a usage error.
Needs Dask's distributed (Debian: python3-distributed).
"""
import argparse
import contextlib
import os
import re
import sys
from typing import Dict, List, Tuple

from distributed import Client, LocalCluster, as_completed

CONVERTED, NOT_LETTER, FAILED = "converted", "not a letter", "failed"

# The bytes a name may hold and still be printed as it stands (pcl2txt's
# rule, so that both tools name a file alike); each run of control bytes
# is written as $'...' with these escapes, or octal.
PLAIN = frozenset(b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+,-./:=@_%^")
CONTROL_RUN = re.compile(rb"([\x00-\x1f\x7f]+)")
ESCAPES = {0x07: b"\\a", 0x08: b"\\b", 0x09: b"\\t", 0x0A: b"\\n", 0x0B: b"\\v", 0x0C: b"\\f", 0x0D: b"\\r"}


def quoted(name: str) -> str:
    """NAME as pcl2txt prints it: as it stands when plain, else as a shell
    reads it back, so that no name can forge a line or drive the terminal."""
    raw = os.fsencode(name)  # the name's own bytes, undecodable ones too
    if raw and all(byte in PLAIN or byte >= 0x80 for byte in raw):
        return name
    out, in_quotes = b"'", True
    for i, part in enumerate(CONTROL_RUN.split(raw)):  # odd parts: runs of control bytes
        if i % 2:
            if in_quotes:
                out += b"'"
            out += b"$'" + b"".join(ESCAPES.get(byte, b"\\%03o" % byte) for byte in part) + b"'"
            in_quotes = False
        elif part:
            if not in_quotes:
                out += b"'"
            out += part.replace(b"'", b"'\\''")
            in_quotes = True
    if in_quotes:
        out += b"'"
    return os.fsdecode(out)


def say(*parts: str) -> None:
    """A line on standard error, "dask_batch: " and the parts joined by ": ";
    written as bytes, so that a name's undecodable bytes are its own."""
    sys.stderr.buffer.write(os.fsencode(": ".join(("dask_batch",) + parts) + "\n"))
    sys.stderr.buffer.flush()


def convert_files(pairs: List[Tuple[str, str]], encoding: str) -> List[Tuple[str, str, str]]:
    """On a worker: each (letter, text) pair converted; (letter, outcome, reason) for each."""
    import vs_pcl  # on the worker, which may have it where the client has not

    results = []
    for path, text in pairs:
        try:
            # jobs=1: the letters of the tasks are what spreads over the
            # CPUs (a local cluster has a worker for each), not their pieces.
            vs_pcl.convert_file(path, text, encoding=encoding, jobs=1)
            results.append((path, CONVERTED, ""))
        except vs_pcl.NotALetterError as error:
            results.append((path, NOT_LETTER, str(error)))
        except (OSError, ValueError, MemoryError) as error:  # a read or write, an unknown encoding
            results.append((path, FAILED, getattr(error, "strerror", None) or str(error) or "out of memory"))
    return results


def letters_in(folder: str) -> List[str]:
    """FOLDER/NAME for each regular file NAME.pcl in it, the extension in any
    case (letters from DOS are often LETTER.PCL), hidden files aside as the
    shell's *.pcl leaves them; OSError when the folder cannot be listed."""
    with os.scandir(folder) as entries:
        return sorted(os.path.join(folder, entry.name) for entry in entries
                      if entry.name.lower().endswith(".pcl") and not entry.name.startswith(".")
                      and entry.is_file())  # a FIFO named .pcl would hold its worker forever


def text_name(path: str) -> str:
    return os.path.splitext(os.path.basename(path))[0] + ".txt"


class Parser(argparse.ArgumentParser):
    def error(self, message: str) -> None:  # exits 4, as pcl2txt does, not 2: that is a failed file
        self.print_usage(sys.stderr)
        self.exit(4, f"{self.prog}: error: {message}\n")


def arguments() -> argparse.Namespace:
    parser = Parser(description="Convert a folder of PC File 5.0 letters on a Dask cluster.")
    parser.add_argument("folder", help="the folder whose *.pcl files (any case) are converted")
    parser.add_argument("out", help="the folder for the NAME.txt texts, made when missing")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS", help="a running cluster's scheduler, e.g. tcp://HOST:8786")
    where.add_argument("--workers", type=int, default=os.cpu_count(), metavar="N",
                       help="else a local cluster of N worker processes (default: CPUs)")
    parser.add_argument("--files-per-task", type=int, default=32, metavar="N", help="letters per task (default 32)")
    parser.add_argument("-e", "--encoding", default="cp437", help="cp437 (default), latin1 or raw, as pcl2txt -e")
    args = parser.parse_args()
    if args.workers < 1 or args.files_per_task < 1:
        parser.error("--workers and --files-per-task take a number from 1 up")
    return args


def main() -> int:
    args = arguments()
    counts = {CONVERTED: 0, NOT_LETTER: 0, FAILED: 0}
    try:
        found = letters_in(args.folder)
    except OSError as error:  # missing, not a folder, not readable: nothing to do, and nothing made
        say(quoted(args.folder), error.strerror)
        return 2
    # NAME.pcl and NAME.PCL would both write NAME.txt, the one over the
    # other: each is refused, as pcl2txt refuses them, and the rest convert.
    by_text: Dict[str, List[str]] = {}
    for path in found:
        by_text.setdefault(text_name(path), []).append(path)
    out = os.path.abspath(args.out)
    pairs, given = [], {}  # the workers get absolute paths; messages name the files as found here
    for name, paths in sorted(by_text.items()):
        if len(paths) == 1:
            pairs.append((os.path.abspath(paths[0]), os.path.join(out, name)))
            given[pairs[-1][0]] = paths[0]
            continue
        for path in paths:
            other = next(p for p in paths if p != path)
            say(quoted(path), f"refused: {quoted(other)} would write the same output "
                              f"{quoted(os.path.join(args.out, name))}")
            counts[FAILED] += 1
    os.makedirs(out, exist_ok=True)
    per_task = args.files_per_task
    lists = [pairs[i : i + per_task] for i in range(0, len(pairs), per_task)]
    with contextlib.ExitStack() as stack:
        if args.scheduler:
            client = stack.enter_context(Client(args.scheduler))
        else:
            cluster = stack.enter_context(LocalCluster(n_workers=args.workers, threads_per_worker=1,
                                                       dashboard_address=None))
            client = stack.enter_context(Client(cluster))
        tasks = client.map(convert_files, lists, encoding=args.encoding, pure=False)
        for task in as_completed(tasks):
            for path, outcome, reason in task.result():
                counts[outcome] += 1
                if outcome != CONVERTED:
                    say(quoted(given[path]), reason)
    not_letters = "1 not a letter" if counts[NOT_LETTER] == 1 else f"{counts[NOT_LETTER]} not letters"
    say(f"{counts[CONVERTED]} converted, {not_letters}, {counts[FAILED]} failed")
    return 2 if counts[FAILED] else 1 if counts[NOT_LETTER] else 0


if __name__ == "__main__":
    sys.exit(main())
