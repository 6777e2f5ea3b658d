#!/usr/bin/python3
"""Doubling series of the module functions over existing PDFs, through the
Python module, each call in its own process:

  - stamp: finalize_stamp_pdf of a one-page letterhead onto every page of
    an n-page document (n = 1,000 .. 8,000);
  - stamp_one: every page of an n-page document stamped onto the one page
    of the letterhead (one template page used n times);
  - compose: finalize_compose_pdf of one template page repeated n times
    (n = 2,500 .. 20,000), with the peak RSS and output bytes per page;
  - texts: extract_pdf_page_texts of an n-page document (n = 250 .. 4,000),
    and inspect: inspect_pdf of the same files, for comparison;
  - seed: verify_pdf_ua_seed of a small file whose forms each draw the
    next one ten times, one more level per step (3 .. 6 levels).

For each size the median wall time of the call (and its ratio to the size
before: linear work doubles per doubling) is printed.

    doubling.py [--build DIR] [--repeat N] [--series NAME ...] [--json]

DIR is the build folder holding _quirevane (build by default).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def raw_pdf(objects):
    """Object i+1 is objects[i]; a classic xref table; /Root 1 0 R."""
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for i, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)

CHILD = r"""
import resource, sys, time, json, os
sys.path.insert(0, sys.argv[1])
import _quirevane as q
case, work, n = sys.argv[2], sys.argv[3], int(sys.argv[4])
out = os.path.join(work, "out_%s_%d_%d.pdf" % (case, n, os.getpid()))
t = time.perf_counter()
if case == "stamp":
    q.finalize_stamp_pdf(os.path.join(work, "doc_%d.pdf" % n), os.path.join(work, "letterhead.pdf"), out,
                         [(i, 0) for i in range(n)])
elif case == "stamp_one":
    q.finalize_stamp_pdf(os.path.join(work, "letterhead.pdf"), os.path.join(work, "doc_%d.pdf" % n), out,
                         [(0, i) for i in range(n)])
elif case == "compose":
    q.finalize_compose_pdf([("t", os.path.join(work, "letterhead.pdf"))], [("t", 0, 0, 0.0, 0.0)] * n,
                           os.path.join(work, "letterhead.pdf"), out)
elif case == "texts":
    q.extract_pdf_page_texts(os.path.join(work, "doc_%d.pdf" % n))
elif case == "inspect":
    q.inspect_pdf(os.path.join(work, "doc_%d.pdf" % n))
elif case == "seed":
    q.verify_pdf_ua_seed(os.path.join(work, "fan_%d.pdf" % n))
elapsed = time.perf_counter() - t
size = os.path.getsize(out) if os.path.exists(out) else 0
if os.path.exists(out):
    os.remove(out)
print(json.dumps({"s": elapsed, "rss_kb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, "bytes": size}))
"""

SETUP = r"""
import sys, os
sys.path.insert(0, sys.argv[1])
import _quirevane as q
work = sys.argv[2]
engine = q.PdfEngine(font_dirs=["/usr/share/fonts/truetype/dejavu"])
css = "body{font-family:'DejaVu Sans'}"
engine.render_pdf_to_file("<h1>Letterhead Ltd</h1><p>1 High Street</p>", css, os.path.join(work, "letterhead.pdf"))
for n in map(int, sys.argv[3:]):
    engine.render_pdf_to_file("<p style='page-break-after:always'>Page body</p>" * n, css,
                              os.path.join(work, "doc_%d.pdf" % n))
"""

SERIES = {
    "stamp": [1000, 2000, 4000, 8000],
    "stamp_one": [1000, 2000, 4000, 8000],
    "compose": [2500, 5000, 10000, 20000],
    "texts": [250, 500, 1000, 2000, 4000],
    "inspect": [250, 500, 1000, 2000, 4000],
    "seed": [3, 4, 5, 6, 7],
}


def fan_pdf(levels, fan=10):
    forms = []
    for level in range(levels):
        last = level + 1 == levels
        body = b"0 0 1 1 re f" if last else b"q /Fx Do Q " * fan
        res = b"" if last else b"/Resources << /XObject << /Fx %d 0 R >> >>" % (6 + level + 1)
        forms.append(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 1 1] " + res, body))
    return raw_pdf([
        b"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 5 0 R /MarkInfo << /Marked true >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /XObject << /Fx 6 0 R >> >> "
        b"/Contents 4 0 R >>",
        stream(b"", b"q /Fx Do Q"),
        b"<< /Type /StructTreeRoot >>",
        *forms,
    ])


def measure(build, case, work, n, repeat):
    runs = []
    for _ in range(repeat):
        r = subprocess.run([sys.executable, "-c", CHILD, build, case, work, str(n)], capture_output=True, text=True)
        if r.returncode != 0:
            return {"error": r.stderr.strip().splitlines()[-1:]}
        runs.append(json.loads(r.stdout))
    return {"s": statistics.median(x["s"] for x in runs), "rss_kb": max(x["rss_kb"] for x in runs),
            "bytes": runs[0]["bytes"]}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--series", nargs="*", default=list(SERIES))
    ap.add_argument("--json", action="store_true")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    results = {}
    with tempfile.TemporaryDirectory(prefix="qv_pdfops_doubling_") as work:
        docs = sorted(set(SERIES["stamp"]) | set(SERIES["texts"]))
        subprocess.run([sys.executable, "-c", SETUP, build, work] + [str(n) for n in docs], check=True)
        for levels in SERIES["seed"]:
            with open(os.path.join(work, "fan_%d.pdf" % levels), "wb") as f:
                f.write(fan_pdf(levels))
        for case in args.series:
            rows, before = [], None
            for n in SERIES[case]:
                m = measure(build, case, work, n, args.repeat)
                if "s" in m and before:
                    m["ratio"] = m["s"] / before
                before = m.get("s")
                m["n"] = n
                rows.append(m)
                if not args.json:
                    extra = ""
                    if case == "compose" and "bytes" in m:
                        extra = "  %.0f B/page  peak %.0f MB" % (m["bytes"] / n, m["rss_kb"] / 1024)
                    print("%-8s %6d  %8.3f s  x%s%s" % (case, n, m.get("s", float("nan")),
                                                       "%.2f" % m["ratio"] if "ratio" in m else " -  ", extra),
                          flush=True)
            results[case] = rows
    if args.json:
        print(json.dumps(results, indent=1))


if __name__ == "__main__":
    main()
