"""PC File 5.0 letters to text, through the libvs_pcl filter module.

A source is a path (str or os.PathLike), the document's bytes
(bytes, bytearray, memoryview) or a binary file object.  Every function
takes the converter's settings as keywords: encoding ("cp437", "latin1" or
"raw"), strict (the stored letters' header check, on by default),
buffer_kib (the module's read buffer) and jobs (the threads convert() may
cut a large letter over).  Threads may convert at once.
"""
import ctypes
import errno as _errno
import os
import sys
import threading
from typing import Any, BinaryIO, Dict, NamedTuple, Union

from . import _library as _c

__all__ = [
    "Converter",
    "Detection",
    "NotALetterError",
    "ModuleLoadError",
    "convert",
    "convert_file",
    "detect",
    "trace",
    "module_info",
]

Source = Union[str, bytes, bytearray, memoryview, "os.PathLike[str]", BinaryIO]


class NotALetterError(ValueError):
    """The source is not a PC File 5.0 letter; the message says why."""


class ModuleLoadError(OSError):
    """The filter module could not be found or loaded."""


class Detection(NamedTuple):
    letter: bool
    reason: str  # the format name for a letter, else why it is not one


def _raise(handle: ctypes.c_void_p, result: int, filename: Any = None) -> None:
    message = _c.lib.vs_pcl_message(handle).decode("utf-8", "replace")
    if result == _c.NOT_LETTER:
        raise NotALetterError(message)
    if result == _c.IO_ERROR:
        code = _c.lib.vs_pcl_errno(handle) or _errno.EIO
        raise OSError(code, os.strerror(code), filename)
    if result == _c.NO_MEMORY:
        raise MemoryError(message)
    if result == _c.MODULE_ERROR:
        raise ModuleLoadError(message)
    raise ValueError(message)


class _OpenSource:
    """A Python source as a vs_pcl_source, keeping what it points at alive."""

    def __init__(self, source: Source) -> None:
        self.struct = _c.Source()
        self.filename = None
        self._keep: Any = None
        if isinstance(source, (str, os.PathLike)):
            self.filename = os.fspath(source)
            self.struct.kind = _c.SOURCE_PATH
            self.struct.path = os.fsencode(self.filename)
            return
        if isinstance(source, (bytes, bytearray, memoryview)):
            data = bytes(source) if not isinstance(source, bytes) else source
            self._keep = data
            self.struct.kind = _c.SOURCE_MEMORY
            self.struct.data = ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p)
            self.struct.size = len(data)
            return
        try:
            fd = source.fileno()
        except (AttributeError, OSError, ValueError):
            fd = -1
        if fd >= 0:
            self.struct.kind = _c.SOURCE_FD
            self.struct.fd = fd
            self.filename = getattr(source, "name", None)
            return
        data = source.read()
        if not isinstance(data, bytes):
            raise TypeError("a file source must be opened in binary mode")
        self.__init__(data)


class Converter:
    """One converter: its own settings; one thread at a time."""

    def __init__(
        self,
        encoding: str = "cp437",
        strict: bool = True,
        buffer_kib: int = 64,
        module_path: Union[str, "os.PathLike[str]", None] = None,
        jobs: int = 0,
    ) -> None:
        self._handle = ctypes.c_void_p()
        path = os.fsencode(module_path) if module_path is not None else None
        result = _c.lib.vs_pcl_open(path, ctypes.byref(self._handle))
        if result != _c.OK:
            try:
                _raise(self._handle, result)
            finally:
                self.close()
        if not 0 < buffer_kib < 1 << 32:
            self.close()
            raise ValueError(f"buffer_kib {buffer_kib} out of range")
        if not 0 <= jobs < 1 << 32:
            self.close()
            raise ValueError(f"jobs {jobs} out of range")
        settings = (
            (_c.lib.vs_pcl_set_encoding, encoding.encode()),
            (_c.lib.vs_pcl_set_strict_header, int(bool(strict))),
            (_c.lib.vs_pcl_set_buffer_kib, buffer_kib),
            (_c.lib.vs_pcl_set_jobs, jobs),
        )
        for setter, value in settings:
            if setter(self._handle, value) != _c.OK:
                message = _c.lib.vs_pcl_message(self._handle).decode()
                self.close()
                raise ValueError(message)

    def close(self) -> None:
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
        src = _OpenSource(source)
        text, size = ctypes.c_void_p(), ctypes.c_size_t()
        result = _c.lib.vs_pcl_convert_to_buffer(
            self._handle, ctypes.byref(src.struct), ctypes.byref(text), ctypes.byref(size)
        )
        if result != _c.OK:
            _raise(self._handle, result, src.filename)
        try:
            if size.value == 0:
                return ""
            block = (ctypes.c_char * size.value).from_address(text.value)
            # Raw text keeps bytes 128-255 as they are: they come back as
            # surrogates, and encode back to the same bytes.
            return str(memoryview(block), "utf-8", "surrogateescape")
        finally:
            _c.lib.vs_pcl_free(text)

    def convert_file(self, source: Source, destination: Union[str, "os.PathLike[str]", BinaryIO]) -> None:
        src = _OpenSource(source)
        if isinstance(destination, (str, os.PathLike)):
            with open(destination, "wb") as out:
                self._convert_to(src, out.fileno(), destination)
            return
        destination.flush()
        self._convert_to(src, destination.fileno(), getattr(destination, "name", None))

    def _convert_to(self, src: _OpenSource, fd: int, name: Any) -> None:
        result = _c.lib.vs_pcl_convert_to_fd(self._handle, ctypes.byref(src.struct), fd)
        if result != _c.OK:
            written_error = result == _c.IO_ERROR and b"cannot write" in _c.lib.vs_pcl_message(self._handle)
            _raise(self._handle, result, name if written_error else src.filename)

    def detect(self, source: Source) -> Detection:
        src = _OpenSource(source)
        result = _c.lib.vs_pcl_detect(self._handle, ctypes.byref(src.struct))
        if result == _c.OK:
            return Detection(True, _c.lib.vs_pcl_module_format_name(self._handle).decode())
        if result == _c.NOT_LETTER:
            return Detection(False, _c.lib.vs_pcl_message(self._handle).decode())
        _raise(self._handle, result, src.filename)
        raise AssertionError("unreachable")

    def trace(self, source: Source) -> str:
        src = _OpenSource(source)
        parts = []

        def take(_context: Any, data: int, size: int) -> int:
            parts.append(ctypes.string_at(data, size))
            return 0

        result = _c.lib.vs_pcl_trace(self._handle, ctypes.byref(src.struct), _c.WRITE_FN(take), None)
        if result != _c.OK:
            _raise(self._handle, result, src.filename)
        return b"".join(parts).decode("ascii")

    def module_info(self) -> Dict[str, Any]:
        def info(code: int, width: int) -> bytes:
            buffer = ctypes.create_string_buffer(16)
            _c.lib.vs_pcl_module_info(self._handle, code, buffer, 16)
            return buffer.raw[:width]

        codes = {}
        for code, width in enumerate((2, 2, 2, 2, 2, 2, 2, 12, 9, 2, 2, 4, 4), start=1):
            raw = info(code, width)
            codes[code] = raw.split(b"\0")[0].decode() if code in (8, 9) else int.from_bytes(raw, sys.byteorder)
        return {
            "path": _c.lib.vs_pcl_module_path(self._handle).decode(),
            "version": _c.lib.vs_pcl_module_version(self._handle).decode(),
            "format_name": _c.lib.vs_pcl_module_format_name(self._handle).decode(),
            "info": codes,
        }


_converters = threading.local()


def _converter(encoding: str, strict: bool, buffer_kib: int, jobs: int = 0) -> Converter:
    # One converter per thread and settings: the module stays loaded.
    cache = getattr(_converters, "by_settings", None)
    if cache is None:
        cache = _converters.by_settings = {}
    key = (encoding.lower(), bool(strict), buffer_kib, jobs)
    if key not in cache:
        cache[key] = Converter(encoding, strict, buffer_kib, jobs=jobs)
    return cache[key]


def convert(
    source: Source, *, encoding: str = "cp437", strict: bool = True, buffer_kib: int = 64, jobs: int = 0
) -> str:
    """The letter's text, every line ended by a newline.

    The library converts with the GIL released, into one block of UTF-8
    text; the str is decoded from that block in one pass, holding the GIL,
    and the block is freed.  A letter of 4 MiB or more from a path or a
    file object with a descriptor converts in pieces on `jobs` threads the
    library starts for the call (0, the default: one per CPU this process
    may run on; 1: the calling thread alone), to the same text; meanwhile
    the pieces' texts are held beside the block.  Bytes convert on the
    calling thread.  Threads that each convert large letters at once may
    pass jobs=1, so as not to start more threads than there are CPUs.  At
    its peak convert() holds the UTF-8 text (about the letter's size) and
    the str (one, two or four bytes a character, after its widest: code
    page 437's box-drawing characters make it two), some three times the
    letter: 200 MB for a 64 MiB letter.
    A bytearray or memoryview source is copied to bytes first.  For a text
    too large for that, convert_file() holds 64 KiB at a time.
    """
    return _converter(encoding, strict, buffer_kib, jobs).convert(source)


def convert_file(
    source: Source,
    destination: Union[str, "os.PathLike[str]", BinaryIO],
    *,
    encoding: str = "cp437",
    strict: bool = True,
    buffer_kib: int = 64,
) -> None:
    """Writes the letter's UTF-8 text to a path or a binary file object."""
    _converter(encoding, strict, buffer_kib).convert_file(source, destination)


def detect(source: Source, *, strict: bool = True) -> Detection:
    """Whether the source is a letter, and if not, why."""
    return _converter("cp437", strict, 64).detect(source)


def trace(source: Source, *, strict: bool = True) -> str:
    """Every So routine call of the module, one line each."""
    return _converter("cp437", strict, 64).trace(source)


def module_info() -> Dict[str, Any]:
    """The module's path, version, format name and information codes."""
    return _converter("cp437", True, 64).module_info()
