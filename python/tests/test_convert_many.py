"""vs_pcl.convert_many and convert_files: each result what convert() or
convert_file() gives for that source, in input order, whatever fails
between; the sources read as the conversions go; and a batch left early,
or stopped by Ctrl-C, leaving no thread, descriptor or file behind."""
import io
import os
import pathlib
import signal
import subprocess
import sys
import textwrap
import time

import pytest

import vs_pcl

ROOT = pathlib.Path(os.environ.get("VS_PCL_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
SAMPLES = ROOT / "examples"
GOLDEN = ROOT / "tests" / "fixtures" / "golden"
LETTER = SAMPLES / "letter.pcl"
TEXT = (GOLDEN / "letter.txt").read_text("utf-8")


def outcome(call, *args, **settings):
    """What a call gives: ("text", TEXT) or the exception's type, message
    and file name."""
    try:
        return ("text", call(*args, **settings))
    except Exception as error:
        return (type(error), str(error), getattr(error, "filename", None))


def as_outcome(result):
    if result.error is None:
        return ("text", result.text)
    return (type(result.error), str(result.error), getattr(result.error, "filename", None))


def every_sample():
    """Every file and folder of examples/ and tests/fixtures/golden, by path,
    and each file also as bytes and as a file object."""
    paths = sorted(p for folder in (SAMPLES, GOLDEN) for p in folder.iterdir())
    sources = [str(p) for p in paths] + [pathlib.Path(p) for p in paths]
    sources += [p.read_bytes() for p in paths if p.is_file()]
    return sources, paths


SETTINGS = [
    {},
    {"encoding": "latin1", "strict": False, "jobs": 3},
    {"encoding": "raw", "buffer_kib": 1, "jobs": 1},
    {"encoding": "cp850", "jobs": 2},
]


@pytest.mark.parametrize("settings", SETTINGS, ids=lambda s: ",".join(f"{k}={v}" for k, v in s.items()) or "defaults")
def test_each_result_is_what_convert_gives(settings):
    sources, paths = every_sample()
    one = dict(settings)
    expected = [outcome(vs_pcl.convert, source, **one) for source in sources]
    files = [open(p, "rb") for p in paths if p.is_file()]
    expected += [outcome(vs_pcl.convert, io.BytesIO(p.read_bytes()), **one) for p in paths if p.is_file()]
    try:
        results = list(vs_pcl.convert_many(sources + files, **settings))
    finally:
        for f in files:
            f.close()
    assert [r.source for r in results] == sources + files
    assert [as_outcome(r) for r in results] == expected
    verdicts = {r.verdict for r in results}
    assert "letter" in verdicts and ("loose-header" in verdicts) == settings.get("strict", True)


def test_failures_keep_their_place():
    # What a folder of an old disk holds, and what a caller may get wrong.
    loose = b"x;a,b\nA loose header.\n"
    sources = [str(LETTER), "/nonexistent/letter.pcl", str(SAMPLES), str(SAMPLES / "not_a_letter.txt"),
               loose, 42, "nul\0in.pcl", str(LETTER)]
    results = list(vs_pcl.convert_many(sources, jobs=4))
    assert [r.verdict for r in results] == ["letter", "failed", "failed", "not-letter", "loose-header",
                                            "failed", "failed", "letter"]
    assert [type(r.error) for r in results] == [type(None), FileNotFoundError, IsADirectoryError,
                                                vs_pcl.NotALetterError, vs_pcl.NotALetterError, TypeError,
                                                ValueError, type(None)]
    assert results[1].error.filename == "/nonexistent/letter.pcl"
    assert str(results[4].error) == "loose header: starts with 'x', not ';'"
    assert results[0].text == results[7].text == TEXT


def test_progress_counts_each_result_before_it_is_yielded():
    seen = []
    sources = [str(LETTER)] * 5
    for result in vs_pcl.convert_many(sources, progress=lambda done, total: seen.append((done, total))):
        assert seen[-1][0] == len(seen)
    assert seen == [(i, 5) for i in range(1, 6)]
    seen.clear()
    list(vs_pcl.convert_many(iter(sources), progress=lambda done, total: seen.append((done, total))))
    assert seen == [(i, None) for i in range(1, 6)]


def test_sources_are_read_as_the_conversions_go():
    taken = 0

    def endless():
        nonlocal taken
        while True:
            taken += 1
            yield str(LETTER)

    results = vs_pcl.convert_many(endless(), jobs=2)
    for i, result in zip(range(5000), results):
        assert result.text == TEXT
    assert 5000 <= taken <= 5000 + 1024 + 1  # never more than a window ahead
    results.close()


def tasks():
    return len(os.listdir("/proc/self/task"))


def descriptors():
    return sorted(os.listdir("/proc/self/fd"))


@pytest.mark.parametrize("how", ["close", "drop", "never started"])
def test_a_batch_left_early_leaves_nothing(how):
    letter = LETTER.read_bytes()
    before = (tasks(), descriptors())
    # Streams that never end, between letters: their threads wait in a spool.
    readers = []
    sources = []
    for i in range(200):
        if i % 50 == 7:
            r, w = os.pipe()
            readers.append(os.fdopen(r, "rb", buffering=0))
            readers.append(w)
        sources.append(letter)
    results = vs_pcl.convert_many(sources, jobs=3)
    if how != "never started":
        assert next(results).text == TEXT
        assert tasks() > before[0]
    if how == "drop":
        del results
    else:
        results.close()
    for r in readers:
        r.close() if hasattr(r, "close") else os.close(r)
    assert (tasks(), descriptors()) == before


def test_convert_files_writes_as_convert_file_does(tmp_path):
    own = tmp_path / "own.pcl"
    own.write_bytes(LETTER.read_bytes())
    (tmp_path / "old.txt").write_text("kept\n")
    (tmp_path / "b.txt").write_text("replaced\n")
    # Outputs new and outputs there, in turn: each kind goes its own way.
    pairs = [(LETTER, tmp_path / "a.txt"), (SAMPLES / "not_a_letter.txt", tmp_path / "old.txt"),
             (SAMPLES / "long.pcl", tmp_path / "b.txt"),
             (own, own), ("/nonexistent/letter.pcl", tmp_path / "d.txt"), (LETTER, tmp_path / "no" / "e.txt"),
             (LETTER, io.BytesIO())]
    results = list(vs_pcl.convert_files(pairs, jobs=3))
    assert [r.verdict for r in results] == ["letter", "not-letter", "letter", "failed", "failed", "failed", "failed"]
    assert all(r.text is None for r in results)
    assert type(results[3].error) is ValueError  # the source as its own destination
    assert results[4].error.filename == "/nonexistent/letter.pcl"
    assert results[5].error.filename == str(tmp_path / "no" / "e.txt")  # the destination, as convert_file names it
    assert type(results[6].error) is TypeError
    assert (tmp_path / "a.txt").read_text() == TEXT
    assert (tmp_path / "old.txt").read_text() == "kept\n"
    assert (tmp_path / "b.txt").read_bytes() == (GOLDEN / "long.txt").read_bytes()
    assert own.read_bytes() == LETTER.read_bytes()
    assert sorted(os.listdir(tmp_path)) == ["a.txt", "b.txt", "old.txt", "own.pcl"]


def test_wrong_arguments_are_refused_at_the_call():
    for sources in (str(LETTER), LETTER, b"bytes", io.BytesIO(b"")):
        with pytest.raises(TypeError, match="iterable of sources"):
            vs_pcl.convert_many(sources)
    with pytest.raises(TypeError):
        vs_pcl.convert_many([], jobs="2")
    with pytest.raises(TypeError):
        vs_pcl.convert_many([], progress=3)
    with pytest.raises(ValueError):
        list(vs_pcl.convert_many([str(LETTER)], encoding="ebcdic"))


CTRL_C = """
    import threading
    signal.signal(signal.SIGINT, signal.default_int_handler)
    fifo = sys.argv[1]
    os.mkfifo(fifo)

    def trickle():  # a stream that never ends, a line at a time
        fd = os.open(fifo, os.O_WRONLY)
        os.write(fd, b";1,\\n")
        while True:
            os.write(fd, b"One more line.\\n")
            time.sleep(0.02)

    threading.Thread(target=trickle, daemon=True).start()
    letter = open(os.environ["LETTER"], "rb").read()
    try:
        for i, result in enumerate(vs_pcl.convert_many([letter] * 100 + [fifo] + [letter] * 100, jobs=2)):
            if i == 99:
                before = len(os.listdir("/proc/self/task"))
                print("ready", flush=True)
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("interrupted", time.monotonic(), len(os.listdir("/proc/self/task")) - before + 2, flush=True)
        raise
"""


def test_ctrl_c_stops_the_batch_at_once(tmp_path):
    prelude = "import os, signal, sys, time\nimport vs_pcl\n"
    program = subprocess.Popen([sys.executable, "-c", prelude + textwrap.dedent(CTRL_C), str(tmp_path / "fifo")],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               env=dict(os.environ, LETTER=str(LETTER)))
    try:
        assert program.stdout.readline() == "ready\n", program.stderr.read()
        time.sleep(0.5)
        sent = time.monotonic()
        program.send_signal(signal.SIGINT)
        line = program.stdout.readline()
        assert line.startswith("interrupted "), line or program.stderr.read()
        _, caught, threads_left = line.split()
        status = program.wait(timeout=60)
    finally:
        program.kill()
        program.wait()
    print(f"Ctrl-C latency {float(caught) - sent:.3f} s")
    assert status == -signal.SIGINT and "KeyboardInterrupt" in program.stderr.read()
    assert float(caught) - sent < 2.0  # a hang, not a speed: the stream never ends
    assert threads_left == "0"  # the batch's two are gone
