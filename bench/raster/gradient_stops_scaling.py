#!/usr/bin/python3
"""Cost of a gradient of n colour stops, through the Python module: a
doubling series (6,250 -> 200,000 stops) of one linear gradient on a
400 x 200 pt box, as page images at 96 dpi and as a PDF. For each size the
median time and its ratio to the size before (linear work doubles).

    gradient_stops_scaling.py [--build DIR] [--repeat N] [--json]

DIR is the build folder holding _quirevane (build by default).
"""

import argparse
import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SIZES = (6_250, 12_500, 25_000, 50_000, 100_000, 200_000)
CSS = "@page { size: 420pt 220pt; margin: 10pt }"


def html_of(n):
    colours = ("red", "blue", "#0c0", "white")
    stops = ", ".join("%s %.4f%%" % (colours[i % 4], 100.0 * i / (n - 1)) for i in range(n))
    return "<div style='width:400pt;height:200pt;background:linear-gradient(to right, %s)'></div>" % stops


def median_time(fn, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    sys.path.insert(0, os.path.abspath(args.build))
    import _quirevane as q

    engine = q.PdfEngine()
    rows = []
    for n in SIZES:
        html = html_of(n)
        image = median_time(lambda: engine.render_image_pages(html, CSS, 96), args.repeat)
        pdf = median_time(lambda: engine.render_pdf(html, CSS), args.repeat)
        rows.append({"stops": n, "image_s": image, "pdf_s": pdf})
    for before, row in zip([None] + rows, rows):
        row["image_ratio"] = row["image_s"] / before["image_s"] if before else None
        row["pdf_ratio"] = row["pdf_s"] / before["pdf_s"] if before else None
    if args.json:
        print(json.dumps(rows, indent=2))
        return
    print("%9s %10s %7s %10s %7s" % ("stops", "image s", "x", "pdf s", "x"))
    for r in rows:
        print("%9d %10.3f %7s %10.3f %7s" % (r["stops"], r["image_s"],
                                             "%.2f" % r["image_ratio"] if r["image_ratio"] else "-",
                                             r["pdf_s"], "%.2f" % r["pdf_ratio"] if r["pdf_ratio"] else "-"))


if __name__ == "__main__":
    main()
