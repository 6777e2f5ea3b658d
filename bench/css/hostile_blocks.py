#!/usr/bin/python3
"""Peak memory of long declaration blocks and long values, through the Python
module, each document in its own process under a 4 GB address-space limit
(as a service rendering untrusted HTML would run it):

  - one style attribute of 2,000,000 "color: red" declarations, and of
    2,000,000 mixed ones (margin-left, padding, width, color);
  - the same declarations in one stylesheet rule, and spread over 200,000
    rules of ten (equal rules, and rules that all differ);
  - one calc() of 500,000 terms (3 MB) in a stylesheet: a value too long to be
    valid;
  - 10,000 text shadows in a style attribute.

Each line gives the peak RSS, the peak beyond that of the same engine on an
empty document, and that excess per declaration (or per term, per shadow)
and per byte of CSS text. Every output's SHA-1 is printed, so that two builds
can be checked to render the same.

    hostile_blocks.py [--build DIR]... [--repeat N] [--json]

DIR is a build folder holding _quirevane (build-bench by default, a Release
build with -DQV_BUILD_BENCH=ON); with several, the runs of the builds are
interleaved and each figure is the median of the repeats.
"""

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
LIMIT = 4_000_000 * 1024

MIXED = "margin-left: 3px; padding: 1px 2px; width: 50%; color: blue; "

CHILD = r"""
import hashlib, resource, sys
sys.path.insert(0, sys.argv[1])
import _quirevane as q
case, n = sys.argv[2], int(sys.argv[3])
mixed = "margin-left: 3px; padding: 1px 2px; width: 50%; color: blue; "
html, css = "<p>x</p>", ""
if case == "attribute":
    html = '<p style="' + "color: red; " * n + '">x</p>'
elif case == "attribute_mixed":
    html = '<p style="' + mixed * (n // 4) + '">x</p>'
elif case == "rule":
    css = "p { " + "color: red; " * n + "}"
elif case == "rule_mixed":
    css = "p { " + mixed * (n // 4) + "}"
elif case == "rules":
    css = ("p { " + "color: red; margin-left: 3px; " * 5 + "}\n") * (n // 10)
elif case == "rules_distinct":
    css = "".join("p { " + "".join(f"margin-left: {i * 10 + k}px; " for k in range(10)) + "}\n"
                  for i in range(n // 10))
elif case == "calc":
    css = "p { width: calc(" + " + ".join(["1px"] * n) + ") }"
elif case == "shadows":
    html = '<p style="text-shadow: ' + ", ".join(["1px 1px 2px red"] * n) + '">x</p>'
engine = q.PdfEngine(font_dirs=["/usr/share/fonts/truetype/dejavu"])
pdf = engine.render_pdf(html, css, None)
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024, hashlib.sha1(bytes(pdf)).hexdigest(),
      len(html) + len(css))
"""

CASES = [
    ("attribute", 2_000_000, "declaration"),
    ("attribute_mixed", 2_000_000, "declaration"),
    ("rule", 2_000_000, "declaration"),
    ("rule_mixed", 2_000_000, "declaration"),
    ("rules", 2_000_000, "declaration"),
    ("rules_distinct", 2_000_000, "declaration"),
    ("calc", 500_000, "term"),
    ("shadows", 10_000, "shadow"),
]


def limit():
    resource.setrlimit(resource.RLIMIT_AS, (LIMIT, LIMIT))


def run_once(build, case, n):
    """Peak RSS (bytes), output hash and input size of one run; None when the
    run failed (out of memory under the limit)."""
    out = subprocess.run([sys.executable, "-c", CHILD, build, case, str(n)], capture_output=True, text=True,
                         preexec_fn=limit)
    if out.returncode != 0:
        return None
    rss, digest, size = out.stdout.split()
    return int(rss), digest, int(size)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", action="append")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    builds = [os.path.abspath(b) for b in (args.build or [os.path.join(ROOT, "build-bench")])]

    report = {b: {} for b in builds}
    for case, n, unit in [("empty", 0, "")] + CASES:
        runs = {b: [] for b in builds}
        for _ in range(args.repeat):
            for b in builds:
                runs[b].append(run_once(b, case, n))
        for b in builds:
            ok = [r for r in runs[b] if r is not None]
            if not ok:
                report[b][case] = {"failed": True}
                continue
            report[b][case] = {"n": n, "unit": unit, "peak_rss": statistics.median(r[0] for r in ok),
                               "sha1": ok[0][1], "input_bytes": ok[0][2]}

    for b in builds:
        base = report[b]["empty"].get("peak_rss", 0)
        for case, r in report[b].items():
            if case != "empty" and not r.get("failed"):
                excess = r["peak_rss"] - base
                r["bytes_per_" + r["unit"]] = excess / r["n"]
                r["bytes_per_input_byte"] = excess / r["input_bytes"]

    if args.json:
        print(json.dumps(report, indent=2))
        return
    for b in builds:
        print(f"{b}:")
        print(f"  empty document: peak {report[b]['empty']['peak_rss'] / 2**20:.1f} MiB")
        for case, _, _ in CASES:
            r = report[b][case]
            if r.get("failed"):
                print(f"  {case:16} failed (out of memory under the limit)")
                continue
            print(f"  {case:16} n={r['n']:>9}  peak {r['peak_rss'] / 2**20:7.1f} MiB  "
                  f"{r['bytes_per_' + r['unit']]:7.0f} B per {r['unit']:11}  "
                  f"{r['bytes_per_input_byte']:6.1f} x input  sha1 {r['sha1'][:12]}")


if __name__ == "__main__":
    main()
