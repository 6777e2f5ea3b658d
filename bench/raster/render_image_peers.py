#!/usr/bin/python3
"""Page images of the layout benchmarks' justified story (400 paragraphs of
95 words, DejaVu Serif, A4: 61 pages) at 96 and 150 dpi, in the same run:

  - ours, rendered:  render_image_pages_to_dir of the HTML;
  - ours, finalized: render_finalized_pdf_image_pages_to_dir of our own PDF
    of the story;
  - `mutool draw -r DPI -o DIR/page%d.png` of that PDF (Debian mupdf-tools).

Each run is a process of its own, the three interleaved; the figures are
medians of REPEAT runs of the whole process (start-up, reading, drawing,
writing the PNG files) and, for ours, of the call itself timed inside.
Aims: rendered at most 1.0x mutool's time, finalized at most 1.2x.

    render_image_peers.py --build BUILD_DIR [--repeat N] [--json]

BUILD_DIR holds the _quirevane module (use a Release build). mutool missing
is not a failure: only our figures are printed.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FONT_DIR = "/usr/share/fonts/truetype/dejavu"
POOL = (
    "the of and a in to layout paragraph justified river stone lantern meadow harbour ember orchard willow "
    "compass saffron granite beneath northern copper silent morning across valley"
).split()
STORY_HTML = "<html><body>" + "".join(
    "<p>%s</p>" % " ".join(POOL[(i * 131 + k * 17 + k * k) % len(POOL)] for k in range(95)) for i in range(400)
) + "</body></html>"
STORY_CSS = (
    "@page { size: A4; margin: 36pt }\n"
    "body { margin: 0 }\n"
    "p { font-family: 'DejaVu Serif'; font-size: 11pt; line-height: 14.85pt; text-align: justify; margin: 0 }\n"
)

OURS = """
import sys, time
import _quirevane as q
engine = q.PdfEngine(font_dirs=[sys.argv[1]])
kind, source, out, dpi = sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
start = time.perf_counter()
if kind == "rendered":
    html, css = open(source + ".html").read(), open(source + ".css").read()
    paths = engine.render_image_pages_to_dir(html, css, out, dpi=dpi, stem="page")
else:
    paths = engine.render_finalized_pdf_image_pages_to_dir(source, out, dpi=dpi, stem="page")
print(len(paths), time.perf_counter() - start)
"""


def run(cmd, env=None):
    start = time.perf_counter()
    done = subprocess.run(cmd, env=env, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, done.stdout.decode()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--json", action="store_true")
    args = ap.parse_args()
    env = {k: v for k, v in os.environ.items() if not k.startswith("QUIREVANE_")}
    env["PYTHONPATH"] = os.path.abspath(args.build)
    tmp = tempfile.mkdtemp(prefix="qv_render_image_peers_")
    results = {}
    try:
        story = os.path.join(tmp, "story")
        with open(story + ".html", "w") as f:
            f.write(STORY_HTML)
        with open(story + ".css", "w") as f:
            f.write(STORY_CSS)
        pdf = os.path.join(tmp, "story.pdf")
        subprocess.run(
            [sys.executable, "-c",
             "import sys, _quirevane as q; q.PdfEngine(font_dirs=[sys.argv[1]]).render_pdf_to_file("
             "open(sys.argv[2] + '.html').read(), open(sys.argv[2] + '.css').read(), sys.argv[3])",
             FONT_DIR, story, pdf], env=env, check=True)
        mutool = shutil.which("mutool")
        for dpi in (96, 150):
            times = {"rendered": [], "finalized": [], "mutool": []}
            calls = {"rendered": [], "finalized": []}
            pages = {}
            for _ in range(args.repeat):
                for kind in ("rendered", "finalized", "mutool"):
                    out = os.path.join(tmp, kind)
                    shutil.rmtree(out, ignore_errors=True)
                    os.makedirs(out)
                    if kind == "mutool":
                        if not mutool:
                            continue
                        secs, _ = run([mutool, "draw", "-q", "-r", str(dpi), "-o",
                                       os.path.join(out, "page%d.png"), pdf])
                    else:
                        source = story if kind == "rendered" else pdf
                        secs, text = run([sys.executable, "-c", OURS, FONT_DIR, kind, source, out, str(dpi)], env=env)
                        calls[kind].append(float(text.split()[1]))
                    times[kind].append(secs)
                    pages[kind] = sum(1 for n in os.listdir(out) if n.endswith(".png"))
            entry = {}
            for kind, values in times.items():
                if not values:
                    continue
                entry[kind] = {"seconds": statistics.median(values), "pages": pages[kind]}
                if kind in calls:
                    entry[kind]["call_seconds"] = statistics.median(calls[kind])
            if "mutool" in entry:
                for kind in ("rendered", "finalized"):
                    entry[kind]["ratio_to_mutool"] = entry[kind]["seconds"] / entry["mutool"]["seconds"]
            results[str(dpi)] = entry
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    if args.json:
        print(json.dumps(results, sort_keys=True))
        return 0
    for dpi, entry in results.items():
        print("%s dpi (medians of %d, whole process):" % (dpi, args.repeat))
        for kind, aim in (("rendered", 1.0), ("finalized", 1.2), ("mutool", None)):
            if kind not in entry:
                continue
            r = entry[kind]
            line = "  %-9s %3d pages %6.2f s" % (kind, r["pages"], r["seconds"])
            if "call_seconds" in r:
                line += " (the call %.2f s)" % r["call_seconds"]
            if "ratio_to_mutool" in r:
                line += ", %.2fx mutool (aim: at most %.1f)" % (r["ratio_to_mutool"], aim)
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
