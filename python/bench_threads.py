"""Times the conversion of one letter by one thread, then by four at once
(four copies), to show that the GIL is released while the library works:
each on the calling thread alone (jobs=1), so that the four threads are all
the library converts on.
Usage: python3 bench_threads.py LETTER"""
import sys
import threading
import time

import vs_pcl


def timed(threads: int, letter: str) -> float:
    workers = [threading.Thread(target=vs_pcl.convert, args=(letter,), kwargs={"jobs": 1}) for _ in range(threads)]
    start = time.perf_counter()
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return time.perf_counter() - start


def main() -> None:
    letter = sys.argv[1]
    vs_pcl.convert(letter)  # warm the page cache and the module
    one = min(timed(1, letter) for _ in range(3))
    four = min(timed(4, letter) for _ in range(3))
    print(f"1 thread:  {one:.3f} s for 1 letter")
    print(f"4 threads: {four:.3f} s for 4 letters ({4 * one / four:.2f}x the work per second)")


if __name__ == "__main__":
    main()
