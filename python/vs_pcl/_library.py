"""ctypes declarations of libvs_pcl_host, loaded from the package's folder.

ctypes releases the GIL around every foreign call, so conversions on
separate threads run in parallel, and other threads run while one converts.
"""
import ctypes
import os

_HERE = os.path.dirname(os.path.abspath(__file__))

# Results of vs_pcl_host.h: the primary ones the calls answer...
OK, NOT_LETTER, IO_ERROR, NO_MEMORY, MODULE_ERROR, INVALID_ARGUMENT, STOPPED = range(7)
# ...and the extended ones vs_pcl_extended_result tells them apart by.
NOT_LETTER_LOOSE_HEADER = NOT_LETTER | 1 << 8
IO_ERROR_OPEN = IO_ERROR | 1 << 8
IO_ERROR_READ = IO_ERROR | 2 << 8
IO_ERROR_SPOOL = IO_ERROR | 3 << 8
IO_ERROR_WRITE = IO_ERROR | 4 << 8
IO_ERROR_OUTPUT = IO_ERROR | 5 << 8
INVALID_ARGUMENT_SAME_FILE = INVALID_ARGUMENT | 1 << 8
STOPPED_INTERRUPT = STOPPED | 1 << 8


def primary(extended: int) -> int:
    return extended & 0xFF


SOURCE_PATH, SOURCE_FD, SOURCE_MEMORY = 0, 1, 2
OUTPUT_NEW = 1

WRITE_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)


class Source(ctypes.Structure):
    _fields_ = [
        ("kind", ctypes.c_int),
        ("path", ctypes.c_char_p),
        ("fd", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("size", ctypes.c_size_t),
        ("file", ctypes.c_void_p),
    ]


class BatchResult(ctypes.Structure):
    _fields_ = [
        ("index", ctypes.c_uint64),
        ("text", ctypes.c_void_p),
        ("size", ctypes.c_size_t),
        ("message", ctypes.c_char_p),
        ("result", ctypes.c_int32),
        ("extended", ctypes.c_int32),
        ("error", ctypes.c_int32),
    ]


def _load() -> ctypes.CDLL:
    lib = ctypes.CDLL(os.path.join(_HERE, "libvs_pcl_host.so.1"))
    handle = ctypes.c_void_p
    src = ctypes.POINTER(Source)
    signatures = {
        "vs_pcl_open": (ctypes.c_int, [ctypes.c_char_p, ctypes.POINTER(handle)]),
        "vs_pcl_close": (None, [handle]),
        "vs_pcl_message": (ctypes.c_char_p, [handle]),
        "vs_pcl_errno": (ctypes.c_int, [handle]),
        "vs_pcl_extended_result": (ctypes.c_int, [handle]),
        "vs_pcl_interrupt": (None, [handle]),
        "vs_pcl_set_encoding": (ctypes.c_int, [handle, ctypes.c_char_p]),
        "vs_pcl_set_strict_header": (ctypes.c_int, [handle, ctypes.c_int]),
        "vs_pcl_set_buffer_kib": (ctypes.c_int, [handle, ctypes.c_uint32]),
        "vs_pcl_set_jobs": (ctypes.c_int, [handle, ctypes.c_uint]),
        "vs_pcl_convert": (ctypes.c_int, [handle, src, WRITE_FN, ctypes.c_void_p]),
        "vs_pcl_convert_to_fd": (ctypes.c_int, [handle, src, ctypes.c_int]),
        "vs_pcl_convert_to_buffer": (
            ctypes.c_int,
            [handle, src, ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t)],
        ),
        "vs_pcl_free": (None, [ctypes.c_void_p]),
        "vs_pcl_convert_to_path": (ctypes.c_int, [handle, src, ctypes.c_char_p]),
        "vs_pcl_temporary_file": (ctypes.c_int, [handle, ctypes.POINTER(ctypes.c_int)]),
        "vs_pcl_trace": (ctypes.c_int, [handle, src, WRITE_FN, ctypes.c_void_p]),
        "vs_pcl_detect": (ctypes.c_int, [handle, src]),
        "vs_pcl_batch_open": (ctypes.c_int, [handle, ctypes.POINTER(handle)]),
        "vs_pcl_batch_add": (
            ctypes.c_int,
            [handle, src, ctypes.POINTER(ctypes.c_char_p), ctypes.c_uint, ctypes.c_size_t],
        ),
        "vs_pcl_batch_next": (
            ctypes.c_int,
            [handle, ctypes.c_uint32, ctypes.POINTER(BatchResult), ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)],
        ),
        "vs_pcl_batch_close": (None, [handle]),
        "vs_pcl_module_path": (ctypes.c_char_p, [handle]),
        "vs_pcl_module_version": (ctypes.c_char_p, [handle]),
        "vs_pcl_module_format_name": (ctypes.c_char_p, [handle]),
        "vs_pcl_module_info": (
            ctypes.c_int,
            [handle, ctypes.c_uint16, ctypes.c_void_p, ctypes.c_size_t],
        ),
    }
    for name, (restype, argtypes) in signatures.items():
        try:
            function = getattr(lib, name)
        except AttributeError:
            raise ImportError(f"{lib._name} has no {name}: it is older than this vs_pcl package") from None
        function.restype = restype
        function.argtypes = argtypes
    return lib


lib = _load()
