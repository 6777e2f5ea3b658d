#!/usr/bin/python3
"""Draws a 100-page PDF of ours (text, rules and an image on every page) as
PNG files at 150 dpi, with our finalized-PDF rasteriser and with
`pdftoppm -r 150 -png`, in the same run. Each side runs as its own process;
the figures are the best wall time of the whole process (start-up, reading
the file, drawing, writing the PNG files), pages per second and the peak
resident set size of the process. Our own call is also timed inside its
process.

    pdf_raster_peers.py --build BUILD_DIR [--repeat N] [--pages N] [--json]

BUILD_DIR holds the _quirevane module (use a Release build). pdftoppm
missing is not a failure: only our figures are printed.
"""

import argparse
import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
DPI = 150


def photo_png(size=192):
    """An opaque RGB gradient, so the image is not a flat colour."""
    rows = b"".join(
        b"\0" + bytes(v for x in range(size) for v in (x * 255 // size, y * 255 // size, (x ^ y) & 0xFF))
        for y in range(size)
    )

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def document(pages):
    uri = "data:image/png;base64," + base64.b64encode(photo_png()).decode()
    words = ("raster page text with rules and an image drawn at one hundred and fifty dots per inch "
             "so that every page carries a few hundred glyphs ").split()
    parts = []
    for n in range(pages):
        text = " ".join(words[(n + i) % len(words)] for i in range(160))
        parts.append(
            "<section><h1>Page %d</h1><hr>"
            "<p>%s</p><img src='%s' style='width:200px;height:200px'><hr><p>%s</p></section>" % (n + 1, text, uri, text)
        )
    css = ("body { font-family: 'DejaVu Sans'; font-size: 10pt } section + section { break-before: page }"
           " hr { border: 0; border-top: 1.5pt solid #333 }"
           " h1 { font-size: 18pt }")
    return "".join(parts), css


OURS = """
import sys, time
import _quirevane as q
start = time.perf_counter()
paths = q.PdfEngine().render_finalized_pdf_image_pages_to_dir(sys.argv[1], sys.argv[2], %d)
print(len(paths), time.perf_counter() - start)
""" % DPI


def run_measured(cmd, env=None):
    """(wall seconds, peak RSS in KiB, stdout) of one child process."""
    start = time.perf_counter()
    child = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise SystemExit("failed: %s" % " ".join(cmd))
    return elapsed, usage.ru_maxrss, out.decode()


def best_of(repeat, run):
    runs = [run() for _ in range(repeat)]
    best = min(runs, key=lambda r: r[0])
    return best, max(r[1] for r in runs)


def count_png(directory):
    return sum(1 for name in os.listdir(directory) if name.endswith(".png"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, help="directory of the _quirevane module")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--pages", type=int, default=100)
    ap.add_argument("--json", action="store_true")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    env = {k: v for k, v in os.environ.items() if not k.startswith("QUIREVANE_")}
    env["PYTHONPATH"] = build
    tmp = tempfile.mkdtemp(prefix="qv_pdf_raster_peers_")
    try:
        pdf = os.path.join(tmp, "pages.pdf")
        html, css = document(args.pages)
        subprocess.run(
            [sys.executable, "-c",
             "import sys, _quirevane as q; q.PdfEngine(font_dirs=[sys.argv[1]]).render_pdf_to_file(sys.stdin.read(),"
             " sys.argv[2], sys.argv[3])", FONT_DIR, css, pdf],
            input=html.encode(), env=env, check=True)
        results = {}

        ours_dir = os.path.join(tmp, "ours")

        def ours():
            shutil.rmtree(ours_dir, ignore_errors=True)
            return run_measured([sys.executable, "-c", OURS, pdf, ours_dir], env=env)

        (secs, _, out), rss = best_of(args.repeat, ours)
        pages, call_secs = out.split()
        results["quirevane"] = {"seconds": secs, "call_seconds": float(call_secs), "pages": int(pages),
                                "pages_per_second": int(pages) / secs, "peak_rss_kib": rss}
        if shutil.which("pdftoppm"):
            peer_dir = os.path.join(tmp, "pdftoppm")

            def peer():
                shutil.rmtree(peer_dir, ignore_errors=True)
                os.makedirs(peer_dir)
                return run_measured(["pdftoppm", "-r", str(DPI), "-png", pdf, os.path.join(peer_dir, "page")])

            (secs, _, _), rss = best_of(args.repeat, peer)
            pages = count_png(peer_dir)
            results["pdftoppm"] = {"seconds": secs, "pages": pages, "pages_per_second": pages / secs,
                                   "peak_rss_kib": rss}
            results["time_ratio"] = results["quirevane"]["seconds"] / secs
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    if args.json:
        print(json.dumps(results, sort_keys=True))
        return 0
    for name in ("quirevane", "pdftoppm"):
        if name in results:
            r = results[name]
            inner = " (the call itself %.2f s)" % r["call_seconds"] if "call_seconds" in r else ""
            print("%s: %d pages in %.2f s whole process%s, %.1f pages/s, peak RSS %.0f MiB"
                  % (name, r["pages"], r["seconds"], inner, r["pages_per_second"], r["peak_rss_kib"] / 1024))
    if "time_ratio" in results:
        print("time ratio quirevane / pdftoppm: %.2f (aim: at most 1.5)" % results["time_ratio"])
    else:
        print("pdftoppm is not installed; nothing to compare")
    return 0


if __name__ == "__main__":
    sys.exit(main())
