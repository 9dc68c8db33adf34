"""ctypes declarations of libvs_pcl_host, loaded from the package's folder.

ctypes releases the GIL around every foreign call, so conversions on
separate threads run in parallel.
"""
import ctypes
import os

_HERE = os.path.dirname(os.path.abspath(__file__))

# Result codes of vs_pcl_host.h.
OK, NOT_LETTER, IO_ERROR, NO_MEMORY, MODULE_ERROR, INVALID_ARGUMENT, STOPPED = range(7)
SOURCE_PATH, SOURCE_FD, SOURCE_MEMORY = 0, 1, 2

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


def _load() -> ctypes.CDLL:
    lib = ctypes.CDLL(os.path.join(_HERE, "libvs_pcl_host.so.1"))
    handle = ctypes.c_void_p
    src = ctypes.POINTER(Source)
    signatures = {
        "vs_pcl_open": (ctypes.c_int, [ctypes.c_char_p, ctypes.POINTER(handle)]),
        "vs_pcl_close": (None, [handle]),
        "vs_pcl_message": (ctypes.c_char_p, [handle]),
        "vs_pcl_errno": (ctypes.c_int, [handle]),
        "vs_pcl_set_encoding": (ctypes.c_int, [handle, ctypes.c_char_p]),
        "vs_pcl_set_strict_header": (ctypes.c_int, [handle, ctypes.c_int]),
        "vs_pcl_set_buffer_kib": (ctypes.c_int, [handle, ctypes.c_uint32]),
        "vs_pcl_set_jobs": (ctypes.c_int, [handle, ctypes.c_uint]),
        "vs_pcl_convert_to_fd": (ctypes.c_int, [handle, src, ctypes.c_int]),
        "vs_pcl_convert_to_buffer": (
            ctypes.c_int,
            [handle, src, ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t)],
        ),
        "vs_pcl_free": (None, [ctypes.c_void_p]),
        "vs_pcl_trace": (ctypes.c_int, [handle, src, WRITE_FN, ctypes.c_void_p]),
        "vs_pcl_detect": (ctypes.c_int, [handle, src]),
        "vs_pcl_module_path": (ctypes.c_char_p, [handle]),
        "vs_pcl_module_version": (ctypes.c_char_p, [handle]),
        "vs_pcl_module_format_name": (ctypes.c_char_p, [handle]),
        "vs_pcl_module_info": (
            ctypes.c_int,
            [handle, ctypes.c_uint16, ctypes.c_void_p, ctypes.c_size_t],
        ),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


lib = _load()
