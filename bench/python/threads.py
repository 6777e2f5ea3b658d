"""Four Python threads sharing one PdfEngine, each rendering 250 small
documents, against the same work on one thread (the interpreter lock is
released while the engine renders, so the threads should scale), and the
per-call time of a one-page render_pdf from Python.

Usage: PYTHONPATH=<build> python3 bench/python/threads.py
"""

import os
import statistics
import threading
import time

import _quirevane

THREADS = 4
PER_THREAD = 250
REPEATS = 7
DOC = "<h1>Item {n}</h1><p>A small document with a paragraph of text, number {n}.</p>"
CSS = "h1 { color: #234 } p { margin: 4pt 0 }"


def render_many(engine, count, offset):
    for i in range(count):
        engine.render_pdf(DOC.format(n=offset + i), CSS)


def timed(fn, cpu=None):
    t = time.perf_counter()
    c = time.process_time()
    fn()
    if cpu is not None:
        cpu.append(time.process_time() - c)
    return time.perf_counter() - t


def main():
    fonts = [d for d in ["/usr/share/fonts/truetype/dejavu"] if os.path.isdir(d)]
    engine = _quirevane.PdfEngine(font_dirs=fonts)
    render_many(engine, 20, 0)  # warm caches

    def parallel():
        ts = [threading.Thread(target=render_many, args=(engine, PER_THREAD, k * PER_THREAD)) for k in range(THREADS)]
        for t in ts:
            t.start()
        for t in ts:
            t.join()

    # Each run is short (tens of milliseconds): alternate the two and take
    # the medians, so that one slow run does not decide the figure.
    ones, manys = [], []
    one_cpu, many_cpu = [], []
    for _ in range(REPEATS):
        ones.append(timed(lambda: render_many(engine, THREADS * PER_THREAD, 0), one_cpu))
        manys.append(timed(parallel, many_cpu))
    one = statistics.median(ones)
    many = statistics.median(manys)
    cores = os.cpu_count() or 1
    speedup = one / many
    target = 0.8 * min(THREADS, cores)
    print(f"documents: {THREADS * PER_THREAD}")
    print(f"one thread: {one:.3f} s ({one / (THREADS * PER_THREAD) * 1e3:.3f} ms/doc)")
    print(f"{THREADS} threads: {many:.3f} s; speedup {speedup:.2f}x (goal >= {target:.2f}x); medians of {REPEATS}")
    # Processor time per document: equal on one and on four threads when no
    # lock or shared cache line costs the threads anything (a busy machine
    # lowers the speedup above, not this ratio).
    docs = THREADS * PER_THREAD
    one_c = statistics.median(one_cpu) / docs * 1e6
    many_c = statistics.median(many_cpu) / docs * 1e6
    print(f"processor time per document: {one_c:.1f} us on one thread, {many_c:.1f} us on {THREADS} ({many_c / one_c:.2f}x)")

    samples = []
    for _ in range(200):
        t = time.perf_counter()
        engine.render_pdf(DOC.format(n=1), CSS)
        samples.append(time.perf_counter() - t)
    print(f"one-page render_pdf from Python: median {statistics.median(samples) * 1e6:.1f} us")


if __name__ == "__main__":
    main()
