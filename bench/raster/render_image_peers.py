#!/usr/bin/python3
"""Page images of the layout benchmarks' justified story (400 paragraphs of
95 words, DejaVu Serif, A4: 60 pages) at 96 and 150 dpi, in the same run:

  - ours, rendered:  render_image_pages_to_dir of the HTML;
  - ours, finalized: render_finalized_pdf_image_pages_to_dir of our own PDF
    of the story;
  - `mutool draw -r DPI -o DIR/page%d.png` of that PDF (Debian mupdf-tools).

Two settings, each with its own aims:

  - one core: every process pinned to the same CPU with `taskset -c CPU`,
    ours and mutool alike; rendered and finalized at most 1.0x mutool's
    time;
  - all cores: ours unpinned, against mutool started as 8 processes on 8
    page ranges at once (a user's parallel mutool; its time is the time of
    the last process to end) and against one mutool process; ours at most
    1.2x the 8 processes.

Each run is a process of its own, every kind interleaved in each round; the
figures are medians of REPEAT rounds of the whole process (start-up,
reading, drawing, writing the PNG files) and, for ours, of the call itself
timed inside. CPU seconds (user + system of the process, or of the 8
processes together) and the peak resident memory of each of our processes
are given too: on a machine shared with other work the CPU seconds move
less than the wall-clock time.

    render_image_peers.py --build BUILD_DIR [--before BUILD_DIR] [--repeat N]
                          [--dpi 96,150] [--cores one,all] [--cpu N] [--json]

BUILD_DIR holds the _quirevane module (use a Release build); --before adds
the module of another build (say, of the commit a change started from),
run in the same rounds. mutool missing is not a failure: only our figures
are printed.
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
MUTOOL_PROCESSES = 8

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


class Run:
    """One finished process (or group of processes started together)."""

    def __init__(self, seconds, cpu, rss_kib, stdout):
        self.seconds, self.cpu, self.rss_kib, self.stdout = seconds, cpu, rss_kib, stdout


def run_group(cmds, env=None):
    start = time.perf_counter()
    procs = [subprocess.Popen(c, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) for c in cmds]
    outputs = [p.stdout.read() for p in procs]
    cpu, rss = 0.0, 0
    for p, cmd in zip(procs, cmds):
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        p.stdout.close()
        if p.returncode != 0:
            raise subprocess.CalledProcessError(p.returncode, cmd)
        cpu += usage.ru_utime + usage.ru_stime
        rss = max(rss, usage.ru_maxrss)
    return Run(time.perf_counter() - start, cpu, rss, b"".join(outputs).decode())


def page_ranges(pages, parts):
    """`parts` contiguous 1-based ranges covering 1..pages, as mutool wants them."""
    out, first = [], 1
    for i in range(parts):
        last = first - 1 + (pages - first + 1) // (parts - i)
        if last >= first:
            out.append("%d-%d" % (first, last))
        first = last + 1
    return out


def median(values):
    return statistics.median(values) if values else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--before")
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--dpi", default="96,150")
    ap.add_argument("--cores", default="one,all")
    ap.add_argument("--cpu", type=int, default=0)
    ap.add_argument("--json", action="store_true")
    args = ap.parse_args()
    base_env = {k: v for k, v in os.environ.items() if not k.startswith("QUIREVANE_")}
    builds = {"": os.path.abspath(args.build)}
    if args.before:
        builds["before "] = os.path.abspath(args.before)
    envs = {label: dict(base_env, PYTHONPATH=path) for label, path in builds.items()}
    settings = [s for s in args.cores.split(",") if s]
    taskset = shutil.which("taskset")
    if "one" in settings and not taskset:
        sys.exit("taskset (util-linux) is needed for the one-core runs")
    mutool = shutil.which("mutool")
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
             FONT_DIR, story, pdf], env=envs[""], check=True)
        page_count = None
        if mutool:
            info = subprocess.run([mutool, "info", pdf], check=True, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL).stdout.decode()
            for line in info.splitlines():
                if line.startswith("Pages:"):
                    page_count = int(line.split()[1])

        for dpi in [int(d) for d in args.dpi.split(",") if d]:
            entry = {}
            samples = {}  # (setting, kind) -> {"seconds": [...], "cpu": [...], ...}
            for _ in range(args.repeat):
                for setting in settings:
                    pin = [taskset, "-c", str(args.cpu)] if setting == "one" else []
                    kinds = [(label + k, label, k) for label in builds for k in ("rendered", "finalized")]
                    if mutool:
                        kinds.append(("mutool", None, "mutool"))
                        if setting == "all" and page_count:
                            kinds.append(("mutool x%d" % MUTOOL_PROCESSES, None, "mutool8"))
                    for name, label, kind in kinds:
                        out = os.path.join(tmp, "out")
                        shutil.rmtree(out, ignore_errors=True)
                        os.makedirs(out)
                        target = os.path.join(out, "page%d.png")
                        if kind == "mutool":
                            r = run_group([pin + [mutool, "draw", "-q", "-r", str(dpi), "-o", target, pdf]])
                        elif kind == "mutool8":
                            r = run_group([[mutool, "draw", "-q", "-r", str(dpi), "-o", target, pdf, pages]
                                           for pages in page_ranges(page_count, MUTOOL_PROCESSES)])
                        else:
                            source = story if kind == "rendered" else pdf
                            r = run_group([pin + [sys.executable, "-c", OURS, FONT_DIR, kind, source, out,
                                                  str(dpi)]], env=envs[label])
                        s = samples.setdefault((setting, name), {"seconds": [], "cpu": [], "rss": [], "call": []})
                        s["seconds"].append(r.seconds)
                        s["cpu"].append(r.cpu)
                        if label is not None:
                            s["rss"].append(r.rss_kib / 1024.0)
                            s["call"].append(float(r.stdout.split()[1]))
                        s["pages"] = sum(1 for n in os.listdir(out) if n.endswith(".png"))
                        s["png_mib"] = sum(os.path.getsize(os.path.join(out, n)) for n in os.listdir(out)) / 2**20
            for (setting, name), s in samples.items():
                e = entry.setdefault(setting, {})[name] = {
                    "seconds": median(s["seconds"]), "cpu_seconds": median(s["cpu"]), "pages": s["pages"],
                    "png_mib": s["png_mib"],
                }
                if s["call"]:
                    e["call_seconds"] = median(s["call"])
                    e["peak_rss_mib"] = median(s["rss"])
            for setting, kinds in entry.items():
                peer = "mutool" if setting == "one" else "mutool x%d" % MUTOOL_PROCESSES
                if peer not in kinds:
                    continue
                for name, e in kinds.items():
                    if not name.startswith("mutool"):
                        e["ratio"] = e["seconds"] / kinds[peer]["seconds"]
                        e["ratio_to"] = peer
            results[str(dpi)] = entry
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    if args.json:
        print(json.dumps(results, sort_keys=True))
        return 0
    load = os.getloadavg()
    print("load average at the end: %.1f %.1f %.1f on %d CPUs" % (load + (os.cpu_count(),)))
    for dpi, entry in results.items():
        for setting, kinds in entry.items():
            where = "one core (CPU %d)" % args.cpu if setting == "one" else "all cores"
            aim = 1.0 if setting == "one" else 1.2
            print("%s dpi, %s (medians of %d, whole process):" % (dpi, where, args.repeat))
            for name, r in kinds.items():
                line = "  %-17s %3d pages %6.2f s, cpu %6.2f s, png %5.1f MiB" % (
                    name, r["pages"], r["seconds"], r["cpu_seconds"], r["png_mib"])
                if "call_seconds" in r:
                    line += " (the call %.2f s, peak rss %.0f MiB)" % (r["call_seconds"], r["peak_rss_mib"])
                if "ratio" in r:
                    line += ", %.2fx %s (aim: at most %.1f)" % (r["ratio"], r["ratio_to"], aim)
                print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
