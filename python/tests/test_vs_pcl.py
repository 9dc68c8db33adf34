"""vs_pcl as installed from its wheel: every kind of source, errors as
Python's exceptions, the loading under RTLD_LOCAL, and threads."""
import ctypes
import errno
import io
import os
import pathlib
import random
import subprocess
import sys
import threading

import pytest

import vs_pcl

ROOT = pathlib.Path(os.environ.get("VS_PCL_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
LETTER = ROOT / "examples" / "letter.pcl"
GOLDEN = ROOT / "tests" / "cli" / "golden"


def test_every_source_gives_the_text():
    text = (GOLDEN / "letter.txt").read_text("utf-8")
    with open(LETTER, "rb") as binary:
        sources = [str(LETTER), LETTER, LETTER.read_bytes(), binary, io.BytesIO(LETTER.read_bytes())]
        for source in sources:
            assert vs_pcl.convert(source) == text, type(source)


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
    assert info["info"][7] == 1043 and info["info"][12] == 0x12345678
    assert pathlib.Path(info["path"]).parent == pathlib.Path(vs_pcl.__file__).parent


def test_errors_are_python_exceptions(tmp_path):
    with pytest.raises(vs_pcl.NotALetterError, match="not a PC File 5.0 letter"):
        vs_pcl.convert(ROOT / "examples" / "not_a_letter.txt")
    assert issubclass(vs_pcl.NotALetterError, ValueError)
    with pytest.raises(FileNotFoundError) as missing:
        vs_pcl.convert(tmp_path / "missing.pcl")
    assert missing.value.errno == errno.ENOENT and missing.value.filename == str(tmp_path / "missing.pcl")
    with pytest.raises(ValueError, match="unknown encoding"):
        vs_pcl.convert(LETTER, encoding="ebcdic")
    with pytest.raises(ValueError):
        vs_pcl.convert(LETTER, buffer_kib=0)
    with pytest.raises(vs_pcl.ModuleLoadError, match="nonexistent"):
        vs_pcl.Converter(module_path="/nonexistent/libvs_pcl.so")
    with open(LETTER, "rb") as source, open("/dev/full", "wb") as full:
        with pytest.raises(OSError) as failed:
            vs_pcl.convert_file(source, full)
    assert failed.value.errno == errno.ENOSPC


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
    with pytest.raises(ValueError, match="jobs -1 out of range"):
        vs_pcl.convert(letter, jobs=-1)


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


def test_threads_convert_with_their_own_settings():
    letter = LETTER.read_bytes()
    expected = {name: vs_pcl.convert(letter, encoding=name) for name in ("cp437", "latin1")}
    failures = []

    def work(name):
        for _ in range(50):
            if vs_pcl.convert(letter, encoding=name, buffer_kib=1 if name == "cp437" else 16) != expected[name]:
                failures.append(name)

    threads = [threading.Thread(target=work, args=(name,)) for name in ("cp437", "latin1") * 2]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
