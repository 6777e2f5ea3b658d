#!/usr/bin/python3
"""Doubling series of the style stage through the Python module, each render
in its own process under a 4 GB address-space limit (as a service rendering
untrusted HTML would run it):

  - sibling: n sibling paragraphs under `.nope ~ p ~ p ~ p ~ p`, a
    subsequent-sibling chain that no element matches;
  - family: one paragraph whose font-family lists n distinct names.

For each size (12,500 -> 100,000) the median render time and its ratio to
the size before (linear work doubles).

    hostile_scaling.py [--build DIR] [--repeat N] [--json]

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
SIZES = (12_500, 25_000, 50_000, 100_000)

CHILD = r"""
import sys, time
sys.path.insert(0, sys.argv[1])
import _quirevane as q
case, n = sys.argv[2], int(sys.argv[3])
if case == "sibling":
    html, css = "<div>" + "<p>x</p>" * n + "</div>", ".nope ~ p ~ p ~ p ~ p { color: red }"
else:
    html, css = "<p>x</p>", "p { font-family: " + ", ".join("F%d" % i for i in range(n)) + " }"
engine = q.PdfEngine(font_dirs=["/usr/share/fonts/truetype/dejavu"])
start = time.perf_counter()
engine.render_pdf(html, css, None)
print(time.perf_counter() - start)
"""

SERIES = ["sibling", "family"]


def limit():
    resource.setrlimit(resource.RLIMIT_AS, (LIMIT, LIMIT))


def run(build, case, n, repeat):
    """Median time (s) of the runs."""
    runs = []
    for _ in range(repeat):
        out = subprocess.run([sys.executable, "-c", CHILD, build, case, str(n)], check=True,
                             capture_output=True, text=True, preexec_fn=limit)
        runs.append(float(out.stdout.split()[0]))
    runs.sort()
    return runs[(len(runs) - 1) // 2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    report = {}
    for case in SERIES:
        rows = []
        previous = None
        for n in SIZES:
            seconds = run(build, case, n, args.repeat)
            rows.append({"n": n, "seconds": seconds, "ratio": seconds / previous if previous else None})
            previous = seconds
        report[case] = rows
    if args.json:
        print(json.dumps(report, indent=2))
        return
    for case, rows in report.items():
        print(f"{case}:")
        for r in rows:
            ratio = f"x{r['ratio']:.2f}" if r["ratio"] else "     "
            print(f"  n={r['n']:>7}  {r['seconds']:8.3f} s  {ratio}")


if __name__ == "__main__":
    main()
