"""Renders every example document under examples/ with _quirevane.

For each examples/<name>.html (with examples/<name>.css when present) this
writes <out>/<name>.pdf and one PNG per page, <out>/<name>_page<n>.png, and
prints the paths. The invoice gets a text header and a "{page}/{pages}"
footer through the engine's options.

Usage: render_examples.py <examples dir> <output dir>
"""

import os
import sys

import _quirevane

FONT_DIRS = [
    d
    for d in ("/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2")
    if os.path.isdir(d)
]
DPI = 96

INVOICE_HEADER = "Northwind Paper Mill - Invoice 2026-0042"

# Engine options per example; the rest use the defaults.
OPTIONS = {
    "invoice": {
        # A header band chooses its first/each/last text by page position.
        "header_first": INVOICE_HEADER,
        "header_each": INVOICE_HEADER,
        "header_last": INVOICE_HEADER,
        "header_font_name": "DejaVu Sans",
        "header_font_size": 9.0,
        "footer_each": "Page {page}/{pages}",
        "footer_font_name": "DejaVu Sans",
        "footer_font_size": 9.0,
    },
}


def render(examples_dir, out_dir, name):
    with open(os.path.join(examples_dir, name + ".html"), encoding="utf-8") as f:
        html = f.read()
    css_path = os.path.join(examples_dir, name + ".css")
    css = ""
    if os.path.exists(css_path):
        with open(css_path, encoding="utf-8") as f:
            css = f.read()
    engine = _quirevane.PdfEngine(font_dirs=FONT_DIRS, **OPTIONS.get(name, {}))
    pdf_path = os.path.join(out_dir, name + ".pdf")
    engine.render_pdf_to_file(html, css, pdf_path)
    pngs = engine.render_image_pages_to_dir(html, css, out_dir, dpi=DPI, stem=name)
    return [pdf_path] + pngs


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    examples_dir, out_dir = argv[1], argv[2]
    os.makedirs(out_dir, exist_ok=True)
    names = sorted(n[: -len(".html")] for n in os.listdir(examples_dir) if n.endswith(".html"))
    failed = 0
    for name in names:
        try:
            paths = render(examples_dir, out_dir, name)
        except Exception as e:  # report every example, then fail
            failed += 1
            print(f"{name}: FAILED: {e}", file=sys.stderr)
            continue
        for p in paths:
            print(p)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
