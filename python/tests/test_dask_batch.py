"""examples/python/dask_batch.py run as a user runs it, on a local cluster of
one worker: what it converts, and its messages and exit statuses beside
pcl2txt's."""
import os
import pathlib
import socket
import subprocess
import sys

import pytest

pytest.importorskip("distributed", reason="the example needs Dask's distributed (Debian: python3-distributed)")

ROOT = pathlib.Path(os.environ.get("VS_PCL_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
EXAMPLE = ROOT / "examples" / "python" / "dask_batch.py"
PCL2TXT = ROOT / "build-dev" / "pcl2txt"
SAMPLES = ROOT / "examples"
GOLDEN = ROOT / "tests" / "fixtures" / "golden"
NOT_A_LETTER = (SAMPLES / "not_a_letter.txt").read_bytes()


def run(*args: object, cwd: pathlib.Path, env: dict = None) -> subprocess.CompletedProcess:
    """The example in a fresh Python from `cwd`, on a local cluster of one
    worker unless a scheduler is named; its stderr as bytes."""
    cluster = [] if any(str(a).startswith("--scheduler") for a in args) else ["--workers", "1"]
    return subprocess.run([sys.executable, str(EXAMPLE), *cluster, *map(str, args)],
                          cwd=cwd, env=env, capture_output=True, timeout=120)


def lines(stderr: bytes) -> list:
    return os.fsdecode(stderr).splitlines()


def folder_of(tmp_path: pathlib.Path, files: dict) -> pathlib.Path:
    """tmp_path/in holding `files`, each name (str or bytes) to its bytes."""
    folder = tmp_path / "in"
    folder.mkdir()
    for name, data in files.items():
        (folder / os.fsdecode(name)).write_bytes(data)
    return folder


# --- What it converts ------------------------------------------------------


def test_converts_the_folder_as_pcl2txt_does(tmp_path):
    # The extension in any case, as letters from DOS are named; nothing else.
    folder = folder_of(tmp_path, {"letter.pcl": (SAMPLES / "letter.pcl").read_bytes(),
                                  "LONG.PCL": (SAMPLES / "long.pcl").read_bytes(),
                                  "Accents.Pcl": (SAMPLES / "accents_crlf.pcl").read_bytes(),
                                  "not_a_letter.pcl": NOT_A_LETTER,
                                  "notes.txt": NOT_A_LETTER, ".hidden.pcl": NOT_A_LETTER})
    (folder / "folder.pcl").mkdir()
    os.mkfifo(folder / "fifo.pcl")  # would hold its worker forever
    done = run("--files-per-task", 2, "in", "out", cwd=tmp_path)
    assert lines(done.stderr) == ["dask_batch: in/not_a_letter.pcl: not a PC File 5.0 letter",
                                  "dask_batch: 3 converted, 1 not a letter, 0 failed"]
    assert done.returncode == 1  # not a letter, and nothing failed
    texts = {"letter.txt": "letter.txt", "LONG.txt": "long.txt", "Accents.txt": "accents_crlf.cp437.txt"}
    assert sorted(os.listdir(tmp_path / "out")) == sorted(texts)
    for name, golden in texts.items():
        assert (tmp_path / "out" / name).read_bytes() == (GOLDEN / golden).read_bytes(), name


def test_walks_the_tree_as_pcl2txt_r_does(tmp_path):
    # Subfolders mirrored; links, hidden names and the output folder inside
    # the tree left aside; a name in two folders is no clash.
    letter = (SAMPLES / "letter.pcl").read_bytes()
    folder = folder_of(tmp_path, {"a.pcl": letter})
    for sub, name in (("2019", "a.pcl"), ("2019", "B.PCL"), ("2019/deep/er", "c.Pcl"), (".hidden", "x.pcl"),
                      ("out", "old.pcl")):
        (folder / sub).mkdir(parents=True, exist_ok=True)
        (folder / sub / name).write_bytes(letter)
    (folder / "2019" / "notes.txt").write_bytes(NOT_A_LETTER)
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    (elsewhere / "far.pcl").write_bytes(letter)
    (folder / "link").symlink_to(elsewhere)
    (folder / "linked.pcl").symlink_to(folder / "a.pcl")
    done = run("--files-per-task", 2, "in", "in/out", cwd=tmp_path)
    assert lines(done.stderr) == ["dask_batch: 4 converted, 0 not letters, 0 failed"]
    assert done.returncode == 0
    made = sorted(str(p.relative_to(folder / "out")) for p in (folder / "out").rglob("*") if p.is_file())
    assert made == ["2019/B.txt", "2019/a.txt", "2019/deep/er/c.txt", "a.txt", "old.pcl"]
    for name in made[:-1]:
        assert (folder / "out" / name).read_bytes() == (GOLDEN / "letter.txt").read_bytes(), name


def test_a_subfolder_that_cannot_be_read_fails_alone(tmp_path):
    if os.geteuid() == 0:
        pytest.skip("root reads a folder of mode 000")
    folder = folder_of(tmp_path, {"a.pcl": (SAMPLES / "letter.pcl").read_bytes()})
    (folder / "locked").mkdir()
    (folder / "locked").chmod(0)
    try:
        done = run("in", "out", cwd=tmp_path)
    finally:
        (folder / "locked").chmod(0o755)
    assert lines(done.stderr) == ["dask_batch: in/locked: Permission denied",
                                  "dask_batch: 1 converted, 0 not letters, 1 failed"]
    assert done.returncode == 2


def test_letters_that_would_write_one_text_are_each_refused(tmp_path):
    letter = (SAMPLES / "letter.pcl").read_bytes()
    folder = folder_of(tmp_path, {"A.pcl": letter, "A.PCL": letter, "b.pcl": letter})
    (folder / "sub").mkdir()
    (folder / "sub" / "x.pcl").write_bytes(letter)
    (folder / "sub" / "x.PCL").write_bytes(letter)
    done = run("in", "out", cwd=tmp_path)
    assert sorted(lines(done.stderr)) == [
        "dask_batch: 1 converted, 0 not letters, 4 failed",
        "dask_batch: in/A.PCL: refused: in/A.pcl would write the same output out/A.txt",
        "dask_batch: in/A.pcl: refused: in/A.PCL would write the same output out/A.txt",
        "dask_batch: in/sub/x.PCL: refused: in/sub/x.pcl would write the same output out/sub/x.txt",
        "dask_batch: in/sub/x.pcl: refused: in/sub/x.PCL would write the same output out/sub/x.txt"]
    assert done.returncode == 2
    assert os.listdir(tmp_path / "out") == ["b.txt"]


# --- Refusals before anything is made --------------------------------------

SOURCES = {  # each: the source named, what stands there, and the message
    "missing": ("in", lambda tmp: None, "in: No such file or directory"),
    "missing, named hostilely": ("in\nx", lambda tmp: None, "'in'$'\\n''x': No such file or directory"),
    "a file": ("in", lambda tmp: (tmp / "in").write_bytes(NOT_A_LETTER), "in: Not a directory"),
    "below a file": ("file/in", lambda tmp: (tmp / "file").write_bytes(b""), "file/in: Not a directory"),
}


@pytest.mark.parametrize("kind", SOURCES)
def test_a_source_that_is_no_folder_is_an_error(tmp_path, kind):
    source, make, message = SOURCES[kind]
    make(tmp_path)
    done = run(source, "out/text", cwd=tmp_path)
    assert lines(done.stderr) == [f"dask_batch: {message}"]
    assert done.returncode == 2
    assert not (tmp_path / "out").exists()


# --- Names in messages -----------------------------------------------------

# Names that a careless tool would print so as to break a line, colour the
# terminal or mislead a shell; each .pcl, none a letter.
HOSTILE_NAMES = [
    b"plain-name_1+%^@=,.pcl", b"with space.pcl", b"it's.pcl", b"quote'\n'.pcl",
    b"new\nline.pcl", b"\x1b[31mred.pcl", b"tab\tand\x7fdel.pcl", b"\x01\x02\x1f.pcl",
    b"a\x07b\x08c\x0bd\x0ce\rf.pcl", b"$(echo x)`y`.pcl", b"*?[a].pcl", b"~#!.pcl",
    b"caf\xc3\xa9.pcl", b"\xff\xfe.pcl",
]


def test_names_are_quoted_as_pcl2txt_quotes_them(tmp_path):
    if not os.access(PCL2TXT, os.X_OK):
        pytest.skip(f"{PCL2TXT} is not built (scripts/test.sh builds it)")
    folder_of(tmp_path, {name: NOT_A_LETTER for name in HOSTILE_NAMES})
    done = run("in", "out", cwd=tmp_path)
    paths = [b"in/" + name for name in HOSTILE_NAMES]
    expected = subprocess.run([str(PCL2TXT), "-d", "expected", *paths], cwd=tmp_path, capture_output=True)
    assert (done.returncode, expected.returncode) == (1, 1)
    # The same lines but for the program's name, in the order each printed them.
    ours = sorted(line.removeprefix("dask_batch: ") for line in lines(done.stderr))
    theirs = sorted(line.removeprefix("pcl2txt: ") for line in lines(expected.stderr))
    assert ours == theirs


def test_a_name_cannot_forge_a_line(tmp_path):
    folder_of(tmp_path, {"x\ndask_batch: 9 converted, 0 not letters, 0 failed\n.pcl": NOT_A_LETTER})
    done = run("in", "out", cwd=tmp_path)
    assert lines(done.stderr) == [
        "dask_batch: 'in/x'$'\\n''dask_batch: 9 converted, 0 not letters, 0 failed'$'\\n''.pcl':"
        " not a PC File 5.0 letter",
        "dask_batch: 0 converted, 1 not a letter, 0 failed"]


def read_only_place(tmp: pathlib.Path) -> pathlib.Path:
    """A folder in which nothing can be made: one of mode 555, or for root,
    whom modes do not stop, /sys, where the kernel refuses it."""
    place = tmp / "read-only"
    place.mkdir()
    place.chmod(0o555)
    for candidate in (place, pathlib.Path("/sys")):
        try:
            (candidate / "probe").mkdir()
        except OSError:
            return candidate
        (candidate / "probe").rmdir()
    pytest.skip("no folder here refuses to have one made inside it")


def output_on_a_file(tmp: pathlib.Path) -> str:
    (tmp / "out").write_bytes(b"")
    return "out"


def output_below_a_file(tmp: pathlib.Path) -> str:
    (tmp / "file").write_bytes(b"")
    return "file/out"


# Each: what makes the output's place ready and names the output, and the
# reasons it may be given.
OUTPUTS = {
    "a file": (output_on_a_file, ("Not a directory",)),
    "below a file": (output_below_a_file, ("Not a directory",)),
    "in a read-only place": (lambda tmp: str(read_only_place(tmp) / "out"),
                             ("Permission denied", "Operation not permitted", "Read-only file system")),
}


@pytest.mark.parametrize("kind", OUTPUTS)
def test_an_output_folder_that_cannot_be_made_is_an_error(tmp_path, kind):
    make, reasons = OUTPUTS[kind]
    folder_of(tmp_path, {"letter.pcl": (SAMPLES / "letter.pcl").read_bytes()})
    out = make(tmp_path)
    done = run("in", out, cwd=tmp_path)
    [line] = lines(done.stderr)  # one line: no traceback, no summary
    named, _, reason = line.rpartition(": ")
    assert (named, reason in reasons) == (f"dask_batch: {out}", True), line
    assert done.returncode == 2


def test_a_text_that_cannot_be_written_fails_alone_named_as_pcl2txt_names_it(tmp_path):
    folder_of(tmp_path, {"letter.pcl": (SAMPLES / "letter.pcl").read_bytes(),
                         "long.pcl": (SAMPLES / "long.pcl").read_bytes()})
    (tmp_path / "out" / "letter.txt").mkdir(parents=True)
    done = run("in", "out", cwd=tmp_path)
    assert lines(done.stderr) == ["dask_batch: out/letter.txt: Is a directory",
                                  "dask_batch: 1 converted, 0 not letters, 1 failed"]
    assert done.returncode == 2
    assert (tmp_path / "out" / "long.txt").read_bytes() == (GOLDEN / "long.txt").read_bytes()


def test_a_task_that_fails_names_each_of_its_letters(tmp_path):
    # A worker without vs_pcl, as one may be on a cluster: a vs_pcl that
    # cannot be imported stands first in the path of the workers.
    (tmp_path / "shadow").mkdir()
    (tmp_path / "shadow" / "vs_pcl.py").write_text('raise ImportError("vs_pcl is not installed here")\n')
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [str(tmp_path / "shadow"),
                                                                    os.environ.get("PYTHONPATH")])))
    folder_of(tmp_path, {"a.pcl": NOT_A_LETTER, "b.pcl": NOT_A_LETTER, "c.pcl": NOT_A_LETTER})
    done = run("--files-per-task", 2, "in", "out", cwd=tmp_path, env=env)
    assert sorted(lines(done.stderr)) == [
        "dask_batch: 0 converted, 0 not letters, 3 failed",
        *(f"dask_batch: in/{name}.pcl: ImportError: vs_pcl is not installed here" for name in "abc")]
    assert done.returncode == 2


def free_port() -> int:
    """A port on which nothing listens, as far as one can know."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


# Each: the address given (PORT: a port where nothing listens), the options
# beside it, the exit status and the start of the message.  Unreachable
# ones wait for the timeout, so they are given one second, but for one
# case that shows the default is short.
SCHEDULERS = {
    "no port": ("bogus", [], 4, "dask_batch: --scheduler bogus: not an address such as tcp://HOST:8786"),
    "an unknown scheme": ("foo://h:1", [], 4, "dask_batch: --scheduler foo://h:1: not an address"),
    "a port that is no number": ("tcp://h:x", [], 4, "dask_batch: --scheduler tcp://h:x: not an address"),
    "port 0": ("tcp://h:0", [], 4, "dask_batch: --scheduler tcp://h:0: not an address"),
    "empty": ("", [], 4, "dask_batch: --scheduler '': not an address"),
    "a newline": ("tcp://h\n:1", ["--connect-timeout", "1"], 2, "dask_batch: --scheduler 'tcp://h'$'\\n'':1': "),
    "nothing listening": ("tcp://127.0.0.1:PORT", ["--connect-timeout", "1"], 2,
                          "dask_batch: --scheduler tcp://127.0.0.1:PORT: no scheduler answered within 1 s"),
    "nothing listening, the default timeout": ("tcp://127.0.0.1:PORT", [], 2,
                                               "dask_batch: --scheduler tcp://127.0.0.1:PORT: "
                                               "no scheduler answered within 5 s"),
    "a host that is not there": ("tcp://nonexistent.invalid:8786", ["--connect-timeout", "1"], 2,
                                 "dask_batch: --scheduler tcp://nonexistent.invalid:8786: no scheduler answered"),
}


@pytest.mark.parametrize("kind", SCHEDULERS)
def test_a_scheduler_not_to_be_had_is_an_error_before_anything_is_made(tmp_path, kind):
    address, options, status, message = SCHEDULERS[kind]
    port = str(free_port())
    folder_of(tmp_path, {"letter.pcl": (SAMPLES / "letter.pcl").read_bytes()})
    done = run(f"--scheduler={address.replace('PORT', port)}", *options, "in", "out", cwd=tmp_path)
    first, *rest = lines(done.stderr)
    assert first.startswith(message.replace("PORT", port)), first
    assert rest == (["Try 'dask_batch.py --help' for more information."] if status == 4 else [])
    assert done.returncode == status
    assert not (tmp_path / "out").exists()
