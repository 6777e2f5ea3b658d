"""Lengths in ex, ch and the page units (vw, vh, vmin, vmax), alone and in
calc() and var() texts, in every box length: widths, paddings, margins,
borders and outlines, read back as pixels through pdftoppm. The expected
pixels are what both peers draw for the same page (WeasyPrint takes no page
units in widths; there Chromium alone), each within one pixel."""

import shutil
import subprocess

import pytest

import _quirevane as q

DPI = 96  # one CSS pixel is one image pixel
FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"]
# A page without margins: its box is also its area, where the peers agree.
PAGE = ("@page { size: 400px 300px; margin: 0 } html { font-size: 16px }"
        " body { margin: 0; font: 20px 'DejaVu Sans' }")


def need(tool):
    if shutil.which(tool) is None:
        pytest.skip(tool + " is not installed")


def red_spans(pdf, pages, y=20):
    """The first and last red column (end exclusive) of row y on each page."""
    need("pdftoppm")
    spans = []
    for page in range(1, pages + 1):
        out = subprocess.run(["pdftoppm", "-r", str(DPI), "-f", str(page), "-l", str(page), str(pdf)],
                             capture_output=True, check=True).stdout
        fields = out.split(maxsplit=4)
        w, data = int(fields[1]), fields[4]
        xs = [x for x in range(w) if data[(y * w + x) * 3] > 150 and data[(y * w + x) * 3 + 1] < 90]
        spans.append((min(xs), max(xs) + 1) if xs else None)
    return spans


# Each a red box 40px high; (start, end) of its red ink across the middle.
CASES = [
    ("width: 10ex", (0, 110)),
    ("width: 10ch", (0, 127)),
    ("width: 50vw", (0, 200)),
    ("width: 10vh", (0, 30)),
    ("width: 10vmin", (0, 30)),
    ("width: 10vmax", (0, 40)),
    ("width: calc(10vw + 2em)", (0, 80)),
    ("width: calc(2ex + 1em - 5px)", (0, 37)),
    ("width: calc(100vw - 100px)", (0, 300)),
    ("width: 100px; border-left: 1ex solid #d00", (0, 111)),
    ("width: 100px; border-left: 1ch solid #d00", (0, 112)),
    ("width: 100px; border-left: 2vw solid #d00", (0, 108)),
    ("width: 100px; border: solid #d00; border-width: 0 0 0 .5ex", (0, 105)),
    ("width: 100px; border-left-width: calc(1ex + 2px); border-left-style: solid", (0, 113)),
    ("width: 0; padding-left: 5ex", (0, 55)),
    ("width: 2em; padding-left: 1ex", (0, 51)),
    ("width: 10px; margin-left: 10vw", (40, 50)),
    ("width: 10px; margin: 0 0 0 5vmax", (20, 30)),
    ("--w: 10ex; width: var(--w)", (0, 110)),
    ("--w: 5vw; width: calc(var(--w) * 2)", (0, 40)),
    ("width: 10ex; font-family: 'Liberation Serif'", (0, 92)),
    ("width: 10ch; font-family: 'DejaVu Sans Mono'", (0, 120)),
    ("width: 10ex; font-size: 40px", (0, 219)),
]


def test_font_and_page_units_in_box_lengths(tmp_path):
    html = "".join('<div style="break-before: page; height: 40px; background: #d00; border-color: #d00; %s"></div>'
                   % css for css, _ in CASES)
    pdf = tmp_path / "units.pdf"
    pdf.write_bytes(q.PdfEngine(font_dirs=FONT_DIRS).render_pdf(html, PAGE))
    got = red_spans(pdf, len(CASES))
    for (css, want), span in zip(CASES, got):
        assert span is not None, css
        assert abs(span[0] - want[0]) <= 1 and abs(span[1] - want[1]) <= 1, (css, span, want)


def test_an_outline_in_ex_is_as_wide_as_the_face_says(tmp_path):
    # DejaVu Sans at 20px: an x-height of 10.9px.
    html = '<div style="margin: 40px; width: 100px; height: 40px; outline: 1ex solid #d00"></div>'
    pdf = tmp_path / "outline.pdf"
    pdf.write_bytes(q.PdfEngine(font_dirs=FONT_DIRS).render_pdf(html, PAGE))
    (span,) = red_spans(pdf, 1, y=60)
    assert abs(span[0] - 29) <= 1 and abs(span[1] - 151) <= 1, span
