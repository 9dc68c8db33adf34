"""Python's sources and destinations as the library takes them.

A source is a path, the document's bytes, or a file object: a plain file
(one whose bytes are the file's own) is read by the library through its
descriptor, any other object through its read(), here.  A destination is a
path (the library's safe output), a plain file's descriptor, or any binary
file object's write().  Types are checked here, before ctypes sees them: it
would cut a path at a NUL, or take the bytes of a text-mode file.
"""
import ctypes
import errno
import io
import os
import stat
from typing import Any, Optional, Tuple

from . import _errors
from . import _library as _c

# A file object that is not a plain file is read this much at a time; past
# SPOOL_FROM what it gives goes to a temporary file rather than memory, so
# that convert_file() holds little whatever the stream, and the library may
# cut the letter into pieces as it does a file's.
READ_CHUNK = 1 << 20
SPOOL_FROM = 4 << 20


def _path_bytes(path: Any, what: str) -> Tuple[Any, bytes]:
    """The path as given (for messages) and as the library takes it."""
    given = os.fspath(path)
    encoded = os.fsencode(given)
    if b"\0" in encoded:
        raise ValueError(f"embedded null byte in the {what}'s path")
    return given, encoded


def _plain_file(f: Any, buffered: Tuple[type, ...]) -> Optional[int]:
    """The descriptor of a file object whose bytes are its file's: an
    io.FileIO, or one of `buffered` over one.  Exact types: a subclass may
    change what read() or write() do."""
    raw = f.raw if type(f) in buffered else f
    return raw.fileno() if type(raw) is io.FileIO else None


class OpenSource:
    """A Python source as a vs_pcl_source, for one call; close() after it.

    `name` is what an OSError about the source names; `size` is the bytes
    to convert when known (None for a stream or a device).  A file object
    read through its descriptor is put back where it was by close(); one
    read through read() is left at its end.
    """

    def __init__(self, source: Any, handle: ctypes.c_void_p, limit: Optional[int] = None) -> None:
        self.struct = _c.Source()
        self.name: Any = None
        self.size: Optional[int] = None
        self._keep: Any = None  # what struct points into
        self._put_back: Optional[Tuple[int, int]] = None  # a descriptor and its offset
        self._spool = -1
        try:
            if isinstance(source, (str, os.PathLike)):
                self._path(source)
            elif isinstance(source, (bytes, bytearray, memoryview)):
                self._memory(source)
            elif callable(getattr(source, "read", None)):
                self._file(source, handle, limit)
            else:
                raise TypeError(
                    "a source is a str or os.PathLike path, the document's bytes (bytes, bytearray,"
                    f" memoryview) or a binary file object, not {type(source).__name__}"
                )
        except BaseException:
            self.close()
            raise

    def __enter__(self) -> "OpenSource":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def close(self) -> None:
        if self._put_back is not None:
            fd, offset = self._put_back
            self._put_back = None
            os.lseek(fd, offset, os.SEEK_SET)
        if self._spool >= 0:
            os.close(self._spool)
            self._spool = -1
        self._keep = None

    def _path(self, path: Any) -> None:
        self.name, encoded = _path_bytes(path, "source")
        self._keep = encoded
        self.struct.kind = _c.SOURCE_PATH
        self.struct.path = encoded
        try:
            status = os.stat(encoded)
        except OSError:
            self.size = 0  # the library tells why, at once
            return
        self.size = status.st_size if stat.S_ISREG(status.st_mode) else None

    def _memory(self, data: Any) -> None:
        view = memoryview(data)
        self.size = view.nbytes
        self.struct.kind = _c.SOURCE_MEMORY
        self.struct.size = view.nbytes
        if view.nbytes == 0:
            return
        if isinstance(view.obj, bytes) and view.c_contiguous and view.nbytes == len(view.obj):
            self._keep = view.obj
            self.struct.data = ctypes.cast(ctypes.c_char_p(view.obj), ctypes.c_void_p)
        elif not view.readonly and view.c_contiguous:
            # Points into the caller's buffer, which cannot be resized while
            # this export holds it.
            self._keep = (ctypes.c_char * view.nbytes).from_buffer(view)
            self.struct.data = ctypes.addressof(self._keep)
        else:  # a slice of bytes, a view that is not contiguous: copied
            self._memory(view.tobytes())

    def _file(self, f: Any, handle: ctypes.c_void_p, limit: Optional[int]) -> None:
        self.name = getattr(f, "name", None)
        fd = _plain_file(f, (io.BufferedReader, io.BufferedRandom))
        if fd is not None and f.readable():
            status = os.fstat(fd)
            if stat.S_ISREG(status.st_mode):
                if f.writable():
                    f.flush()  # what it holds unwritten is part of the document
                # A buffered reader has read ahead of its position: the
                # library reads from the position, and the descriptor goes
                # back to where the reader's buffer expects it after.
                self._put_back = (fd, os.lseek(fd, 0, os.SEEK_CUR))
                offset = f.tell()
                os.lseek(fd, offset, os.SEEK_SET)
                self.struct.kind = _c.SOURCE_FD
                self.struct.fd = fd
                self.size = max(status.st_size - offset, 0)
                return
        self._read(f, handle, limit)

    def _read(self, f: Any, handle: ctypes.c_void_p, limit: Optional[int]) -> None:
        data = bytearray()
        total = 0
        while limit is None or total < limit:
            chunk = f.read(READ_CHUNK)
            if not isinstance(chunk, (bytes, bytearray, memoryview)):
                raise TypeError(
                    f"a file source must be opened in binary mode: its read() gave {type(chunk).__name__}, not bytes"
                )
            if not chunk:
                break
            total += memoryview(chunk).nbytes
            if self._spool >= 0:
                self._spool_write(chunk)
                continue
            data += chunk
            if len(data) >= SPOOL_FROM:
                fd = ctypes.c_int(-1)
                result = _c.lib.vs_pcl_temporary_file(handle, ctypes.byref(fd))
                if result != _c.OK:
                    raise _errors.error(handle, result, self.name)
                self._spool = fd.value
                self._spool_write(data)
                data = bytearray()
        if self._spool < 0:
            self._memory(data)
            return
        os.lseek(self._spool, 0, os.SEEK_SET)
        self.struct.kind = _c.SOURCE_FD
        self.struct.fd = self._spool
        self.size = total

    def _spool_write(self, chunk: Any) -> None:
        view = memoryview(chunk).cast("B")
        try:
            while view:
                view = view[os.write(self._spool, view) :]
        except OSError as failed:
            raise OSError(failed.errno, f"cannot spool the source into a temporary file: {failed.strerror}",
                          self.name) from None


class Writer:
    """The write callback that gives a file object's write() the text: each
    chunk whole, through short writes; an exception is kept for the caller
    and stops the library (the callback then is not called again)."""

    def __init__(self, destination: Any) -> None:
        self._write = destination.write
        # A raw file answers None when it would block; others, when they
        # took everything (as many duck-typed write()s do).
        self._raw = isinstance(destination, io.RawIOBase)
        self.error: Optional[BaseException] = None

    def take(self, _context: Any, data: int, size: int) -> int:
        try:
            chunk = ctypes.string_at(data, size)
            while chunk:
                written = self._write(chunk)
                if written is None:
                    if self._raw:
                        raise BlockingIOError(errno.EAGAIN, "the destination would block")
                    break
                if not 0 < written <= len(chunk):
                    raise OSError(errno.EIO, f"the destination's write() took {written!r} of {len(chunk)} bytes")
                chunk = chunk[written:]
            return 0
        except BaseException as failed:  # even a KeyboardInterrupt: ctypes would print and drop it
            self.error = failed
            return 1


class Destination:
    """Where convert_file() writes: `path` (the library's safe output), `fd`
    (a plain file object's descriptor, at its position) or `writer`.  After
    the call, close() moves a plain file object past the text."""

    def __init__(self, destination: Any) -> None:
        self.path: Optional[bytes] = None
        self.fd = -1
        self.writer: Optional[Writer] = None
        self.function: Any = None  # the writer's take() as the library's callback
        self.name: Any = None
        self._file: Any = None
        if isinstance(destination, (str, os.PathLike)):
            self.name, self.path = _path_bytes(destination, "destination")
        elif isinstance(destination, (bytes, bytearray, memoryview)):
            raise TypeError(
                "a destination is a str or os.PathLike path or a binary file object, not bytes:"
                " give a bytes path as os.fsdecode(path) or a pathlib.Path"
            )
        elif isinstance(destination, io.TextIOBase):
            raise TypeError("a destination file object must be opened in binary mode: the text is written as UTF-8")
        elif not callable(getattr(destination, "write", None)):
            raise TypeError(
                f"a destination is a str or os.PathLike path or a binary file object, not {type(destination).__name__}"
            )
        else:
            self.name = getattr(destination, "name", None)
            fd = _plain_file(destination, (io.BufferedWriter, io.BufferedRandom))
            if fd is None:
                # The callback refers to the writer, not the writer to it:
                # no cycle holds the destination until the collector runs.
                self.writer = Writer(destination)
                self.function = _c.WRITE_FN(self.writer.take)
                return
            destination.flush()  # its own bytes first
            if destination.seekable():
                os.lseek(fd, destination.tell(), os.SEEK_SET)
                self._file = destination
            self.fd = fd

    def __enter__(self) -> "Destination":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def close(self) -> None:
        if self._file is not None:
            # The library wrote past the file object's idea of its
            # position: a seek to where the descriptor is makes them agree.
            self._file.seek(os.lseek(self.fd, 0, os.SEEK_CUR))
            self._file = None
