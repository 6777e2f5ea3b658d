#!/usr/bin/python3
"""Times peer tools on the engine benchmark's report, whole process, for
comparison with qv_bench_engine_render in the same run:

  - WeasyPrint (Debian's `weasyprint` command) with the report and its sheet;
  - headless Chromium (`chromium --headless --print-to-pdf`) on the report
    with the sheet inlined in a style element.

A tool that is not installed is skipped; nothing builds or tests against
them. Prints the best wall time of each and the pages of the PDF it wrote
(read with pdfinfo when present).

With --whole-process it instead times what a user's process costs, CPU time
(user + system of the process and every process it waited for), median of
REPEAT interleaved runs, each pinned to one core when `taskset` is present:
quirevane (interpreter start, import, PdfEngine over the DejaVu and
Liberation folders, render_pdf_to_file), WeasyPrint, headless Chromium and
wkhtmltopdf (Debian's `wkhtmltopdf`), on each document of examples/ and on a
one-page invoice in DejaVu Sans (embedded by every tool). Prints each tool's
median and its ratio to quirevane's.

    engine_peers.py [--dir DIR] [--repeat N] [--json]
    PYTHONPATH=<build> engine_peers.py --whole-process [--repeat N] [--cpu N] [--json]

DIR holds report.html and report.css (gen_report.py); when omitted, the files
are generated into a temporary directory.
"""

import argparse
import json
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def best_of(repeat, cmd):
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def pdf_pages(path):
    if not shutil.which("pdfinfo") or not os.path.exists(path):
        return None
    out = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    m = re.search(r"^Pages:\s+(\d+)", out, re.M)
    return int(m.group(1)) if m else None


ROOT = os.path.dirname(os.path.dirname(HERE))
FONT_DIRS = [d for d in ("/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2")
             if os.path.isdir(d)]
OURS = """
import sys, _quirevane as q
q.PdfEngine(font_dirs=sys.argv[1].split(":")).render_pdf_to_file(open(sys.argv[2]).read(), open(sys.argv[3]).read(), sys.argv[4])
"""
ONE_PAGE_INVOICE = """<html><head><title>Invoice 2026-0042</title></head><body>
<h1>Invoice 2026-0042</h1><p>Northwind Paper Mill, 12 Harbour Road, Leith</p>
<table><tr><th>Item</th><th>Qty</th><th>Price</th></tr>
<tr><td>Laid paper, 100 sheets</td><td>4</td><td>18.00</td></tr>
<tr><td>Envelopes, C5</td><td>2</td><td>6.50</td></tr>
<tr><td>Carriage</td><td>1</td><td>4.00</td></tr></table>
<p><b>Total due: 89.00</b> within 30 days.</p></body></html>"""
ONE_PAGE_CSS = ("body { font-family: 'DejaVu Sans'; font-size: 11pt } h1 { font-size: 18pt } "
                "table { border-collapse: collapse } td, th { border: 1px solid #999; padding: 3pt 6pt }")


def child_cpu(cmd, pin):
    """CPU seconds (user + system) of one run of cmd and what it waited for."""
    if pin is not None and shutil.which("taskset"):
        cmd = ["taskset", "-c", str(pin)] + cmd
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def whole_process(args):
    tmp = tempfile.mkdtemp(prefix="qv_whole_process_")
    docs = []
    for name in sorted(f[:-5] for f in os.listdir(os.path.join(ROOT, "examples")) if f.endswith(".html")):
        with open(os.path.join(ROOT, "examples", name + ".html"), encoding="utf-8") as f:
            html_text = f.read()
        css_path = os.path.join(ROOT, "examples", name + ".css")
        css_text = open(css_path, encoding="utf-8").read() if os.path.exists(css_path) else ""
        docs.append((name, html_text, css_text))
    docs.append(("one-page invoice (DejaVu)", ONE_PAGE_INVOICE, ONE_PAGE_CSS))
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    tools = ["quirevane"] + [t for t, present in (("weasyprint", shutil.which("weasyprint")),
                                                  ("chromium", chromium),
                                                  ("wkhtmltopdf", shutil.which("wkhtmltopdf"))) if present]
    results = {}
    for index, (name, html_text, css_text) in enumerate(docs):
        stem = os.path.join(tmp, "doc%d" % index)
        with open(stem + ".html", "w", encoding="utf-8") as f:
            f.write(html_text)
        with open(stem + ".css", "w", encoding="utf-8") as f:
            f.write(css_text)
        with open(stem + "_inline.html", "w", encoding="utf-8") as f:
            if "</head>" in html_text:
                f.write(html_text.replace("</head>", "<style>" + css_text + "</style></head>", 1))
            else:
                f.write("<style>" + css_text + "</style>" + html_text)
        commands = {
            "quirevane": [sys.executable, "-c", OURS, ":".join(FONT_DIRS), stem + ".html", stem + ".css",
                          stem + "_q.pdf"],
            "weasyprint": ["weasyprint", "-s", stem + ".css", stem + ".html", stem + "_w.pdf"],
            "chromium": [chromium or "chromium", "--headless", "--disable-gpu", "--no-sandbox",
                         "--print-to-pdf=" + stem + "_c.pdf", "file://" + stem + "_inline.html"],
            "wkhtmltopdf": ["wkhtmltopdf", "--quiet", stem + "_inline.html", stem + "_k.pdf"],
        }
        times = {t: [] for t in tools}
        for _ in range(args.repeat):
            for t in tools:  # interleaved, so that load changes hit every tool alike
                times[t].append(child_cpu(commands[t], args.cpu))
        results[name] = {t: statistics.median(v) for t, v in times.items()}
    shutil.rmtree(tmp, ignore_errors=True)
    if args.json:
        print(json.dumps(results, sort_keys=True))
        return 0
    print("whole process, CPU ms (median of %d); in brackets quirevane's time over the tool's" % args.repeat)
    print("%-28s" % "document" + "".join("%20s" % t for t in tools))
    for name, r in results.items():
        cells = ["%20.0f" % (r["quirevane"] * 1000)]
        for t in tools[1:]:
            cells.append("%20s" % ("%.0f (%.2fx)" % (r[t] * 1000, r["quirevane"] / r[t])))
        print("%-28s" % name + "".join(cells))
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--json", action="store_true")
    ap.add_argument("--whole-process", action="store_true")
    ap.add_argument("--cpu", type=int, default=None, help="core to pin every run to (taskset)")
    args = ap.parse_args()
    if args.whole_process:
        return whole_process(args)
    tmp = tempfile.mkdtemp(prefix="qv_engine_peers_")
    directory = args.dir
    if directory is None:
        directory = tmp
        subprocess.run([sys.executable, os.path.join(HERE, "gen_report.py"), "--out", directory], check=True)
    html = os.path.join(directory, "report.html")
    css = os.path.join(directory, "report.css")
    with open(html, encoding="utf-8") as f:
        html_text = f.read()
    with open(css, encoding="utf-8") as f:
        css_text = f.read()
    inlined = os.path.join(tmp, "report_inline.html")
    with open(inlined, "w", encoding="utf-8") as f:
        f.write(html_text.replace("</head>", "<style>" + css_text + "</style></head>", 1))

    results = {}
    if shutil.which("weasyprint"):
        out = os.path.join(tmp, "weasyprint.pdf")
        secs = best_of(args.repeat, ["weasyprint", "-s", css, html, out])
        results["weasyprint"] = {"seconds": secs, "pages": pdf_pages(out)}
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if chromium:
        out = os.path.join(tmp, "chromium.pdf")
        secs = best_of(args.repeat, [chromium, "--headless", "--disable-gpu", "--no-sandbox",
                                     "--print-to-pdf=" + out, "file://" + inlined])
        results["chromium"] = {"seconds": secs, "pages": pdf_pages(out)}
    shutil.rmtree(tmp, ignore_errors=True)
    if not results:
        print("no peer tool installed (weasyprint, chromium); nothing to compare")
        return 0
    if args.json:
        print(json.dumps(results, sort_keys=True))
    else:
        for name, r in results.items():
            print(f"{name}: {r['seconds'] * 1000:.0f} ms whole process, {r['pages']} pages")
    return 0


if __name__ == "__main__":
    sys.exit(main())
