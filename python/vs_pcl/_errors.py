"""The library's results as Python's exceptions.

The extended result says what happened (which file an I/O error is about,
a refused output); the message is only ever shown, never read for that.
"""
import ctypes
import errno as _errno
import os
from typing import Any, Dict, Type

from . import _library as _c


class NotALetterError(ValueError):
    """The source is not a PC File 5.0 letter; the message says why."""


class ModuleLoadError(OSError):
    """The filter module could not be found or loaded."""


_EXCEPTIONS: Dict[int, Type[BaseException]] = {
    _c.NOT_LETTER: NotALetterError,
    _c.NO_MEMORY: MemoryError,
    _c.MODULE_ERROR: ModuleLoadError,
    _c.INVALID_ARGUMENT: ValueError,  # INVALID_ARGUMENT_SAME_FILE too, with the library's message
    _c.STOPPED: InterruptedError,  # only vs_pcl_interrupt stops it, when the caller has given up
}

# The I/O errors that are the destination's; every other one is the source's.
_DESTINATION_ERRORS = (_c.IO_ERROR_WRITE, _c.IO_ERROR_OUTPUT)


def error(handle: ctypes.c_void_p, result: int, source: Any = None, destination: Any = None) -> BaseException:
    """The exception for `result`, the answer of the last call on `handle`;
    `source` and `destination` are the names an OSError may carry."""
    extended = _c.lib.vs_pcl_extended_result(handle)
    if _c.primary(extended) != result:  # a converter that could not even be made
        extended = result
    return error_of(extended, _c.lib.vs_pcl_errno(handle), _c.lib.vs_pcl_message(handle), source, destination)


def error_of(extended: int, code: int, message: bytes, source: Any = None, destination: Any = None) -> BaseException:
    """The exception for an extended result, its errno and its message, as
    a batch hands them out for each source."""
    message = message.decode("utf-8", "replace")
    if _c.primary(extended) == _c.IO_ERROR:
        code = code or _errno.EIO
        name = destination if extended in _DESTINATION_ERRORS else source
        # The spool's message names the folder that failed, not the source.
        reason = message if extended == _c.IO_ERROR_SPOOL else os.strerror(code)
        return OSError(code, reason, name)
    return _EXCEPTIONS.get(_c.primary(extended), ValueError)(message)
