#!/usr/bin/python3
"""Times peer tools on the engine benchmark's report, whole process, for
comparison with qv_bench_engine_render in the same run:

  - WeasyPrint (Debian's `weasyprint` command) with the report and its sheet;
  - headless Chromium (`chromium --headless --print-to-pdf`) on the report
    with the sheet inlined in a style element.

A tool that is not installed is skipped; nothing builds or tests against
them. Prints the best wall time of each and the pages of the PDF it wrote
(read with pdfinfo when present).

    engine_peers.py [--dir DIR] [--repeat N] [--json]

DIR holds report.html and report.css (gen_report.py); when omitted, the files
are generated into a temporary directory.
"""

import argparse
import json
import os
import re
import shutil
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--json", action="store_true")
    args = ap.parse_args()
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
