"""examples/python/dask_batch.py run as a user runs it, on a local cluster of
one worker: what it converts, and its messages and exit statuses beside
pcl2txt's."""
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

pytest.importorskip("distributed", reason="the example needs Dask's distributed (Debian: python3-distributed)")

ROOT = pathlib.Path(os.environ.get("VS_PCL_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
EXAMPLE = ROOT / "examples" / "python" / "dask_batch.py"
PCL2TXT = ROOT / "build-werror" / "pcl2txt"
SAMPLES = ROOT / "examples"
GOLDEN = ROOT / "tests" / "cli" / "golden"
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


def test_letters_that_would_write_one_text_are_each_refused(tmp_path):
    letter = (SAMPLES / "letter.pcl").read_bytes()
    folder_of(tmp_path, {"A.pcl": letter, "A.PCL": letter, "b.pcl": letter})
    done = run("in", "out", cwd=tmp_path)
    assert sorted(lines(done.stderr)) == [
        "dask_batch: 1 converted, 0 not letters, 2 failed",
        "dask_batch: in/A.PCL: refused: in/A.pcl would write the same output out/A.txt",
        "dask_batch: in/A.pcl: refused: in/A.PCL would write the same output out/A.txt"]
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
