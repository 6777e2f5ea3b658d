#!/usr/bin/python3
"""Cost of SVG text under the raster fallback (svg_raster_fallback=True),
through the Python module, each document in its own process under a 4 GB
address-space limit (as a service rendering untrusted HTML would run it):

  - doubling series (125 -> 64,000 characters) of one <text> of n
    characters ("run"), of n characters of words in one <text> ("words"),
    and of n characters in <text> elements of 100 characters each
    ("lines"): the median render time of each size and its ratio to the
    size before (linear work doubles; past the rasteriser's bounds the
    drawing is left out with a warning and costs its parse);
  - one <text> of 1,000,000 characters.

    svg_fallback_scaling.py [--build DIR] [--repeat N] [--json]

DIR is the build folder holding _quirevane (build-bench by default, a
Release build with -DQV_BUILD_BENCH=ON).
"""

import argparse
import json
import os
import resource
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
LIMIT = 4_000_000 * 1024

CHILD = r"""
import resource, sys, time
sys.path.insert(0, sys.argv[1])
import _quirevane as q
case, n = sys.argv[2], int(sys.argv[3])
if case == "run":
    body = "<text x='10' y='20'>" + "x" * n + "</text>"
elif case == "words":
    body = "<text x='10' y='20'>" + ("ab cd " * (n // 6 + 1))[:n] + "</text>"
else:
    body = "".join("<text x='10' y='%d'>%s</text>" % (20 + i % 280, "x" * 100) for i in range(n // 100))
html = "<svg width='400' height='300'>" + body + "</svg>"
engine = q.PdfEngine(svg_raster_fallback=True)
start = time.perf_counter()
engine.render_pdf(html, "", None)
elapsed = time.perf_counter() - start
print(elapsed, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024)
"""

SERIES = ["run", "words", "lines"]
SIZES = (125, 250, 500, 1_000, 2_000, 4_000, 8_000, 16_000, 32_000, 64_000)


def limit():
    resource.setrlimit(resource.RLIMIT_AS, (LIMIT, LIMIT))


def run(build, case, n, repeat):
    """Median time (s) of the runs and the peak RSS (bytes) of that run."""
    runs = []
    for _ in range(repeat):
        out = subprocess.run([sys.executable, "-c", CHILD, build, case, str(n)], check=True,
                             capture_output=True, text=True, preexec_fn=limit)
        elapsed, rss = out.stdout.split()
        runs.append((float(elapsed), int(rss)))
    runs.sort()
    return runs[(len(runs) - 1) // 2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    report = {"series": {}, "run_1m": None}
    for case in SERIES:
        rows = []
        previous = None
        for n in SIZES:
            seconds, rss = run(build, case, n, args.repeat)
            ratio = seconds / previous if previous else None
            rows.append({"n": n, "seconds": seconds, "ratio": ratio, "peak_rss": rss})
            previous = seconds
        report["series"][case] = rows
    seconds, rss = run(build, "run", 1_000_000, 1)
    report["run_1m"] = {"seconds": seconds, "peak_rss": rss}

    if args.json:
        print(json.dumps(report, indent=2))
        return
    for case, rows in report["series"].items():
        print(f"{case}:")
        for r in rows:
            ratio = f"x{r['ratio']:.2f}" if r["ratio"] else "     "
            print(f"  n={r['n']:>6}  {r['seconds']:8.3f} s  {ratio}  peak {r['peak_rss'] / 2**20:7.1f} MiB")
    r = report["run_1m"]
    print(f"one <text> of 1,000,000 characters: {r['seconds']:.3f} s, peak {r['peak_rss'] / 2**20:.1f} MiB")


if __name__ == "__main__":
    main()
