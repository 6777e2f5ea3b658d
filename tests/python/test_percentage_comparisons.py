"""min(), max() and clamp() that compare a percentage with another unit in
the box lengths (sizes, paddings, margins, insets, flex-basis, gap), in a
block, a nested percentage base, a table cell, a flex item and inside
calc() or var(), and in border-radius. Read back as word positions through pdftotext -bbox. The
expected figures are Chromium's for the same page (WeasyPrint drops these
values), each within one pixel (0.75 pt). Corner radii are read as red ink
through pdftoppm."""

import shutil
import subprocess

import pytest

import _quirevane as q
from pdf_fixtures import words_bbox

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu"]
# 1em is 20px, 1rem 16px, 1ex of DejaVu Sans at 20px 10.9px.
PAGE = ("@page { size: 600px 400px; margin: 0 } html { font-size: 16px }"
        " body { margin: 0; font: 20px 'DejaVu Sans' } p { margin: 0; line-height: 30px; white-space: nowrap }")

# Each case on a page of its own; the word W<n> is measured.
WRAPPERS = {
    # The word ends at the right of its 400px container's content box.
    "block": '<div style="break-before: page; width: 400px"><p style="text-align: right; %s">W%d</p></div>',
    "start": '<div style="break-before: page; width: 400px"><p style="%s">W%d</p></div>',
    "nested": ('<div style="break-before: page; width: 400px"><div style="width: 50%%">'
               '<p style="text-align: right; %s">W%d</p></div></div>'),
    "nested-start": ('<div style="break-before: page; width: 400px"><div style="width: 50%%">'
                     '<p style="%s">W%d</p></div></div>'),
    "cell": ('<div style="break-before: page"><table style="border-spacing: 0; width: 400px; table-layout: fixed">'
             '<tr><td style="padding: 0"><p style="text-align: right; %s">W%d</p></td></tr></table></div>'),
    "cell-start": ('<div style="break-before: page"><table style="border-spacing: 0; width: 400px; table-layout: fixed">'
                   '<tr><td style="padding: 0"><p style="%s">W%d</p></td></tr></table></div>'),
    "flex": ('<div style="break-before: page; width: 400px; display: flex">'
             '<p style="flex: none; text-align: right; %s">W%d</p></div>'),
    # The word sits below a box in a 200px high container.
    "tall": '<div style="break-before: page; height: 200px"><div style="%s"></div><p>W%d</p></div>',
    "abs": ('<div style="break-before: page; position: relative; width: 400px; height: 100px">'
            '<p style="position: absolute; top: 0; %s">W%d</p></div>'),
    # The word follows a 50px item in a flex row.
    "row": ('<div style="break-before: page; width: 400px; display: flex; %s">'
            '<p style="flex: none; width: 50px">A</p><p style="flex: none">W%d</p></div>'),
}

# (wrapper, declarations, measured edge of the word, Chromium's figure in pt)
CASES = [
    ("block", "width: min(100%, 300px)", "right", 225.0),
    ("block", "width: min(50%, 300px)", "right", 150.0),
    ("block", "width: max(50%, 300px)", "right", 225.0),
    ("block", "width: clamp(100px, 50%, 400px)", "right", 150.0),
    ("block", "width: clamp(100px, 10%, 400px)", "right", 75.0),
    ("block", "width: clamp(250px, 100px, 50%)", "right", 187.5),
    ("block", "width: clamp(50%, 100px, 300px)", "right", 150.0),
    ("block", "width: min(100% - 40px, 30rem)", "right", 270.0),
    ("block", "width: calc(min(100%, 300px) - 2rem)", "right", 201.0),
    ("block", "width: calc(2 * min(25%, 300px))", "right", 150.0),
    ("block", "width: calc(-1 * max(-25%, -300px))", "right", 75.0),
    ("block", "width: 1000px; max-width: min(50%, 2ex)", "right", 33.92),
    ("block", "width: 1000px; max-width: min(100%, 60rem)", "right", 300.0),
    ("block", "width: 10px; min-width: max(50%, 2ex)", "right", 150.0),
    ("block", "--w: min(50%, 300px); width: var(--w)", "right", 150.0),
    ("block", "padding: 0 max(10%, 20px)", "right", 270.0),
    ("start", "padding-left: max(10%, 20px)", "left", 30.0),
    ("start", "padding-left: min(10%, 20px)", "left", 15.0),
    ("start", "margin-left: max(10%, 20px)", "left", 30.0),
    ("start", "margin: 0 min(10%, 1em) 0 max(5%, 3em)", "left", 45.0),
    ("start", "margin-inline-start: clamp(10px, 10%, 30px)", "left", 22.5),
    ("nested", "width: min(100%, 300px)", "right", 150.0),
    ("nested", "width: max(50%, 150px)", "right", 112.5),
    ("nested-start", "padding-left: max(10%, 10px)", "left", 15.0),
    ("cell", "width: min(50%, 300px)", "right", 150.0),
    ("cell-start", "padding-left: max(10%, 20px)", "left", 30.0),
    ("cell-start", "margin-left: min(25%, 300px)", "left", 75.0),
    ("flex", "width: min(50%, 300px)", "right", 150.0),
    ("flex", "flex-basis: min(50%, 300px)", "right", 150.0),
    ("tall", "height: min(50%, 300px)", "top", 77.58),
    ("tall", "height: 10px; min-height: clamp(20px, 25%, 300px)", "top", 40.08),
    ("abs", "left: max(10%, 20px)", "left", 30.0),
    ("abs", "right: min(25%, 300px); text-align: right", "right", 225.0),
    ("row", "column-gap: max(5%, 10px)", "left", 52.5),
    ("row", "gap: min(5%, 10px)", "left", 45.0),
    # Where a percentage is no value, or the comparison none, the
    # declaration stays dropped and the earlier one holds.
    ("start", "border-left: 10px solid; border-left-width: min(10%, 30px)", "left", 7.5),
    ("start", "padding-left: 12px; padding-left: min(10%, 5deg)", "left", 9.0),
]


def test_comparisons_with_a_percentage_resolve_against_their_base(tmp_path):
    html = "".join(WRAPPERS[wrapper] % (style, i) for i, (wrapper, style, _, _) in enumerate(CASES))
    pdf = tmp_path / "out.pdf"
    pdf.write_bytes(q.PdfEngine(font_dirs=FONT_DIRS).render_pdf(html, PAGE))
    words = {text: (page, x0, y0, x1) for page, x0, y0, x1, _, text in words_bbox(pdf)}
    for i, (_, style, edge, want) in enumerate(CASES):
        found = words.get("W%d" % i)
        assert found is not None, style
        page, x0, y0, x1 = found
        assert page == i + 1, (style, page)
        got = {"left": x0, "right": x1, "top": y0}[edge]
        assert abs(got - want) <= 0.75, (style, edge, got, want)


def red_spans(pdf, rows):
    """The first and last red column (end exclusive) of each row of page 1 at
    96 dpi (one CSS pixel an image pixel)."""
    if shutil.which("pdftoppm") is None:
        pytest.skip("pdftoppm is not installed")
    out = subprocess.run(["pdftoppm", "-r", "96", "-f", "1", "-l", "1", str(pdf)], capture_output=True,
                         check=True).stdout
    fields = out.split(maxsplit=4)
    w, data = int(fields[1]), fields[4]
    spans = []
    for y in rows:
        xs = [x for x in range(w) if data[(y * w + x) * 3] > 150 and data[(y * w + x) * 3 + 1] < 90]
        spans.append((min(xs), max(xs) + 1) if xs else None)
    return spans


# A 200 x 100 px red box: its red ink on rows 0, 2, 5 and 10 (Chromium's).
@pytest.mark.parametrize("radius, spans", [
    ("min(25%, 30px)", [(24, 176), (17, 183), (11, 189), (6, 194)]),
    ("max(5%, 15px) min(20%, 40px)", [(12, 168), (7, 179), (3, 187), (1, 195)]),
    ("clamp(5px, 20%, 30px) / min(50%, 10px)", [(21, 179), (10, 190), (3, 197), (0, 200)]),
])
def test_corner_radii_compare_a_percentage_of_the_box(tmp_path, radius, spans):
    pdf = tmp_path / "radius.pdf"
    html = '<div style="width: 200px; height: 100px; background: #d00; border-radius: %s"></div>' % radius
    pdf.write_bytes(q.PdfEngine().render_pdf(html, "@page { size: 400px 200px; margin: 0 } body { margin: 0 }"))
    for got, want in zip(red_spans(pdf, [0, 2, 5, 10]), spans):
        assert got is not None and abs(got[0] - want[0]) <= 1 and abs(got[1] - want[1]) <= 1, (radius, got, want)
