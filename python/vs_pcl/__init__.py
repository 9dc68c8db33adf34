"""PC File 5.0 letters to text, through the libvs_pcl filter module.

A source is one of:

- a path: a str or an os.PathLike (a pathlib.Path).  A bytes path is given
  as os.fsdecode(path) or a pathlib.Path, since bytes are a document;
- the document's bytes: bytes, bytearray or a memoryview of any format and
  shape (other buffers, an array or an mmap, through memoryview()), used in
  place where ctypes allows (bytes, writable contiguous buffers), else
  copied;
- a binary file object, read from its position to its end.  A plain file
  (io.FileIO, or the io.BufferedReader or io.BufferedRandom open() gives
  over one) of a regular file is read by the library through its
  descriptor, and left at the position it had; any other object (gzip.open,
  bz2.open, io.BytesIO, a socket's file, a custom object) is read by
  repeated read() calls until b"", and left at its end.

Every function takes the converter's settings as keywords: encoding
("cp437"; the other DOS code pages "cp850", "cp852", "cp865", "cp866";
"cp1252", "latin1" or "raw", as pcl2txt -e names them), strict (the stored
letters' header check, on by default), buffer_kib (the module's read
buffer; None, the default: the library's own) and jobs (the threads a
large letter may be cut over).  Threads may convert at once, each on a
converter of its own.  Ctrl-C stops a conversion at once, with
KeyboardInterrupt.
"""
import ctypes
import operator
import os
import sys
import threading
from typing import Any, BinaryIO, Callable, Dict, Iterable, Iterator, List, NamedTuple, Optional, Sized, Tuple, Union

from . import _batch
from . import _calls
from . import _library as _c
from ._batch import Conversion
from ._errors import ModuleLoadError, NotALetterError, error as _error
from ._sources import Destination as _Destination
from ._sources import OpenSource as _OpenSource

# The package's version, which is the host library's it carries.
__version__ = "1.0.0"

__all__ = [
    "Conversion",
    "Converter",
    "Detection",
    "NotALetterError",
    "ModuleLoadError",
    "convert",
    "convert_file",
    "convert_many",
    "convert_files",
    "detect",
    "trace",
    "module_info",
]

Source = Union[str, bytes, bytearray, memoryview, "os.PathLike[str]", BinaryIO]
Destination = Union[str, "os.PathLike[str]", BinaryIO]

# vs_pcl_detect reads at most this much of a stream: no more is read of a
# file object that is not a plain file.
_DETECT_BYTES = (64 << 10) + 1


class Detection(NamedTuple):
    """detect()'s answer: whether the source is a letter, and the format's
    name or why not."""

    letter: bool
    reason: str  # the format name for a letter, else why it is not one


def _integer(name: str, value: Any, low: int) -> int:
    # ctypes would take a float, a bool, or wrap a number past 32 bits.
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an int, not bool")
    try:
        value = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an int, not {type(value).__name__}") from None
    if not low <= value < 1 << 32:
        raise ValueError(f"{name} {value} out of range ({low} to {(1 << 32) - 1})")
    return value


def _settings(encoding: Any, strict: Any, buffer_kib: Any, jobs: Any) -> Tuple[str, bool, Optional[int], int]:
    """The settings checked, as the library takes them; the library checks
    the encoding's name and the buffer size's upper bound."""
    if not isinstance(encoding, str):
        raise TypeError(f"encoding must be a str, not {type(encoding).__name__}")
    if "\0" in encoding:
        raise ValueError("embedded null character in encoding")
    if not isinstance(strict, bool):
        raise TypeError(f"strict must be True or False, not {type(strict).__name__}")
    kib = None if buffer_kib is None else _integer("buffer_kib", buffer_kib, 1)
    return encoding, strict, kib, _integer("jobs", jobs, 0)


class Converter:
    """One converter: its own settings; one thread at a time."""

    def __init__(
        self,
        encoding: str = "cp437",
        strict: bool = True,
        buffer_kib: Optional[int] = None,
        module_path: Union[str, "os.PathLike[str]", None] = None,
        jobs: int = 0,
    ) -> None:
        self._handle = ctypes.c_void_p()
        encoding, strict, buffer_kib, jobs = _settings(encoding, strict, buffer_kib, jobs)
        path = None
        if module_path is not None:
            path = os.fsencode(module_path)
            if b"\0" in path:
                raise ValueError("embedded null byte in module_path")
        result = _c.lib.vs_pcl_open(path, ctypes.byref(self._handle))
        settings = [
            (_c.lib.vs_pcl_set_encoding, encoding.encode()),
            (_c.lib.vs_pcl_set_strict_header, int(strict)),
            (_c.lib.vs_pcl_set_jobs, jobs),
        ]
        if buffer_kib is not None:
            settings.append((_c.lib.vs_pcl_set_buffer_kib, buffer_kib))
        for setter, value in settings:
            if result != _c.OK:
                break
            result = setter(self._handle, value)
        if result != _c.OK:
            failed = _error(self._handle, result)
            self.close()
            raise failed

    def close(self) -> None:
        """Frees the converter; closing it again does nothing."""
        if self._handle:
            _c.lib.vs_pcl_close(self._handle)
            self._handle = ctypes.c_void_p()

    def __enter__(self) -> "Converter":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()

    def convert(self, source: Source) -> str:
        """The letter's text; what it holds in memory: see vs_pcl.convert."""
        handle = self._handle
        src = _OpenSource(source, handle)

        def work(stop: threading.Event) -> str:
            with src:
                text, size = ctypes.c_void_p(), ctypes.c_size_t()
                result = _c.lib.vs_pcl_convert_to_buffer(
                    handle, ctypes.byref(src.struct), ctypes.byref(text), ctypes.byref(size)
                )
                try:
                    if result != _c.OK:
                        raise _error(handle, result, src.name)
                    if size.value == 0:
                        return ""
                    parts = _calls.decode(memoryview((ctypes.c_char * size.value).from_address(text.value)), stop)
                finally:
                    _c.lib.vs_pcl_free(text)
            return parts[0] if len(parts) == 1 else "".join(parts)

        return _calls.run(handle, work, src.size)

    def convert_file(self, source: Source, destination: Destination) -> None:
        """The letter's text into a path or a binary file object: see
        vs_pcl.convert_file."""
        handle = self._handle
        out = _Destination(destination)
        src = _OpenSource(source, handle)

        def work(_stop: threading.Event) -> None:
            with src, out:
                if out.path is not None:
                    result = _c.lib.vs_pcl_convert_to_path(handle, ctypes.byref(src.struct), out.path)
                elif out.writer is None:
                    result = _c.lib.vs_pcl_convert_to_fd(handle, ctypes.byref(src.struct), out.fd)
                else:
                    result = _c.lib.vs_pcl_convert(handle, ctypes.byref(src.struct), out.function, None)
                    failed = out.writer.error
                    if failed is not None:
                        if isinstance(failed, OSError) and failed.filename is None:
                            failed.filename = out.name
                        raise failed
                if result != _c.OK:
                    raise _error(handle, result, src.name, out.name)

        _calls.run(handle, work, src.size)

    def detect(self, source: Source) -> Detection:
        """Whether the source is a letter, and if not, why; reads only the
        start of it.  On the calling thread: it is quick."""
        with _OpenSource(source, self._handle, limit=_DETECT_BYTES) as src:
            result = _c.lib.vs_pcl_detect(self._handle, ctypes.byref(src.struct))
            if result == _c.OK:
                return Detection(True, _c.lib.vs_pcl_module_format_name(self._handle).decode())
            if result == _c.NOT_LETTER:
                return Detection(False, _c.lib.vs_pcl_message(self._handle).decode())
            raise _error(self._handle, result, src.name)

    def trace(self, source: Source) -> str:
        """Every So routine call of the module, one line each."""
        handle = self._handle
        src = _OpenSource(source, handle)

        def work(_stop: threading.Event) -> str:
            parts: List[bytes] = []

            def take(_context: Any, data: int, size: int) -> int:
                try:
                    parts.append(ctypes.string_at(data, size))
                    return 0
                except BaseException as failed:  # out of memory: kept, and raised below
                    kept.append(failed)
                    return 1

            kept: List[BaseException] = []
            with src:
                result = _c.lib.vs_pcl_trace(handle, ctypes.byref(src.struct), _c.WRITE_FN(take), None)
            if kept:
                raise kept[0]
            if result != _c.OK:
                raise _error(handle, result, src.name)
            return b"".join(parts).decode("ascii")

        return _calls.run(handle, work, src.size)

    def module_info(self) -> Dict[str, Any]:
        """The module's path, version, format name and information codes."""

        def info(code: int) -> Optional[bytes]:
            # The library refuses a buffer narrower than the code's value,
            # so the narrowest it fills is the value's width; it refuses
            # every buffer for a code past the last.
            buffer = ctypes.create_string_buffer(16)
            for width in range(1, len(buffer) + 1):
                if _c.lib.vs_pcl_module_info(self._handle, code, buffer, width) == _c.OK:
                    return buffer.raw[:width]
            return None

        codes = {}
        code = 1
        while (raw := info(code)) is not None:
            codes[code] = raw.split(b"\0")[0].decode() if code in (8, 9) else int.from_bytes(raw, sys.byteorder)
            code += 1
        return {
            "path": _c.lib.vs_pcl_module_path(self._handle).decode(),
            "version": _c.lib.vs_pcl_module_version(self._handle).decode(),
            "format_name": _c.lib.vs_pcl_module_format_name(self._handle).decode(),
            "info": codes,
        }


_converters = threading.local()


def _converter(encoding: Any, strict: Any, buffer_kib: Any, jobs: Any = 0) -> Converter:
    # One converter per thread and settings: the module stays loaded, and a
    # converter's message is only ever read by the thread that converted.
    encoding, strict, buffer_kib, jobs = _settings(encoding, strict, buffer_kib, jobs)
    cache = getattr(_converters, "by_settings", None)
    if cache is None:
        cache = _converters.by_settings = {}
    key = (encoding.lower(), strict, buffer_kib, jobs)
    if key not in cache:
        cache[key] = Converter(encoding, strict, buffer_kib, jobs=jobs)
    return cache[key]


def convert(
    source: Source,
    *,
    encoding: str = "cp437",
    strict: bool = True,
    buffer_kib: Optional[int] = None,
    jobs: int = 0,
) -> str:
    """The letter's text, every line ended by a newline.

    The library converts with the GIL released, into one block of UTF-8
    text; the str is decoded from that block, holding the GIL, and the
    block is freed.  A letter of 4 MiB or more from a path or a file object
    (a stream is first spooled to a temporary file) converts in pieces on
    `jobs` threads the library starts for the call (0, the default: one per
    CPU this process may run on; 1: the calling thread alone), to the same
    text; meanwhile the pieces' texts are held beside the block.  Bytes
    convert on the calling thread.  Threads that each convert large letters
    at once may pass jobs=1, so as not to start more threads than there are
    CPUs.  At its peak convert() holds the UTF-8 text (about the letter's
    size) and the str (one, two or four bytes a character, after its
    widest: code page 437's box-drawing characters make it two), some three
    times the letter: 200 MB for a 64 MiB letter.  A text over 32 MiB is
    decoded in parts, so that Ctrl-C can stop the decode too, and the parts
    joined once the block is freed: up to four times the letter then.  For
    a text too large for that, convert_file() holds 64 KiB at a time.

    Called on the main thread with a letter of 1 MiB or more, the call runs
    on a helper thread while the main thread waits, so that Ctrl-C (or any
    signal handler's exception) stops it within some 50 ms and is raised
    once the library has stopped and freed what it held.
    """
    return _converter(encoding, strict, buffer_kib, jobs).convert(source)


def convert_file(
    source: Source,
    destination: Destination,
    *,
    encoding: str = "cp437",
    strict: bool = True,
    buffer_kib: Optional[int] = None,
    jobs: int = 0,
) -> None:
    """Writes the letter's UTF-8 text to a path or a binary file object,
    64 KiB at a time, in pieces on `jobs` threads as convert() does.

    A path (str or os.PathLike) gets the whole text or nothing: the text is
    written beside it and renamed over it only when complete, so on any
    error, or Ctrl-C, a file already there stands as it was and nothing new
    is left.  A destination that is the source, also through a link, is
    refused with ValueError before anything is written; a device or a FIFO
    is written in place.  A plain file object (io.FileIO, or the
    io.BufferedWriter or io.BufferedRandom open() gives over one) is
    flushed, written at its position through its descriptor, and left past
    the text; any other binary file object (io.BytesIO, gzip.open, a
    socket's file) gets the text through its write(), which may take part
    of each chunk (answering how much) or answer None for all; an exception
    it raises stops the conversion and is raised.  A failed write raises
    OSError naming the destination; a text-mode file is refused.
    """
    _converter(encoding, strict, buffer_kib, jobs).convert_file(source, destination)


def _many(sources: Any, to_files: bool, progress: Any, settings: Tuple[str, bool, int, int]) -> Iterator[Conversion]:
    if isinstance(sources, (str, bytes, bytearray, memoryview, os.PathLike)) or callable(getattr(sources, "read", None)):
        raise TypeError("give an iterable of sources (for one source, convert() or convert_file())")
    if progress is not None and not callable(progress):
        raise TypeError(f"progress must be callable, not {type(progress).__name__}")
    total = len(sources) if isinstance(sources, Sized) else None
    pairs = ((source, destination) for source, destination in sources) if to_files else ((s, None) for s in sources)
    return _batch.run(pairs, settings, progress, total)


def convert_many(
    sources: Iterable[Source],
    *,
    jobs: int = 0,
    progress: Optional[Callable[[int, Optional[int]], Any]] = None,
    encoding: str = "cp437",
    strict: bool = True,
    buffer_kib: Optional[int] = None,
) -> Iterator[Conversion]:
    """Converts many sources on the library's threads, yielding a
    Conversion for each in input order: its text, or the exception convert()
    would have raised for it (a source refused before conversion too), and
    its verdict.

    jobs threads convert (0, the default: one per CPU this process may run
    on), each letter on one thread, without the GIL; this thread takes the
    results several at a time.  The sources are read from the iterable as
    the conversions go, at most some thousand ahead of what has been
    yielded, and at most 16 texts a thread wait; a source given as bytes
    or a file object must not change until its result is yielded.
    progress(done, total), when given, is called before each result is
    yielded, total being len(sources) or None.  Ctrl-C raises
    KeyboardInterrupt within some 50 ms; a generator closed or dropped
    before its end stops the conversions and frees what they held.
    """
    settings = _settings(encoding, strict, buffer_kib, jobs)
    return _many(sources, False, progress, settings)


def convert_files(
    pairs: Iterable[Tuple[Source, Union[str, "os.PathLike[str]"]]],
    *,
    jobs: int = 0,
    progress: Optional[Callable[[int, Optional[int]], Any]] = None,
    encoding: str = "cp437",
    strict: bool = True,
    buffer_kib: Optional[int] = None,
) -> Iterator[Conversion]:
    """convert_many() for (source, destination path) pairs: each text is
    written to its path as convert_file() writes it (whole or not at all,
    the source refused as its own destination), and each Conversion's text
    is None."""
    settings = _settings(encoding, strict, buffer_kib, jobs)
    return _many(pairs, True, progress, settings)


def detect(source: Source, *, strict: bool = True) -> Detection:
    """Whether the source is a letter, and if not, why."""
    return _converter("cp437", strict, None).detect(source)


def trace(source: Source, *, strict: bool = True) -> str:
    """Every So routine call of the module, one line each."""
    return _converter("cp437", strict, None).trace(source)


def module_info() -> Dict[str, Any]:
    """The module's path, version, format name and information codes."""
    return _converter("cp437", True, None).module_info()
