"""How a conversion runs so that Ctrl-C stops it at once, and the text is
decoded so that Ctrl-C can stop that too.

Python runs a signal's handler on the main thread, between its bytecodes:
not while that thread is inside a foreign call, which for a large letter
lasts seconds.  So on the main thread a conversion runs on a helper thread
while the main thread waits, briefly at a time, where the handler can run.
When the wait ends in an exception (KeyboardInterrupt, or whatever the
handler raised), the library is asked to stop, again and again until the
helper has ended (a request made before the call began is lost), and only
then does the exception go on: the helper does the whole call, closing and
freeing what it used, so nothing is left converting or allocated.
"""
import codecs
import threading
from typing import Callable, List, Optional, TypeVar

from . import _library as _c

# A document smaller than this converts on the calling thread: it takes
# milliseconds, less than a helper thread would cost in a batch of many.
INLINE_BELOW = 1 << 20
# How long the main thread waits at a time; Ctrl-C takes about this long.
WAIT = 0.05
# A text up to DECODE_WHOLE is decoded in one pass; a larger one in parts,
# each short enough that the main thread gets the GIL in between, and the
# decode stops when the caller has given up.
DECODE_WHOLE = 32 << 20
DECODE_PART = 16 << 20

T = TypeVar("T")


def run(handle: object, work: Callable[[threading.Event], T], size: Optional[int]) -> T:
    """work(stop) on the converter `handle`: on a helper thread when called
    on the main thread with a document of `size` bytes (None: unknown) of
    INLINE_BELOW or more.  `stop` is set once the caller has given up."""
    stop = threading.Event()
    if (size is not None and size < INLINE_BELOW) or threading.current_thread() is not threading.main_thread():
        return work(stop)
    finished = threading.Event()
    outcome: List[object] = []

    def helper() -> None:
        try:
            outcome.append(work(stop))
        except BaseException as failed:
            outcome.append(failed)
        finally:
            finished.set()

    thread = threading.Thread(target=helper, name="vs_pcl conversion", daemon=True)
    try:
        thread.start()
    except RuntimeError:  # no thread to be had (limits, memory): converts here
        return work(stop)
    try:
        while not finished.wait(WAIT):
            pass
    except BaseException:
        stop.set()
        while not finished.is_set():
            try:
                _c.lib.vs_pcl_interrupt(handle)
                finished.wait(0.005)
            except BaseException:
                pass  # a second Ctrl-C: the helper is still to be waited for
        raise
    thread.join()
    result = outcome.pop()
    if isinstance(result, BaseException):
        try:
            raise result
        finally:
            result = None  # no cycle through the traceback
    return result  # type: ignore[return-value]


def decode(block: memoryview, stop: threading.Event) -> List[str]:
    """The UTF-8 text as str parts, to be joined once the block is freed;
    none once `stop` is set.  Raw text keeps bytes 128-255 as they are:
    they come back as surrogates, and encode back to the same bytes."""
    if len(block) <= DECODE_WHOLE:
        return [str(block, "utf-8", "surrogateescape")]
    decoder = codecs.getincrementaldecoder("utf-8")("surrogateescape")
    parts = []
    for start in range(0, len(block), DECODE_PART):
        if stop.is_set():
            return []
        end = start + DECODE_PART
        parts.append(decoder.decode(block[start:end], final=end >= len(block)))
    return parts
