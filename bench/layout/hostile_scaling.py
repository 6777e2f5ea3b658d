#!/usr/bin/python3
"""Whole-document scaling of long flowables and memory per element, through
the Python module, each document in its own process under a 4 GB
address-space limit (as a service rendering untrusted HTML would run it):

  - doubling series (10,000 -> 80,000) of one paragraph of "x<br>" lines, one
    paragraph of preformatted lines, one table of n rows, one block of n
    paragraphs, one list of n items, one flex column of n paragraphs, one
    wrapping flex row of n items, flex rows cut across the pages (a row of
    one item of n "x<br>" lines beside n/10 short items, and a wrapping row
    whose first line holds such an item, followed by n items), one line of n words each beside a picture
    (text set word by word in a row of inline boxes), one table of n rows
    whose one cell each spans 65,534 rows, one table cell of n "x<br>" lines
    cut over the pages (alone, followed by 1,000 rows, and followed by n/16
    rows), a table of n tbody sections (alone, and styled by
    "tbody + tbody td") and a table of n captions styled by
    "caption ~ caption", one paragraph matched by n rules, and one
    paragraph that resets n counters: the median render time of each size and its
    ratio to the size before (linear work doubles);
  - one text node of 10 MB with spaces;
  - peak RSS per element for 100,000 and 1,000,000 "<div>x</div>" and list
    items "<li>x</li>" (in one "<ul>"), less the peak of the same engine on
    an empty document.

    hostile_scaling.py [--build DIR] [--repeat N] [--json] [--series NAME ...] [--sizes N ...]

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
css = ""
if case == "br":
    html = "<p>" + "x<br>" * n + "</p>"
elif case == "pre":
    html = "<pre>" + "x\n" * n + "</pre>"
elif case == "table":
    html = "<table>" + "<tr><td>x</td><td>y</td></tr>" * n + "</table>"
elif case == "div":
    html = "<div>" + "<p>x</p>" * n + "</div>"
elif case == "ul":
    html = "<ul>" + "<li>x</li>" * n + "</ul>"
elif case == "flexcol":
    html = '<div style="display:flex; flex-direction:column">' + "<p>x</p>" * n + "</div>"
elif case == "flexwrap":
    html = '<div style="display:flex; flex-wrap:wrap">' + "<span>x</span>" * n + "</div>"
elif case == "flexrowcut":
    html = '<div style="display:flex"><div>' + "x<br>" * n + "</div>" + "<span>y</span>" * (n // 10) + "</div>"
elif case == "flexwrapcut":
    html = ('<div style="display:flex; flex-wrap:wrap"><div style="width:50%">' + "x<br>" * n
            + '</div><div style="width:50%">y</div>' + "<span>z</span>" * n + "</div>")
elif case == "inlinemix":
    html = "<div>" + "word <img src='x.png' style='width:8pt;height:8pt'> " * n + "</div>"
elif case == "rowspan":
    html = "<table>" + '<tr><td rowspan="65534">x</td></tr>' * n + "</table>"
elif case == "tdbr":
    html = "<table><tr><td>" + "x<br>" * n + "</td><td>y</td></tr><tr><td>after</td></tr></table>"
elif case in ("tdbrrows", "tdbrgrow"):
    later = 1000 if case == "tdbrrows" else n // 16
    html = ("<table><tr><td>" + "x<br>" * n + "</td><td>y</td></tr>" + "<tr><td>after</td><td>z</td></tr>" * later
            + "</table>")
elif case in ("tbodies", "tbodysib"):
    html = "<table>" + "<tbody><tr><td>x</td></tr></tbody>" * n + "</table>"
    css = "tbody + tbody td { color: red }" if case == "tbodysib" else ""
elif case == "captions":
    html = "<table>" + "<caption>c</caption>" * n + "<tr><td>x</td></tr></table>"
    css = "caption ~ caption { color: red }"
elif case == "samerules":
    html = "<p>x</p>"
    css = "".join("p { color: rgb(%d,0,0) }" % (i % 256) for i in range(n))
elif case == "counters":
    html = "<p>x</p>"
    css = "p { counter-reset: " + " ".join("c%d" % i for i in range(n)) + " }"
elif case == "text":
    html = "<p>" + "word " * (n // 5) + "</p>"
elif case == "divs":
    html = "<div>x</div>" * n
elif case == "lis":
    html = "<ul>" + "<li>x</li>" * n + "</ul>"
else:
    html = ""
engine = q.PdfEngine(font_dirs=["/usr/share/fonts/truetype/dejavu"])
start = time.perf_counter()
engine.render_pdf(html, css, None)
elapsed = time.perf_counter() - start
print(elapsed, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024)
"""


SERIES = ["br", "pre", "table", "div", "ul", "flexcol", "flexwrap", "flexrowcut", "flexwrapcut", "inlinemix",
          "rowspan", "tdbr", "tdbrrows", "tdbrgrow", "tbodies", "tbodysib", "captions", "samerules", "counters"]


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
    parser.add_argument("--series", nargs="+", default=SERIES, choices=SERIES,
                        help="only these doubling series, and nothing else")
    parser.add_argument("--sizes", nargs="+", type=int, default=[10_000, 20_000, 40_000, 80_000],
                        help="the sizes of each series, doubling")
    args = parser.parse_args()
    only_series = args.series != SERIES
    build = os.path.abspath(args.build)

    report = {"series": {}, "text_10mb": None, "per_element": {}}
    for case in args.series:
        rows = []
        previous = None
        for n in args.sizes:
            seconds, rss = run(build, case, n, args.repeat)
            ratio = seconds / previous if previous else None
            rows.append({"n": n, "seconds": seconds, "ratio": ratio, "peak_rss": rss})
            previous = seconds
        report["series"][case] = rows
    if only_series and args.json:
        print(json.dumps(report, indent=2))
        return
    if only_series:
        for case, rows in report["series"].items():
            print(f"{case}:")
            for r in rows:
                ratio = f"x{r['ratio']:.2f}" if r["ratio"] else "     "
                print(f"  n={r['n']:>6}  {r['seconds']:8.3f} s  {ratio}  peak {r['peak_rss'] / 2**20:7.1f} MiB")
        return
    seconds, rss = run(build, "text", 10_000_000, 1)
    report["text_10mb"] = {"seconds": seconds, "peak_rss": rss}
    _, base = run(build, "empty", 0, 1)
    for kind in ("divs", "lis"):
        per_kind = report["per_element"].setdefault(kind, {})
        for n in (100_000, 1_000_000):
            try:
                _, rss = run(build, kind, n, 1)
            except subprocess.CalledProcessError as e:
                # Past the address-space limit the child ends with MemoryError.
                failure = (e.stderr or "").strip().splitlines()
                per_kind[n] = {"failed": failure[-1] if failure else f"exit {e.returncode}"}
                continue
            per_kind[n] = {"peak_rss": rss, "bytes_per_element": (rss - base) / n}

    if args.json:
        print(json.dumps(report, indent=2))
        return
    for case, rows in report["series"].items():
        print(f"{case}:")
        for r in rows:
            ratio = f"x{r['ratio']:.2f}" if r["ratio"] else "     "
            print(f"  n={r['n']:>6}  {r['seconds']:8.3f} s  {ratio}  peak {r['peak_rss'] / 2**20:7.1f} MiB")
    t = report["text_10mb"]
    print(f"text node 10 MB: {t['seconds']:.2f} s, peak {t['peak_rss'] / 2**20:.1f} MiB")
    print(f"empty document: peak {base / 2**20:.1f} MiB")
    for kind, label in (("divs", "<div>x</div>"), ("lis", "<li>x</li>")):
        for n, r in report["per_element"][kind].items():
            if "failed" in r:
                print(f"{label} x {n}: failed under the {LIMIT / 1e9:.1f} GB limit: {r['failed']}")
                continue
            print(f"{label} x {n}: peak {r['peak_rss'] / 2**20:.1f} MiB, "
                  f"{r['bytes_per_element']:.0f} bytes per element")


if __name__ == "__main__":
    main()
