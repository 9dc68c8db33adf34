"""vs_pcl as installed from its wheel: every kind of source and destination,
errors as Python's exceptions, outputs that are never half written, Ctrl-C,
memory, the GIL, the loading under RTLD_LOCAL, and threads."""
import array
import bz2
import ctypes
import errno
import gc
import gzip
import inspect
import io
import os
import pathlib
import random
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import vs_pcl

ROOT = pathlib.Path(os.environ.get("VS_PCL_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
LETTER = ROOT / "examples" / "letter.pcl"
NOT_A_LETTER = ROOT / "examples" / "not_a_letter.txt"
GOLDEN = ROOT / "tests" / "fixtures" / "golden"
TEXT = (GOLDEN / "letter.txt").read_text("utf-8")

def make_letter(path, mib, box=True):
    """A letter of about `mib` MiB: a header line, then one block of lines
    over and over.  Also defined in the child processes below."""
    block = b"Dear reader, this is a plain line of a long letter.\r\n" * 4000
    if box:
        block += b"\xb0\xdb box \xc9\xcd\r\n" * 200
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        os.write(fd, b";1,\n")
        for _ in range(((mib << 20) + len(block) - 1) // len(block)):
            os.write(fd, block)
    finally:
        os.close(fd)
    return path


MAKE_LETTER = inspect.getsource(make_letter)


def rss_kib() -> int:
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))


def child(program: str, *args: str, **run: object) -> subprocess.CompletedProcess:
    """A fresh Python running `program` (with os, sys, time, signal, vs_pcl
    and make_letter at hand), its output as text."""
    prelude = "import os, signal, sys, time\nimport vs_pcl\n" + MAKE_LETTER
    return subprocess.run([sys.executable, "-c", prelude + textwrap.dedent(program), *args],
                          capture_output=True, text=True, **run)


# --- Sources ---------------------------------------------------------------


class ShortReads(io.RawIOBase):
    """Hands out at most 7 bytes a read(), as a socket or a pipe may."""

    def __init__(self, data: bytes) -> None:
        self._data = io.BytesIO(data)

    def readable(self) -> bool:
        return True

    def read(self, size: int = -1) -> bytes:
        return self._data.read(min(7, size) if size >= 0 else 7)


class Chunks:
    """Not an io class at all: read() alone, answering bytearrays and
    memoryviews of a few bytes, as duck-typed file objects may."""

    def __init__(self, data: bytes) -> None:
        self._data, self._at = data, 0

    def read(self, size: int = -1) -> object:
        part = self._data[self._at : self._at + 5]
        self._at += len(part)
        return bytearray(part) if self._at % 2 else memoryview(part)


def opened_after_read_ahead(path, buffering=-1, mode="rb"):
    # The buffered reader reads ahead: its descriptor is then at the end
    # while its position is back at 0.
    f = open(path, mode, buffering=buffering)
    f.read(5)
    f.seek(0)
    return f


def opened_past_a_prefix(tmp_path):
    path = tmp_path / "prefixed"
    path.write_bytes(b"not the letter\n" + LETTER.read_bytes())
    f = open(path, "rb")
    f.read(3)
    f.seek(len(b"not the letter\n"))
    return f


def gzipped(tmp_path):
    path = tmp_path / "letter.pcl.gz"
    path.write_bytes(gzip.compress(LETTER.read_bytes()))
    return gzip.open(path)


def bzipped(tmp_path):
    path = tmp_path / "letter.pcl.bz2"
    path.write_bytes(bz2.compress(LETTER.read_bytes()))
    return bz2.open(path)


# Each: a source, and whether it is a plain file read through its descriptor
# (left at the position it had) rather than read() to its end.
FILE_SOURCES = {
    "BufferedReader after read-ahead": (lambda tmp: opened_after_read_ahead(LETTER), True),
    "FileIO after a read": (lambda tmp: opened_after_read_ahead(LETTER, buffering=0), True),
    "BufferedRandom after read-ahead": (lambda tmp: opened_after_read_ahead(LETTER, mode="r+b"), True),
    "BufferedReader past a prefix": (opened_past_a_prefix, True),
    "gzip.open": (gzipped, False),
    "bz2.open": (bzipped, False),
    "short reads": (lambda tmp: ShortReads(LETTER.read_bytes()), False),
    "bytearray and memoryview chunks": (lambda tmp: Chunks(LETTER.read_bytes()), False),
    "BytesIO": (lambda tmp: io.BytesIO(LETTER.read_bytes()), False),
}


@pytest.mark.parametrize("kind", FILE_SOURCES)
def test_file_objects_give_the_whole_text(tmp_path, kind):
    make, through_descriptor = FILE_SOURCES[kind]
    source = make(tmp_path)
    start = source.tell() if through_descriptor else None
    assert vs_pcl.convert(source) == TEXT
    if through_descriptor:
        # Where it was, and its buffer still agrees with its descriptor.
        assert source.tell() == start
        assert source.read() == LETTER.read_bytes()
    else:
        assert source.read(1) in (b"", bytearray())
    if hasattr(source, "close"):
        source.close()


def memoryviews():
    data = LETTER.read_bytes()
    data += b"\n" * (-len(data) % 8)  # whole items of 8 bytes; blank lines at the end
    spread = bytearray(2 * len(data))
    spread[::2] = data
    return data, {
        "bytes": memoryview(data),
        "a slice of bytes": memoryview(b"xx" + data)[2:],
        "writable, of unsigned ints": memoryview(bytearray(data)).cast("I"),
        "read-only, of doubles": memoryview(data).cast("d"),
        "two dimensions": memoryview(data).cast("B", [len(data) // 8, 8]),
        "not contiguous": memoryview(spread)[::2],
        "an array's": memoryview(array.array("H", data)),
    }


@pytest.mark.parametrize("kind", memoryviews()[1])
def test_memoryviews_of_any_format_convert(kind):
    data, views = memoryviews()
    assert vs_pcl.convert(views[kind]) == vs_pcl.convert(data)


def test_paths_and_bytes_give_the_text():
    for source in (str(LETTER), LETTER, LETTER.read_bytes(), bytearray(LETTER.read_bytes())):
        assert vs_pcl.convert(source) == TEXT, type(source)


# --- Arguments checked before they reach ctypes -----------------------------

BAD_CALLS = {
    "no source": (lambda: vs_pcl.convert(None), TypeError, "NoneType"),
    "an int source": (lambda: vs_pcl.convert(3), TypeError, "int"),
    "a text-mode file": (lambda: vs_pcl.convert(open(LETTER)), TypeError, "binary"),
    "a NUL in a path": (lambda: vs_pcl.convert(str(LETTER) + "\0x"), ValueError, "null"),
    "encoding=None": (lambda: vs_pcl.convert(LETTER, encoding=None), TypeError, "encoding"),
    "buffer_kib=1.5": (lambda: vs_pcl.convert(LETTER, buffer_kib=1.5), TypeError, "buffer_kib"),
    "jobs='x'": (lambda: vs_pcl.convert(LETTER, jobs="x"), TypeError, "jobs"),
    "strict='no'": (lambda: vs_pcl.convert(LETTER, strict="no"), TypeError, "strict"),
    "jobs=2**32": (lambda: vs_pcl.convert(LETTER, jobs=2**32), ValueError, "jobs"),
    "jobs=-1": (lambda: vs_pcl.convert(LETTER, jobs=-1), ValueError, "jobs -1 out of range"),
    "buffer_kib=0": (lambda: vs_pcl.convert(LETTER, buffer_kib=0), ValueError, "buffer_kib"),
    "buffer_kib=2**32": (lambda: vs_pcl.convert(LETTER, buffer_kib=2**32), ValueError, "buffer_kib"),
    "an unknown encoding": (lambda: vs_pcl.convert(LETTER, encoding="ebcdic"), ValueError, "unknown encoding"),
    "a text-mode destination": (lambda: vs_pcl.convert_file(LETTER, io.StringIO()), TypeError, "binary"),
    "an int destination": (lambda: vs_pcl.convert_file(LETTER, 1), TypeError, "int"),
    "a bytes destination": (lambda: vs_pcl.convert_file(LETTER, b"out.txt"), TypeError, "fsdecode"),
}


@pytest.mark.parametrize("call", BAD_CALLS)
def test_wrong_types_and_values_are_refused(call):
    run, exception, words = BAD_CALLS[call]
    with pytest.raises(exception, match=words):
        run()


# --- Errors ------------------------------------------------------------------


def test_errors_map_to_python_exceptions(tmp_path):
    with pytest.raises(vs_pcl.NotALetterError, match="^not a PC File 5.0 letter$"):
        vs_pcl.convert(NOT_A_LETTER)
    with pytest.raises(vs_pcl.NotALetterError, match="^loose header: starts with 'x'"):
        vs_pcl.convert(b"x;a,b\nHello\n")
    assert issubclass(vs_pcl.NotALetterError, ValueError)
    with pytest.raises(vs_pcl.ModuleLoadError, match="nonexistent"):
        vs_pcl.Converter(module_path="/nonexistent/libvs_pcl.so")


# A name is the source's or the destination's by the library's extended
# result: a file named after a message must not confuse it.
MISSING = "cannot write: loose header: missing.pcl"
IO_ERRORS = {
    "a missing source": (MISSING, "out.txt", errno.ENOENT, MISSING),
    "a folder as source": (".", "out.txt", errno.EISDIR, "."),
    "a full device": (LETTER, "/dev/full", errno.ENOSPC, "/dev/full"),
    "a missing folder": (LETTER, "no/such/folder/out.txt", errno.ENOENT, "no/such/folder/out.txt"),
}


@pytest.mark.parametrize("case", IO_ERRORS)
def test_io_errors_name_the_file_that_failed(tmp_path, monkeypatch, case):
    source, destination, code, name = IO_ERRORS[case]
    monkeypatch.chdir(tmp_path)
    with pytest.raises(OSError) as failed:
        vs_pcl.convert_file(source, destination)
    assert (failed.value.errno, failed.value.filename) == (code, str(name))
    if destination == "out.txt":
        assert not os.path.exists("out.txt")


def test_a_failed_write_into_a_file_object_names_it():
    with open("/dev/full", "wb") as full:
        with pytest.raises(OSError) as failed:
            vs_pcl.convert_file(LETTER, full)
    assert (failed.value.errno, failed.value.filename) == (errno.ENOSPC, "/dev/full")


# --- Outputs: whole or not at all ---------------------------------------------

PRECIOUS = b"the only copy of something that matters\n"


def same_file(tmp):
    (tmp / "self.pcl").write_bytes(LETTER.read_bytes())
    return "self.pcl", "self.pcl", ValueError


def same_file_through_a_link(tmp):
    (tmp / "self.pcl").write_bytes(LETTER.read_bytes())
    os.link(tmp / "self.pcl", tmp / "link.pcl")
    return "self.pcl", "link.pcl", ValueError


def not_a_letter(tmp):
    (tmp / "notletter.txt").write_bytes(NOT_A_LETTER.read_bytes())
    (tmp / "important.txt").write_bytes(PRECIOUS)
    return "notletter.txt", "important.txt", vs_pcl.NotALetterError


def missing(tmp):
    (tmp / "important.txt").write_bytes(PRECIOUS)
    return "missing.pcl", "important.txt", FileNotFoundError


@pytest.mark.parametrize("case", [same_file, same_file_through_a_link, not_a_letter, missing])
def test_a_failed_conversion_leaves_the_destination_as_it_was(tmp_path, monkeypatch, case):
    monkeypatch.chdir(tmp_path)
    source, destination, exception = case(tmp_path)
    before = {path.name: path.read_bytes() for path in tmp_path.iterdir()}
    with pytest.raises(exception):
        vs_pcl.convert_file(source, destination)
    assert {path.name: path.read_bytes() for path in tmp_path.iterdir()} == before


class ShortWrites:
    """Takes at most 1000 bytes a write() and says how many."""

    def __init__(self) -> None:
        self.data = bytearray()

    def write(self, data: bytes) -> int:
        self.data += data[:1000]
        return min(len(data), 1000)


class SaysNothing:
    """A write() that takes everything and answers None, as many do."""

    def __init__(self) -> None:
        self.data = bytearray()

    def write(self, data: bytes) -> None:
        self.data += data


def test_file_object_destinations_get_the_text(tmp_path):
    letter = make_letter(tmp_path / "large.pcl", 6)
    text = vs_pcl.convert(letter, jobs=1).encode("utf-8", "surrogateescape")
    for destination, written in (
        (io.BytesIO(), lambda d: d.getvalue()),
        (ShortWrites(), lambda d: bytes(d.data)),
        (SaysNothing(), lambda d: bytes(d.data)),
    ):
        vs_pcl.convert_file(letter, destination)
        assert written(destination) == text, type(destination)
    with gzip.open(tmp_path / "text.gz", "wb") as packed:  # it has a fileno(): not the text's place
        vs_pcl.convert_file(letter, packed, jobs=4)
    assert gzip.decompress((tmp_path / "text.gz").read_bytes()) == text
    with open(tmp_path / "out.txt", "w+b") as out:  # between what the file object writes itself
        out.write(b"before\n")
        vs_pcl.convert_file(letter, out)
        out.write(b"after\n")
        assert out.tell() == len(b"before\n") + len(text) + len(b"after\n")
    assert (tmp_path / "out.txt").read_bytes() == b"before\n" + text + b"after\n"


def test_an_exception_in_write_stops_the_conversion_and_is_raised(tmp_path):
    class Fails:
        calls = 0

        def write(self, data):
            self.calls += 1
            raise OSError(errno.EIO, "the disk went away")

    letter = make_letter(tmp_path / "large.pcl", 1)
    destination = Fails()
    with pytest.raises(OSError, match="the disk went away") as failed:
        vs_pcl.convert_file(letter, destination)
    assert destination.calls == 1 and failed.value.errno == errno.EIO


def test_a_large_letter_in_pieces_gives_the_text_of_one_thread(tmp_path):
    # Past the size the library cuts from, with dots by the line feeds.
    fragments = [b"Plain words.\n", b".\n", b"x.\n", b".x\n", b"..\n", b".PA\n", b"\xb0\xdb box\r\n", b"\n"]
    letter = tmp_path / "large.pcl"
    letter.write_bytes(b";1,x\n" + b"".join(random.Random(7).choices(fragments, k=1 << 20)))
    one = vs_pcl.convert(letter, jobs=1)
    assert len(one) > 4 << 20
    assert vs_pcl.convert(letter) == one
    with open(letter, "rb") as binary:
        assert vs_pcl.convert(binary, jobs=4) == one
    vs_pcl.convert_file(letter, tmp_path / "out.txt", jobs=4)
    assert (tmp_path / "out.txt").read_bytes() == one.encode("utf-8", "surrogateescape")


# --- Settings, detection, the module -------------------------------------------


def test_dos_code_pages_decode_as_python_does():
    letter = b";1,\n" + bytes(range(128, 256)) + b"\n"
    for name in ("cp850", "CP852", "ibm865", "866", "windows-1252"):
        codec = {"ibm865": "cp865", "866": "cp866", "windows-1252": "cp1252"}.get(name, name)
        # Python leaves five bytes of 1252 undefined; they stay Latin-1's controls.
        want = "".join(bytes([b]).decode(codec, errors="ignore") or chr(b) for b in range(128, 256))
        assert vs_pcl.convert(letter, encoding=name) == want + "\n", name


def test_encodings_and_file_output(tmp_path):
    source = ROOT / "examples" / "accents_crlf.pcl"
    for name in ("cp437", "latin1"):
        assert vs_pcl.convert(source, encoding=name) == (GOLDEN / f"accents_crlf.{name}.txt").read_text("utf-8")
    out = tmp_path / "out.txt"
    vs_pcl.convert_file(source, out, encoding="raw")
    assert out.read_bytes() == (GOLDEN / "accents_crlf.raw.txt").read_bytes()
    assert vs_pcl.convert(source, encoding="raw").encode("utf-8", "surrogateescape") == out.read_bytes()


def test_detect_trace_and_info():
    assert vs_pcl.detect(LETTER) == (True, "PC File 5.0 - Letter")
    assert vs_pcl.detect(b"x;a,b\nHello\n") == (False, "loose header: starts with 'x', not ';'")
    assert vs_pcl.detect(b"x;a,b\nHello\n", strict=False).letter
    assert vs_pcl.trace(LETTER) == (GOLDEN / "letter.trace").read_text("ascii")
    info = vs_pcl.module_info()
    assert info["format_name"] == "PC File 5.0 - Letter"
    assert list(info["info"]) == list(range(1, 14))
    assert info["info"][7] == 1043 and info["info"][12] == 0x12345678
    assert pathlib.Path(info["path"]).parent == pathlib.Path(vs_pcl.__file__).parent


def test_loads_with_rtld_local_in_a_fresh_process():
    # ctypes loads with RTLD_LOCAL: the module's imports must resolve all
    # the same.  A fresh process, so that no earlier load made them global.
    library = pathlib.Path(vs_pcl.__file__).parent / "libvs_pcl_host.so.1"
    program = (
        "import ctypes, sys\n"
        f"lib = ctypes.CDLL({str(library)!r}, mode=ctypes.RTLD_LOCAL)\n"
        "c = ctypes.c_void_p()\n"
        "lib.vs_pcl_message.restype = ctypes.c_char_p\n"
        "r = lib.vs_pcl_open(None, ctypes.byref(c))\n"
        "print(r, lib.vs_pcl_message(c).decode())\n"
    )
    done = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, check=True)
    assert done.stdout == "0 \n"


# --- Threads, memory, Ctrl-C ------------------------------------------------------


def test_threads_convert_with_their_own_settings_and_messages():
    letter = LETTER.read_bytes()
    expected = {name: vs_pcl.convert(letter, encoding=name) for name in ("cp437", "latin1")}
    reasons = {NOT_A_LETTER.read_bytes(): "not a PC File 5.0 letter",
               b"x;a,b\nHello\n": "loose header: starts with 'x', not ';'"}
    failures = []

    def work(name):
        for _ in range(100):
            if vs_pcl.convert(letter, encoding=name, buffer_kib=1 if name == "cp437" else 16) != expected[name]:
                failures.append(name)
            for source, reason in reasons.items():
                try:
                    vs_pcl.convert(source, encoding=name)
                except vs_pcl.NotALetterError as error:
                    if str(error) != reason:
                        failures.append(repr(str(error)))
                else:
                    failures.append("converted")

    threads = [threading.Thread(target=work, args=(name,)) for name in ("cp437", "latin1") * 4]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures


def test_other_threads_run_while_the_library_converts(tmp_path):
    # A counter on another thread advances while the library converts a
    # letter (ASCII, so that the decode, which holds the GIL, is short)
    # about as fast as it does alone; with the GIL held, it would stand.
    letter = make_letter(tmp_path / "large.pcl", 64, box=False)
    vs_pcl.convert(letter, jobs=1)  # the page cache
    count, running = 0, True

    def counter():
        nonlocal count
        while running:
            count += 1

    def rate(work):
        start_count, start = count, time.perf_counter()
        work()
        return (count - start_count) / (time.perf_counter() - start)

    thread = threading.Thread(target=counter)
    thread.start()
    try:
        alone = rate(lambda: time.sleep(0.3))
        converting = rate(lambda: vs_pcl.convert(letter, jobs=1))
    finally:
        running = False
        thread.join()
    print(f"counter: {alone:.3g}/s alone, {converting:.3g}/s while converting")
    assert converting > alone / 4


def test_memory_stays_flat_over_200_conversions(tmp_path):
    letter = make_letter(tmp_path / "letter.pcl", 2)
    data = pathlib.Path(letter).read_bytes()

    def conversions():
        vs_pcl.convert(letter)
        vs_pcl.convert(data)
        with open(letter, "rb") as f:
            vs_pcl.convert(f)
        vs_pcl.convert_file(io.BytesIO(data), io.BytesIO())
        vs_pcl.convert_file(data, tmp_path / "out.txt")
        with pytest.raises(vs_pcl.NotALetterError):
            vs_pcl.convert_file(b"x" + data, tmp_path / "out.txt")

    for _ in range(10):
        conversions()
    # Without the collector, so that what only a cycle holds shows too.
    gc.collect()
    gc.disable()
    try:
        before = rss_kib()
        for _ in range(200 // 6 + 1):
            conversions()
        grown = rss_kib() - before
    finally:
        gc.enable()
    print(f"RSS grew by {grown} KiB over 200 conversions of a 2 MiB letter")
    assert grown < 16 << 10


def test_a_library_out_of_memory_is_memory_error(tmp_path):
    done = child("""
        import resource
        letter = make_letter(os.path.join(sys.argv[1], "large.pcl"), 256, box=False)
        vs_pcl.convert(b";1,\\nwarm\\n")
        with open("/proc/self/status") as status:
            size = next(int(l.split()[1]) for l in status if l.startswith("VmSize:")) << 10
        try:
            resource.setrlimit(resource.RLIMIT_AS, (size + (96 << 20), resource.RLIM_INFINITY))
        except (ValueError, OSError) as error:
            print("skip", error)
            sys.exit()
        try:
            vs_pcl.convert(letter, jobs=1)
        except MemoryError as error:
            print("MemoryError", repr(str(error)))
        else:
            print("converted")
        """, str(tmp_path), timeout=120)
    if done.stdout.startswith("skip"):
        pytest.skip(f"cannot limit the address space: {done.stdout}")
    # The library's message, where Python's own MemoryError has none.
    assert done.stdout == "MemoryError 'out of memory'\n", done.stderr


CTRL_C = """
    signal.signal(signal.SIGINT, signal.default_int_handler)  # even if started ignoring it
    folder, how = sys.argv[1], sys.argv[2]
    letter = make_letter(os.path.join(folder, "big.pcl"), 1024)
    vs_pcl.convert(b";1,\\nwarm\\n")

    def rss():
        with open("/proc/self/status") as status:
            return next(int(l.split()[1]) for l in status if l.startswith("VmRSS:"))

    print("start", rss(), flush=True)
    for round in range(3):
        print("ready", flush=True)
        try:
            if how == "convert":
                vs_pcl.convert(letter)
            else:  # on one thread: on every CPU, it may be done in half a second
                vs_pcl.convert_file(letter, os.path.join(folder, "big.txt"), jobs=1)
            print("finished", flush=True)
        except KeyboardInterrupt:
            print("interrupted", time.monotonic(), rss(), flush=True)
            if round == 2:
                raise
"""


@pytest.mark.parametrize("how", ["convert", "convert_file"])
def test_ctrl_c_stops_a_large_conversion_at_once(tmp_path, how):
    prelude = "import os, signal, sys, time\nimport vs_pcl\n" + MAKE_LETTER
    program = subprocess.Popen([sys.executable, "-c", prelude + textwrap.dedent(CTRL_C), str(tmp_path), how],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        start = int(program.stdout.readline().split()[1])
        latencies, sizes = [], []
        for _ in range(3):
            assert program.stdout.readline() == "ready\n"
            time.sleep(0.5)
            sent = time.monotonic()
            program.send_signal(signal.SIGINT)
            line = program.stdout.readline()
            assert line.startswith("interrupted "), line or program.stderr.read()
            word, caught, size = line.split()
            latencies.append(float(caught) - sent)
            sizes.append(int(size))
        status = program.wait(timeout=60)
    finally:
        program.kill()
        program.wait()
    stderr = program.stderr.read()
    print(f"Ctrl-C latencies {', '.join(f'{s:.3f}' for s in latencies)} s;"
          f" RSS {start} KiB, then {', '.join(map(str, sizes))} KiB")
    assert status == -signal.SIGINT and "KeyboardInterrupt" in stderr
    assert max(latencies) < 2.0
    assert sizes[-1] - start < 64 << 10
    assert sorted(os.listdir(tmp_path)) == ["big.pcl"]  # no text, no temporary file


def test_the_version_is_the_host_librarys_it_carries():
    from vs_pcl import _library

    answer = ctypes.CFUNCTYPE(ctypes.c_char_p)(("vs_pcl_host_version", _library.lib))
    assert vs_pcl.__version__ == answer().decode()


def test_every_public_name_and_method_says_what_it_does():
    public = [getattr(vs_pcl, name) for name in vs_pcl.__all__]
    methods = [m for name, m in vars(vs_pcl.Converter).items() if callable(m) and not name.startswith("_")]
    assert [p.__name__ for p in public + methods if not p.__doc__] == []
