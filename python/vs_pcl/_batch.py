"""Many sources converted on the library's threads (vs_pcl_batch_*), each
result yielded in input order.

The library converts without the GIL; this thread takes it once a call of
vs_pcl_batch_next, for a run of results, not once a letter.  That call
waits briefly at a time, so that on the main thread Ctrl-C is raised
within some 50 ms; closing the generator, however it ends, closes the
batch, which stops what converts and frees what it holds.
"""
import collections
import ctypes
import os
import threading
from typing import Any, Callable, Deque, Dict, Iterable, Iterator, List, NamedTuple, Optional, Set, Tuple

from . import _calls
from . import _library as _c
from ._errors import error, error_of
from ._sources import OpenSource
from ._sources import _path_bytes as path_bytes

# Results taken by one call, and how long it waits at a time.
FETCH = 256
WAIT_MS = 50
# Sources added ahead of the results taken, at most: enough that the
# library's threads never wait for this one, little enough to hold.
AHEAD = 1024
# A text this long or longer is decoded in place, in parts (see _calls).
DECODE_IN_PLACE = 1 << 20

_VERDICTS = {_c.OK: "letter", _c.NOT_LETTER: "not-letter", _c.NOT_LETTER_LOOSE_HEADER: "loose-header"}


class Conversion(NamedTuple):
    """One source's result: its text, or the exception convert() (or
    convert_file()) would have raised for it.  verdict is "letter",
    "not-letter", "loose-header" (a letter only to the loose check) or
    "failed"."""

    source: Any
    text: Optional[str]
    error: Optional[BaseException]
    verdict: str


class _Entry:
    """A source in input order: given to the library, or refused here."""

    __slots__ = ("source", "opened", "name", "destination", "refused", "keep", "new")

    def __init__(self, source: Any) -> None:
        self.source = source
        self.opened: Optional[OpenSource] = None
        self.name: Any = None
        self.destination: Any = None  # the output path as given, for convert_files
        self.refused: Optional[BaseException] = None
        self.keep: Any = None  # the path's bytes, while the library copies them
        self.new = False  # its destination stood for nothing in a listing of its folder


def _text(result: _c.BatchResult) -> str:
    if result.size == 0:
        return ""
    if result.size < DECODE_IN_PLACE:
        return ctypes.string_at(result.text, result.size).decode("utf-8", "surrogateescape")
    block = memoryview((ctypes.c_char * result.size).from_address(result.text))
    parts = _calls.decode(block, threading.Event())
    return parts[0] if len(parts) == 1 else "".join(parts)


def _fill(entry: _Entry, struct: _c.Source, handle: ctypes.c_void_p) -> None:
    """The entry's source as the library takes it; raises what convert()
    would for a source it refuses."""
    source = entry.source
    if isinstance(source, (str, os.PathLike)):
        # No stat, unlike OpenSource: a path needs nothing more here.
        entry.name, entry.keep = path_bytes(source, "source")
        struct.kind = _c.SOURCE_PATH
        struct.path = entry.keep
    else:
        entry.opened = OpenSource(source, handle)
        entry.name = entry.opened.name
        ctypes.memmove(ctypes.addressof(struct), ctypes.addressof(entry.opened.struct), ctypes.sizeof(struct))


def run(
    pairs: Iterable[Tuple[Any, Any]],
    settings: Tuple[str, bool, Optional[int], int],
    progress: Optional[Callable[[int, Optional[int]], Any]],
    total: Optional[int],
) -> Iterator[Conversion]:
    """The generator behind convert_many and convert_files: `pairs` gives
    each source and its output path (None: the text is wanted)."""
    from . import Converter  # the package's, once it is imported

    pairs = iter(pairs)
    converter = Converter(*settings[:3], jobs=settings[3])
    handle = converter._handle
    batch = ctypes.c_void_p()
    order: Deque[_Entry] = collections.deque()
    listed: Dict[bytes, Optional[Set[bytes]]] = {}
    done = 0

    def given(conversion: Conversion) -> Conversion:  # counted as it goes out
        nonlocal done
        done += 1
        if progress is not None:
            progress(done, total)
        return conversion

    def refused_in_front() -> Iterator[Conversion]:  # what was refused here comes in its place
        while order and order[0].refused is not None:
            entry = order.popleft()
            yield given(Conversion(entry.source, None, entry.refused, "failed"))

    try:
        result = _c.lib.vs_pcl_batch_open(handle, ctypes.byref(batch))
        if result != _c.OK:
            raise error(handle, result)
        got = (_c.BatchResult * FETCH)()
        count = ctypes.c_size_t()
        exhausted = False
        while True:
            if not exhausted and len(order) < AHEAD // 2:
                exhausted = _add(pairs, order, batch, handle, AHEAD - len(order), listed)
            yield from refused_in_front()  # before any wait
            if not order:
                if exhausted:
                    return
                continue
            result = _c.lib.vs_pcl_batch_next(batch, WAIT_MS, got, FETCH, ctypes.byref(count))
            if result != _c.OK:
                raise error(handle, result)
            for i in range(count.value):
                yield from refused_in_front()  # between the library's
                entry = order.popleft()
                if entry.opened is not None:
                    entry.opened.close()
                r = got[i]
                if r.result == _c.OK:
                    text = _text(r) if entry.destination is None else None
                    conversion = Conversion(entry.source, text, None, "letter")
                else:
                    failed = error_of(r.extended, r.error, r.message, entry.name, entry.destination)
                    conversion = Conversion(entry.source, None, failed, _VERDICTS.get(r.extended, "failed"))
                yield given(conversion)
    finally:
        _c.lib.vs_pcl_batch_close(batch)  # stops and frees: the sources are ours again
        for entry in order:
            if entry.opened is not None:
                entry.opened.close()
        converter.close()


def _at(array: Any, index: int, kind: Any) -> Any:
    """A pointer to array[index], as a function taking `kind *` wants it."""
    return ctypes.cast(ctypes.addressof(array) + index * ctypes.sizeof(kind), ctypes.POINTER(kind))


def _absent(destination: bytes, listed: Dict[bytes, Optional[Set[bytes]]]) -> bool:
    """Whether a listing of the destination's folder, made once a batch,
    lacks its name: the library then makes it new, with no look-up of its
    own, as pcl2txt -d does for what its listing lacks."""
    folder, name = os.path.split(destination)
    if folder not in listed:
        try:
            listed[folder] = set(os.listdir(folder or b"."))
        except OSError:  # the library tells why
            listed[folder] = None
    names = listed[folder]
    return names is not None and name not in names


def _add(
    pairs: Iterator[Tuple[Any, Any]],
    order: Deque[_Entry],
    batch: ctypes.c_void_p,
    handle: ctypes.c_void_p,
    room: int,
    listed: Dict[bytes, Optional[Set[bytes]]],
) -> bool:
    """Up to `room` more sources from `pairs` into `order` and the batch;
    True once `pairs` is exhausted."""
    entries: List[_Entry] = []
    structs = (_c.Source * room)()
    outputs = (ctypes.c_char_p * room)()
    wants_outputs = False
    exhausted = False
    for source, destination in pairs:
        entry = _Entry(source)
        order.append(entry)
        try:
            if destination is not None:
                if not isinstance(destination, (str, os.PathLike)):
                    raise TypeError(f"a destination here is a str or os.PathLike path, not {type(destination).__name__}")
                entry.destination, outputs[len(entries)] = path_bytes(destination, "destination")
                entry.new = _absent(outputs[len(entries)], listed)
                wants_outputs = True
            _fill(entry, structs[len(entries)], handle)
        except Exception as refused:  # as convert() would raise it, in its place
            entry.refused = refused
            if entry.opened is not None:
                entry.opened.close()
                entry.opened = None
            continue
        entries.append(entry)
        if len(entries) == room:
            break
    else:
        exhausted = True
    # One add for each run of outputs alike new or not.
    start = 0
    while start < len(entries):
        end = start + 1
        while end < len(entries) and entries[end].new == entries[start].new:
            end += 1
        result = _c.lib.vs_pcl_batch_add(
            batch,
            _at(structs, start, _c.Source),
            _at(outputs, start, ctypes.c_char_p) if wants_outputs else None,
            _c.OUTPUT_NEW if entries[start].new else 0,
            end - start,
        )
        if result != _c.OK:
            raise error(handle, result)
        start = end
    return exhausted

