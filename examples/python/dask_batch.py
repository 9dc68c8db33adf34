#!/usr/bin/env python3
"""Converts every NAME.pcl letter under a folder to OUT/NAME.txt on a Dask cluster.

    dask_batch.py letters/ text/                      # a local cluster, one worker a CPU
    dask_batch.py --workers 2 letters/ text/          # a local cluster of two workers
    dask_batch.py --scheduler tcp://HOST:8786 letters/ text/

The folder is walked as pcl2txt -r walks it: each folder's files in name
order (byte order), then its subfolders the same way; symlinks are not
followed, names starting with a dot are left aside (files and folders, as
the shell's *.pcl leaves them), and OUT, when it lies inside, is not read.
OUT mirrors the tree: letters/2019/a.pcl becomes text/2019/a.txt.
NAME.PCL and NAME.Pcl count too, as letters from DOS are often named; two
letters that would write the same text (NAME.pcl and NAME.PCL) are each
refused, as pcl2txt refuses them.

The workers read the letters and write the texts themselves, so nothing but
a line per file travels back: with --scheduler, both folders must be at the
same path on every worker (a shared file system), and every worker needs the
vs_pcl package (pip install of the wheel).  Each task converts a list of
--files-per-task letters (by default the letters shared evenly among the
cluster's threads, a task each) with vs_pcl.convert_files, on threads of
the library's own (a local cluster's CPUs shared among its workers; one a
task on a cluster whose workers run a task a CPU), so that the scheduler
handles one task per list rather than per letter.  A text appears whole or not at
all: vs_pcl writes it beside its name and renames it into place, and on any
failure leaves what was there as it was and nothing new.

What does not convert is named on standard error with the reason, then a
count follows, as with pcl2txt -d, names quoted as pcl2txt quotes them (no
name can forge a line); the exit status too: 0 all converted, 1 some file
is not a letter, 2 some read or write failed (a subfolder that cannot be
read too), 4 a usage error.  A run that cannot start says why in one line,
makes nothing and exits 2: a source that is no folder, a scheduler that
does not answer within --connect-timeout (5 s), an output folder that
cannot be made.
Needs Dask's distributed (Debian: python3-distributed).
"""
import argparse
import contextlib
import errno
import gc
import logging
import os
import re
import sys
from typing import Dict, Iterator, List, Tuple

from distributed import Client, LocalCluster, as_completed
from distributed.comm import get_address_host_port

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


class Refusal(Exception):
    """A run that cannot go on: what it is about, why, and the exit status."""

    def __init__(self, about: str, why: str, status: int) -> None:
        super().__init__(about, why)
        self.about, self.why, self.status = about, why, status


def convert_task(pairs: List[Tuple[str, str]], encoding: str, jobs: int) -> List[Tuple[str, str, str, bool]]:
    """On a worker: each (letter, text) pair converted; for each, (letter,
    outcome, reason, whether the reason is the text's rather than the letter's)."""
    import vs_pcl  # on the worker, which may have it where the client has not

    try:
        conversions = list(vs_pcl.convert_files(pairs, encoding=encoding, jobs=jobs))
    except (OSError, ValueError, MemoryError) as error:  # an unknown encoding: every letter fails alike
        return [(path, FAILED, str(error) or "out of memory", False) for path, _ in pairs]
    results = []
    for (path, text), conversion in zip(pairs, conversions):
        error = conversion.error
        if error is None:
            results.append((path, CONVERTED, "", False))
        elif isinstance(error, vs_pcl.NotALetterError):
            results.append((path, NOT_LETTER, str(error), False))
        else:  # a read or a write
            reason = getattr(error, "strerror", None) or str(error) or "out of memory"
            results.append((path, FAILED, reason, getattr(error, "filename", None) == text))
    return results


def letters_in(folder: str, out: str) -> Tuple[List[Tuple[str, str]], List[Tuple[str, str]]]:
    """(FOLDER/REL/NAME, REL) for each regular file NAME.pcl under FOLDER
    (the extension in any case), walked as pcl2txt -r walks it, and
    (FOLDER/REL, why) for each subfolder that could not be read; OSError
    when FOLDER itself cannot be listed."""
    try:
        skip = os.stat(out)
    except OSError:
        skip = None
    found: List[Tuple[str, str]] = []
    unreadable: List[Tuple[str, str]] = []

    def walk(path: str, rel: str, top: bool) -> None:
        try:
            with os.scandir(path) as listing:
                entries = sorted(listing, key=lambda entry: os.fsencode(entry.name))
        except OSError as error:
            if top:
                raise
            unreadable.append((path, error.strerror))
            return
        visible = [entry for entry in entries if not entry.name.startswith(".")]
        # No link is followed, and a FIFO named .pcl would hold its worker forever.
        found.extend((entry.path, rel) for entry in visible
                     if entry.name.lower().endswith(".pcl") and entry.is_file(follow_symlinks=False))
        for entry in visible:
            if entry.is_dir(follow_symlinks=False):
                status = entry.stat(follow_symlinks=False)
                if skip is None or (status.st_dev, status.st_ino) != (skip.st_dev, skip.st_ino):
                    walk(entry.path, os.path.join(rel, entry.name), False)

    walk(folder, "", True)
    return found, unreadable


def text_name(path: str) -> str:
    return os.path.splitext(os.path.basename(path))[0] + ".txt"


def jobs_per_task(workers: int, local: bool) -> int:
    """The library's threads for each task: a local cluster's CPUs shared
    among its workers, each running one task at a time; elsewhere one, as
    a cluster's workers run a task a CPU."""
    return -(-len(os.sched_getaffinity(0)) // workers) if local else 1  # rounded up: no CPU idles


def is_address(address: str) -> bool:
    """Whether Dask reads a host and a port from ADDRESS (tcp://HOST:PORT,
    tls://HOST:PORT, HOST:PORT, ...), as it must to connect."""
    try:
        host, port = get_address_host_port(address)
    except ValueError:  # no port, an unknown scheme, a port that is no number
        return False
    return bool(host) and 0 < port < 65536


def connect(address: str, timeout: float) -> Client:
    """A client of the scheduler at ADDRESS, or a Refusal saying why not."""
    try:
        return Client(address, timeout=timeout)
    except OSError as error:  # Dask's connect gives up after the timeout, the last cause below it
        cause = error.__cause__
        while cause is not None and not getattr(cause, "strerror", None):
            cause = cause.__cause__
        why = f"no scheduler answered within {timeout:g} s" + (f" ({cause.strerror})" if cause else "")
    except (ValueError, TypeError, ImportError) as error:  # e.g. tls:// without a certificate, ucx:// without ucx
        why = f"{type(error).__name__}: {error}"
    # The half-made client is held in a reference cycle: collected now, while
    # its event loop runs, it closes quietly; left to the interpreter's exit,
    # it may fail to close and print a traceback after our message.
    gc.collect()
    raise Refusal(f"--scheduler {quoted(address)}", why, 2)


def make_folder(out: str, named: str) -> None:
    """The output folder OUT, made with its parents when missing, or a
    Refusal naming it as the user did (NAMED), as pcl2txt -d names it."""
    try:
        os.makedirs(out, exist_ok=True)
    except FileExistsError:  # a file stands there, or a link to none
        raise Refusal(quoted(named), os.strerror(errno.ENOTDIR), 2) from None
    except OSError as error:  # below a file, in a read-only place
        raise Refusal(quoted(named), error.strerror, 2) from None


class Parser(argparse.ArgumentParser):
    def error(self, message: str) -> None:  # exits 4, as pcl2txt does, not 2: that is a failed file
        say(message)
        self.exit(4, f"Try '{self.prog} --help' for more information.\n")


def arguments() -> argparse.Namespace:
    parser = Parser(description="Convert a folder of PC File 5.0 letters on a Dask cluster.")
    parser.add_argument("folder", help="the folder whose *.pcl files (any case, in subfolders too) are converted")
    parser.add_argument("out", help="the folder for the NAME.txt texts (its tree the folder's), made when missing")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS", help="a running cluster's scheduler, e.g. tcp://HOST:8786")
    where.add_argument("--workers", type=int, default=os.cpu_count() or 1, metavar="N",
                       help="else a local cluster of N worker processes (default: CPUs)")
    parser.add_argument("--connect-timeout", type=float, default=5, metavar="SECONDS",
                        help="how long to wait for the scheduler to answer (default 5)")
    parser.add_argument("--files-per-task", type=int, metavar="N",
                        help="letters per task (default: the letters shared evenly among the cluster's threads)")
    parser.add_argument("-e", "--encoding", default="cp437", help="cp437 (default), latin1 or raw, as pcl2txt -e")
    args = parser.parse_args()
    if args.workers < 1 or (args.files_per_task is not None and args.files_per_task < 1):
        parser.error("--workers and --files-per-task take a number from 1 up")
    if not 0 < args.connect_timeout < 3600:  # NaN too
        parser.error("--connect-timeout takes a number of seconds above 0 and below 3600")
    if args.scheduler is not None and not is_address(args.scheduler):
        parser.error(f"--scheduler {quoted(args.scheduler)}: not an address such as tcp://HOST:8786")
    return args


def plan(found: List[Tuple[str, str]], out: str, named: str) -> Tuple[List[Tuple[str, str]], Dict[str, Tuple[str, str]], int]:
    """The (letter, text) pairs for the workers, as absolute paths, each
    letter's names for messages (the letter and its text as the user named
    their folders, the output as NAMED), and how many were refused."""
    # NAME.pcl and NAME.PCL would both write NAME.txt, the one over the
    # other: each is refused, as pcl2txt refuses them, and the rest convert.
    by_text: Dict[str, List[str]] = {}
    for path, rel in found:
        by_text.setdefault(os.path.join(rel, text_name(path)), []).append(path)
    pairs, shown, refused = [], {}, 0
    for name, paths in sorted(by_text.items()):
        if len(paths) == 1:
            letter = os.path.abspath(paths[0])
            pairs.append((letter, os.path.join(out, name)))
            shown[letter] = (paths[0], os.path.join(named, name))
            continue
        for path in paths:
            other = next(p for p in paths if p != path)
            say(quoted(path), f"refused: {quoted(other)} would write the same output "
                              f"{quoted(os.path.join(named, name))}")
            refused += 1
    return pairs, shown, refused


@contextlib.contextmanager
def local_client(workers: int) -> Iterator[Client]:
    """A client of a local cluster of WORKERS processes, both closed after."""
    # Standard error holds a line a file and the count: Dask's info and
    # warnings would come between; its errors still show.
    with LocalCluster(n_workers=workers, threads_per_worker=1, dashboard_address=None,
                      silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
        yield client


def share(client: Client, pairs: List[Tuple[str, str]]) -> int:
    """Letters a task when each of the cluster's threads gets one task:
    each task's batch then starts once, and its threads stay busy."""
    threads = sum(client.nthreads().values()) or 1
    return max(1, -(-len(pairs) // threads))


def convert_pairs(client: Client, pairs: List[Tuple[str, str]], shown: Dict[str, Tuple[str, str]],
                  per_task: int, encoding: str, jobs: int) -> Dict[str, int]:
    """The pairs converted in tasks of PER_TASK on the cluster, what fails
    named as it comes back; the counts."""
    # The text's subfolders first; one that cannot be made fails its texts.
    for folder in sorted({os.path.dirname(text) for _, text in pairs}):
        with contextlib.suppress(OSError):
            os.makedirs(folder, exist_ok=True)
    counts = {CONVERTED: 0, NOT_LETTER: 0, FAILED: 0}
    lists = [pairs[i : i + per_task] for i in range(0, len(pairs), per_task)]
    tasks = client.map(convert_task, lists, encoding=encoding, jobs=jobs, pure=False)
    letters_of = {task.key: chunk for task, chunk in zip(tasks, lists)}
    for task in as_completed(tasks):
        try:
            results = task.result()
        except Exception as error:  # the task itself: vs_pcl missing on its worker, the worker lost
            why = f"{type(error).__name__}: {error}"
            results = [(path, FAILED, why, False) for path, _ in letters_of[task.key]]
        for path, outcome, reason, about_text in results:
            counts[outcome] += 1
            if outcome != CONVERTED:
                letter, text = shown[path]
                say(quoted(text if about_text else letter), reason)
    return counts


def main() -> int:
    args = arguments()
    out = os.path.abspath(args.out)
    try:
        found, unreadable = letters_in(args.folder, out)
    except OSError as error:  # missing, not a folder, not readable: nothing to do, and nothing made
        say(quoted(args.folder), error.strerror)
        return 2
    for folder, why in unreadable:
        say(quoted(folder), why)
    pairs, shown, refused = plan(found, out, args.out)
    try:
        with contextlib.ExitStack() as stack:
            if args.scheduler is not None:
                client = stack.enter_context(connect(args.scheduler, args.connect_timeout))
            else:
                client = stack.enter_context(local_client(args.workers))
            make_folder(out, args.out)  # once the cluster is there: a refused scheduler makes nothing
            jobs = jobs_per_task(args.workers, local=args.scheduler is None)
            counts = convert_pairs(client, pairs, shown, args.files_per_task or share(client, pairs), args.encoding, jobs)
    except Refusal as refusal:
        say(refusal.about, refusal.why)
        return refusal.status
    counts[FAILED] += refused + len(unreadable)
    not_letters = "1 not a letter" if counts[NOT_LETTER] == 1 else f"{counts[NOT_LETTER]} not letters"
    say(f"{counts[CONVERTED]} converted, {not_letters}, {counts[FAILED]} failed")
    return 2 if counts[FAILED] else 1 if counts[NOT_LETTER] else 0


if __name__ == "__main__":
    sys.exit(main())
