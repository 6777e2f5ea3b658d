#!/usr/bin/python3
"""Writes the engine benchmark's input: a report of about 100 pages with
headings, paragraphs and one 2,000-row table, as report.html and report.css.

    gen_report.py --out DIR
"""

import argparse
import os

WORDS = ("revenue margin region quarter forecast growth customer segment "
         "volume channel pricing inventory supplier logistics demand").split()


def paragraph(seed, words=90):
    out = []
    for i in range(words):
        out.append(WORDS[(seed * 7 + i * 3) % len(WORDS)])
    text = " ".join(out)
    return text[0].upper() + text[1:] + "."


def build_html():
    parts = ["<!doctype html><html lang=\"en\"><head><title>Report</title></head><body>"]
    parts.append("<h1>Annual operations report</h1>")
    for section in range(40):
        parts.append(f"<h2>Section {section + 1}</h2>")
        for p in range(4):
            parts.append(f"<p>{paragraph(section * 4 + p)}</p>")
    parts.append("<h2>Appendix: order lines</h2>")
    parts.append("<table><thead><tr><th>Order</th><th>Region</th><th>Product</th>"
                 "<th>Quantity</th><th>Amount</th></tr></thead><tbody>")
    for row in range(2000):
        region = WORDS[row % len(WORDS)]
        parts.append(f"<tr><td>{100000 + row}</td><td>{region}</td><td>Item {row % 97}</td>"
                     f"<td>{(row * 13) % 500}</td><td>{(row * 7919) % 100000 / 100:.2f}</td></tr>")
    parts.append("</tbody></table></body></html>")
    return "\n".join(parts)


CSS = """
body { font-family: 'DejaVu Sans', sans-serif; font-size: 10pt; line-height: 1.35; }
h1 { font-size: 20pt; margin: 0 0 12pt 0; }
h2 { font-size: 14pt; margin: 14pt 0 6pt 0; }
p { margin: 0 0 6pt 0; text-align: justify; }
table { border-collapse: collapse; width: 100%; }
th, td { border: 0.5pt solid #999; padding: 2pt 4pt; }
th { background: #eee; }
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "report.html"), "w", encoding="utf-8") as f:
        f.write(build_html())
    with open(os.path.join(args.out, "report.css"), "w", encoding="utf-8") as f:
        f.write(CSS)


if __name__ == "__main__":
    main()
