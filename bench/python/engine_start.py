#!/usr/bin/python3
"""Whole-process cost of the module, in CPU time (user + system), each
figure the median of REPEAT fresh processes:

- import of the module;
- PdfEngine with no fonts, with DejaVu, and with the folders `fc-list`
  reports; a second engine over the same folders in the same process;
- the first and a later render_pdf of examples/invoice (DejaVu);
- memory per element: peak RSS of a render of N elements of a kind over
  that of an empty document, divided by N, for the common element kinds;
  several N (--elements 50000,200000,1000000) show whether it stays linear.

CPU time, not wall time, since the machine may be shared.

    PYTHONPATH=<build> python3 bench/python/engine_start.py [--repeat N] [--elements N,N] [--kinds K,K]
        [--no-memory | --memory-only]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEJAVU = "/usr/share/fonts/truetype/dejavu"

STARTUP = r"""
import json, os, resource, sys, time
def cpu():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime
out = {}
t = cpu(); import _quirevane as q; out["import"] = cpu() - t
dirs = json.loads(sys.argv[1])
t = cpu(); q.PdfEngine(); out["engine_no_fonts"] = cpu() - t
t = cpu(); e1 = q.PdfEngine(font_dirs=[%(dejavu)r]); out["engine_dejavu"] = cpu() - t
t = cpu(); e2 = q.PdfEngine(font_dirs=dirs); out["engine_fc_list"] = cpu() - t
t = cpu(); e3 = q.PdfEngine(font_dirs=dirs); out["second_engine_fc_list"] = cpu() - t
html = open(os.path.join(%(root)r, "examples/invoice.html")).read()
css = open(os.path.join(%(root)r, "examples/invoice.css")).read() + "body{font-family:'DejaVu Sans'}"
t = cpu(); e1.render_pdf(html, css); out["first_render_invoice"] = cpu() - t
t = cpu(); e1.render_pdf(html, css); out["later_render_invoice"] = cpu() - t
out["peak_rss_mb"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
print(json.dumps(out))
""" % {"dejavu": DEJAVU, "root": ROOT}

# The peak of this process's own memory. Not ru_maxrss: Linux carries that
# across exec, so a child would report at least what the driver held when it
# was started (the driver holds the large documents it made).
MEMORY = r"""
import resource, sys, _quirevane as q
e = q.PdfEngine()
e.render_pdf(sys.stdin.read(), "")
try:
    with open("/proc/self/status") as f:
        print(next(int(line.split()[1]) for line in f if line.startswith("VmHWM:")))
except (OSError, StopIteration):
    print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""

ELEMENTS = {
    "div": lambda n: "<div>x</div>" * n,
    "p": lambda n: "<p>x</p>" * n,
    "h1": lambda n: "<h1>x</h1>" * n,
    "ul li": lambda n: "<ul>" + "<li>x</li>" * n + "</ul>",
    "ol li": lambda n: "<ol>" + "<li>x</li>" * n + "</ol>",
    "td": lambda n: "<table><tr>" + "<td>x</td>" * n + "</tr></table>",
    "tr td": lambda n: "<table>" + "<tr><td>x</td></tr>" * n + "</table>",
    "tbody": lambda n: "<table>" + "<tbody><tr><td>x</td></tr></tbody>" * n + "</table>",
    "img": lambda n: '<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">' * n,
    "svg": lambda n: '<svg width="4" height="4"><rect width="4" height="4"/></svg>' * n,
    "flex item": lambda n: '<div style="display:flex;flex-wrap:wrap">' + "<div>x</div>" * n + "</div>",
}


def fc_list_dirs():
    try:
        out = subprocess.run(["fc-list", ":", "file"], check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return [DEJAVU]
    dirs = sorted({os.path.dirname(line.split(":")[0].strip()) for line in out.splitlines() if line.strip()})
    return [d for d in dirs if os.path.isdir(d)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--elements", default="50000", help="element counts, comma-separated")
    ap.add_argument("--kinds", default="", help="element kinds to measure, comma-separated (default: all)")
    ap.add_argument("--no-memory", action="store_true")
    ap.add_argument("--memory-only", action="store_true")
    args = ap.parse_args()
    dirs = fc_list_dirs()
    print("fc-list folders: %d" % len(dirs))
    runs = []
    for _ in range(0 if args.memory_only else args.repeat):
        done = subprocess.run([sys.executable, "-c", STARTUP, json.dumps(dirs)], check=True, capture_output=True,
                              text=True)
        runs.append(json.loads(done.stdout.strip().splitlines()[-1]))
    for key in runs[0] if runs else []:
        values = [r[key] for r in runs]
        unit = "MB" if key.endswith("_mb") else "ms"
        scale = 1 if unit == "MB" else 1000
        print("%-24s %10.1f %s" % (key, statistics.median(values) * scale, unit))
    if args.no_memory:
        return

    def peak_kb(html):
        done = subprocess.run([sys.executable, "-c", MEMORY], input=html, check=True, capture_output=True, text=True)
        return int(done.stdout.strip().splitlines()[-1])

    base = peak_kb("")
    counts = [int(c) for c in args.elements.split(",") if c]
    kinds = [k for k in args.kinds.split(",") if k] or list(ELEMENTS)
    print("memory per element, bytes (peak RSS over an empty document):")
    print("  %-10s" % "elements" + "".join("%10d" % n for n in counts))
    for kind in kinds:
        make = ELEMENTS[kind]
        print("  %-10s" % kind + "".join("%10.0f" % ((peak_kb(make(n)) - base) * 1024 / n) for n in counts),
              flush=True)


if __name__ == "__main__":
    main()
