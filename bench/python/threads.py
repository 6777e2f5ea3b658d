"""Four Python threads sharing one PdfEngine, each rendering 250 small
documents, against the same work on one thread (the interpreter lock is
released while the engine renders, so the threads should scale), and the
per-call time of a one-page render_pdf from Python.

Two further figures tell the lock apart from the machine:
- the share of each thread's time spent off the processor (waiting for the
  interpreter lock or for a core): near zero when the lock is released;
- the same split run in four separate processes (no shared interpreter or
  engine): the speedup this machine gives four independent workers, the
  ceiling for the threads.

Usage: PYTHONPATH=<build> python3 bench/python/threads.py
"""

import os
import statistics
import subprocess
import sys
import threading
import time

import _quirevane

THREADS = 4
PER_THREAD = 250
REPEATS = 7
DOC = "<h1>Item {n}</h1><p>A small document with a paragraph of text, number {n}.</p>"
CSS = "h1 { color: #234 } p { margin: 4pt 0 }"


def make_engine():
    fonts = [d for d in ["/usr/share/fonts/truetype/dejavu"] if os.path.isdir(d)]
    engine = _quirevane.PdfEngine(font_dirs=fonts)
    render_many(engine, 20, 0)  # warm caches
    return engine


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


def worker(start_at, count):
    """One separate process: wait for the common start, render, print the end."""
    engine = make_engine()
    while time.time() < start_at:
        time.sleep(0.0005)
    t, c = time.time(), time.process_time()
    render_many(engine, count, 0)
    print(f"{t} {time.time()} {time.process_time() - c}")


def processes(count_each, workers):
    """Wall time of `workers` processes rendering `count_each` documents
    each, and their processor time per document."""
    start_at = time.time() + 1.0  # after every process has built its engine
    env = dict(os.environ)
    procs = [
        subprocess.Popen([sys.executable, __file__, "--worker", repr(start_at), str(count_each)],
                         stdout=subprocess.PIPE, env=env, text=True)
        for _ in range(workers)
    ]
    spans = [tuple(map(float, p.communicate()[0].split())) for p in procs]
    wall = max(e for _, e, _ in spans) - min(s for s, _, _ in spans)
    return wall, sum(c for _, _, c in spans) / (count_each * workers)


def main():
    engine = make_engine()
    waits = []

    def parallel():
        spans = [None] * THREADS

        def run(k):
            w, c = time.perf_counter(), time.thread_time()
            render_many(engine, PER_THREAD, k * PER_THREAD)
            spans[k] = (time.perf_counter() - w, time.thread_time() - c)

        ts = [threading.Thread(target=run, args=(k,)) for k in range(THREADS)]
        for t in ts:
            t.start()
        for t in ts:
            t.join()
        waits.append(sum(w - c for w, c in spans) / sum(w for w, _ in spans))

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
    print(f"{THREADS} threads: {many:.3f} s; speedup {speedup:.2f}x (goal >= {target:.2f}x); medians of {REPEATS}; "
          f"best runs {min(ones) / min(manys):.2f}x")
    # Processor time per document: equal on one and on four threads when no
    # lock or shared cache line costs the threads anything (a busy machine
    # lowers the speedup above, not this ratio).
    docs = THREADS * PER_THREAD
    one_c = statistics.median(one_cpu) / docs * 1e6
    many_c = statistics.median(many_cpu) / docs * 1e6
    print(f"processor time per document: {one_c:.1f} us on one thread, {many_c:.1f} us on {THREADS} ({many_c / one_c:.2f}x)")
    print(f"threads' time off the processor (lock or core waits): median {statistics.median(waits) * 100:.1f} %")

    alone, together = [], []
    for _ in range(3):
        alone.append(processes(THREADS * PER_THREAD, 1))
        together.append(processes(PER_THREAD, THREADS))
    ceiling = statistics.median(w for w, _ in alone) / statistics.median(w for w, _ in together)
    alone_c = statistics.median(c for _, c in alone) * 1e6
    together_c = statistics.median(c for _, c in together) * 1e6
    print(f"{THREADS} separate processes: speedup {ceiling:.2f}x (this machine's ceiling); "
          f"threads reach {speedup / ceiling * 100:.0f} % of it; processor time per document "
          f"{alone_c:.1f} us alone, {together_c:.1f} us four at once ({together_c / alone_c:.2f}x)")

    samples = []
    for _ in range(200):
        t = time.perf_counter()
        engine.render_pdf(DOC.format(n=1), CSS)
        samples.append(time.perf_counter() - t)
    print(f"one-page render_pdf from Python: median {statistics.median(samples) * 1e6:.1f} us")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--worker":
        worker(float(sys.argv[2]), int(sys.argv[3]))
    else:
        main()
