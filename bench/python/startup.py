#!/usr/bin/python3
"""Start-up of the module, from Python:

- PdfEngine(font_dirs=[DejaVu, Liberation]) construction in a warm process:
  the median of REPEAT constructions (aim: at most 10 ms), and the first
  construction of a fresh process;
- a one-page render in a fresh process (interpreter start, import, engine
  construction, render_pdf_to_file of a short styled page) beside
  WeasyPrint's (Debian's `weasyprint` command) on the same page, and a bare
  interpreter start for scale. Interleaved runs, medians.

    PYTHONPATH=<build> python3 bench/python/startup.py [--repeat N]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"]
PAGE_HTML = (
    "<html><head><title>Note</title></head><body><h1>Quarterly note</h1>"
    + "".join("<p>Paragraph %d: the figures for the quarter are summarised here, with a short comment on each "
              "region and the method used.</p>" % i for i in range(8))
    + "</body></html>"
)
PAGE_CSS = "body { font-family: 'DejaVu Sans'; font-size: 11pt } h1 { color: #234 }"

ONE_PAGE = """
import sys, _quirevane as q
q.PdfEngine(font_dirs=sys.argv[1].split(":")).render_pdf_to_file(open(sys.argv[2]).read(), open(sys.argv[3]).read(), sys.argv[4])
"""
FIRST = """
import sys, time, _quirevane as q
start = time.perf_counter()
q.PdfEngine(font_dirs=sys.argv[1].split(":"))
print(time.perf_counter() - start)
"""


def wall(cmd, env=None):
    start = time.perf_counter()
    done = subprocess.run(cmd, env=env, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, done.stdout.decode()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=11)
    args = ap.parse_args()
    import _quirevane

    dirs = [d for d in FONT_DIRS if os.path.isdir(d)]
    _quirevane.PdfEngine(font_dirs=dirs)
    times = []
    for _ in range(args.repeat):
        start = time.perf_counter()
        _quirevane.PdfEngine(font_dirs=dirs)
        times.append(time.perf_counter() - start)
    faces = len(os.listdir(dirs[0])) + (len(os.listdir(dirs[1])) if len(dirs) > 1 else 0)
    print("PdfEngine(font_dirs=[%s]) (%d files): median %.1f ms over %d (aim: at most 10 ms)"
          % (", ".join(dirs), faces, statistics.median(times) * 1e3, args.repeat))

    env = dict(os.environ)
    tmp = tempfile.mkdtemp(prefix="qv_startup_")
    try:
        html = os.path.join(tmp, "page.html")
        css = os.path.join(tmp, "page.css")
        with open(html, "w") as f:
            f.write(PAGE_HTML.replace("<head>", "<head><link rel='stylesheet' href='page.css'>"))
        with open(css, "w") as f:
            f.write(PAGE_CSS)
        weasyprint = shutil.which("weasyprint")
        runs = {"python3 -c pass": [], "first PdfEngine() in a fresh process": [], "quirevane one page": [],
                "weasyprint one page": []}
        for _ in range(args.repeat):
            runs["python3 -c pass"].append(wall([sys.executable, "-c", "pass"])[0])
            runs["first PdfEngine() in a fresh process"].append(
                float(wall([sys.executable, "-c", FIRST, ":".join(dirs)], env)[1]))
            runs["quirevane one page"].append(
                wall([sys.executable, "-c", ONE_PAGE, ":".join(dirs), html, css, os.path.join(tmp, "q.pdf")], env)[0])
            if weasyprint:
                runs["weasyprint one page"].append(wall([weasyprint, html, os.path.join(tmp, "w.pdf")])[0])
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    for name, values in runs.items():
        if values:
            print("%s: median %.1f ms over %d" % (name, statistics.median(values) * 1e3, len(values)))
    if not runs["weasyprint one page"]:
        print("weasyprint is not installed; nothing to compare")


if __name__ == "__main__":
    main()
