"""Lengths that only the element can fold (two units waiting for its font or
page, calc(1ex + 1vw), calc(10vw + 2ex), and var() texts of them) in the
border and outline shorthands, outline-width, outline-offset, border-radius,
gap and text-indent, in a block, a table cell and a flex item. Read back as
pixels through pdftoppm, or word positions through pdftotext. The expected
figures are Chromium's for the same page (WeasyPrint draws none of these
values); each within one pixel, or 0.75 pt for a word."""

import shutil
import subprocess

import pytest

import _quirevane as q
from pdf_fixtures import words_bbox

DPI = 96  # one CSS pixel is one image pixel
FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"]
PAGE = ("@page { size: 400px 300px; margin: 0 } html { font-size: 16px }"
        " body { margin: 0; font: 20px 'DejaVu Sans' }")

# The box measured, 40px high, 40px in from the page's corner.
WRAPPERS = {
    "block": '<div style="break-before: page; padding: 40px"><div style="height: 40px; %s"></div></div>',
    "cell": ('<div style="break-before: page; padding: 40px"><table style="border-spacing: 0; width: 300px">'
             '<tr><td style="padding: 0; height: 40px; %s"></td><td></td></tr></table></div>'),
    "flex": ('<div style="break-before: page; padding: 40px; display: flex">'
             '<div style="flex: none; height: 40px; %s"></div></div>'),
}


def need(tool):
    if shutil.which(tool) is None:
        pytest.skip(tool + " is not installed")


def red_spans(pdf, rows):
    """The first and last red column (end exclusive) of row rows[i] on page
    i + 1."""
    need("pdftoppm")
    spans = []
    for page, y in enumerate(rows, start=1):
        out = subprocess.run(["pdftoppm", "-r", str(DPI), "-f", str(page), "-l", str(page), str(pdf)],
                             capture_output=True, check=True).stdout
        fields = out.split(maxsplit=4)
        w, data = int(fields[1]), fields[4]
        xs = [x for x in range(w) if data[(y * w + x) * 3] > 150 and data[(y * w + x) * 3 + 1] < 90]
        spans.append((min(xs), max(xs) + 1) if xs else None)
    return spans


def render(tmp_path, html, css=PAGE, name="out.pdf"):
    pdf = tmp_path / name
    pdf.write_bytes(q.PdfEngine(font_dirs=FONT_DIRS).render_pdf(html, css))
    return pdf


# DejaVu Sans at 20px: 1ex is 10.9px, 1ch 12.7px; 1vw of the 400px page is 4px.
# (declaration, red ink across the box's middle row)
BOX_CASES = [
    ("width: 100px; border: calc(1em + 2px) solid #d00", (40, 184)),
    ("width: 100px; border: calc(1ex + 1vw) solid #d00", (40, 170)),
    ("width: 100px; border-left: calc(.1em + 1vw) solid #d00", (40, 46)),
    ("width: 100px; border-left: calc(1ex + 1vw) solid #d00", (40, 55)),
    ("width: 100px; border-left: #d00 calc(1ex + 1ch) solid", (40, 63)),
    ("width: 100px; border-inline-start: calc(1ex + 1vw) solid #d00", (40, 55)),
    ("width: 100px; border-style: solid; border-color: #d00; border-width: 0 2px 0 calc(1ex + 1vw)", (40, 157)),
    ("width: 100px; border-style: solid; border-color: #d00; border-width: 0 calc(1ex + 1vw)", (40, 170)),
]
OUTLINE_CASES = [
    ("width: 100px; outline: calc(1ex + 1vw) solid #d00", (25, 155)),
    ("width: 100px; outline: solid #d00; outline-width: calc(1ex + 1vw)", (25, 155)),
    ("width: 100px; outline: solid #d00; outline-width: var(--nope, 1ex)", (29, 151)),
    ("width: 100px; --o: calc(1ex + 1vw); outline: solid #d00; outline-width: var(--o)", (25, 155)),
    ("width: 100px; outline: 2px solid #d00; outline-offset: calc(1ex + 1vw)", (23, 157)),
    ("width: 100px; outline: 2px solid #d00; outline-offset: min(1ex, 2vw)", (30, 150)),
]


# Table cells draw no outline here at all, whatever its width: the outline
# rows run in a block and a flex item.
@pytest.mark.parametrize("wrapper, cases", [("block", BOX_CASES + OUTLINE_CASES), ("cell", BOX_CASES),
                                            ("flex", BOX_CASES + OUTLINE_CASES)], ids=["block", "cell", "flex"])
def test_border_and_outline_widths_of_two_units(tmp_path, wrapper, cases):
    html = "".join(WRAPPERS[wrapper] % css for css, _ in cases)
    got = red_spans(render(tmp_path, html), [60] * len(cases))
    for (css, want), span in zip(cases, got):
        assert span is not None, css
        assert abs(span[0] - want[0]) <= 1 and abs(span[1] - want[1]) <= 1, (css, span, want)


def test_outline_widths_that_do_not_read_or_fall_below_zero(tmp_path):
    # An unresolved var() is invalid once the element is finished: the
    # initial width, not the earlier rule's 8px; a sum below zero draws
    # none; a value that is no length is dropped as written, so 8px stays.
    cases = [
        ("outline: 8px solid #d00; outline-width: var(--nope)", (37, 143)),
        ("outline: 8px solid #d00; outline-width: calc(1ex - 5vw)", None),
        ("outline: 8px solid #d00; outline-width: calc(1ex + 5deg)", (32, 148)),
    ]
    html = "".join(WRAPPERS["block"] % ("width: 100px; " + css) for css, _ in cases)
    got = red_spans(render(tmp_path, html), [60] * len(cases))
    for (css, want), span in zip(cases, got):
        if want is None:
            assert span is None, (css, span)
        else:
            assert span is not None and abs(span[0] - want[0]) <= 1 and abs(span[1] - want[1]) <= 1, (css, span)


def test_radii_and_gaps_of_two_units(tmp_path):
    # A 200x100 red box: the ink of its top row shows the corner radius; a
    # flex row of a blank and a red 10px item shows the gap between them.
    radius = '<div style="break-before: page; width: 200px; height: 100px; background: #d00; %s"></div>'
    gap = ('<div style="break-before: page; display: flex; %s"><div style="width: 10px; height: 40px"></div>'
           '<div style="width: 10px; height: 40px; background: #d00"></div></div>')
    cases = [
        (radius, "border-radius: calc(1ex + 5vw)", 1, (22, 178)),
        (radius, "border-radius: calc(1ex + 5vw) / 10px", 1, (15, 185)),
        (radius, "--r: calc(1ex + 5vw); border-radius: var(--r)", 1, (22, 178)),
        (radius, "border-radius: 30px; border-radius: calc(1ex + 5vw)", 1, (22, 178)),
        (radius, "border-radius: calc(1ex + 5vw); border-radius: 20px", 1, (13, 187)),
        (gap, "gap: calc(1ex + 5vw)", 20, (41, 51)),
        (gap, "column-gap: calc(1ex + 5vw)", 20, (41, 51)),
        (gap, "--g: calc(1ex + 5vw); gap: var(--g)", 20, (41, 51)),
    ]
    html = "".join(shape % css for shape, css, _, _ in cases)
    got = red_spans(render(tmp_path, html), [y for _, _, y, _ in cases])
    for (_, css, _, want), span in zip(cases, got):
        assert span is not None, css
        assert abs(span[0] - want[0]) <= 1 and abs(span[1] - want[1]) <= 1, (css, span, want)


# (declaration, left edge of the paragraph's first word in points)
INDENT_CASES = [
    ("text-indent: calc(10vw + 2ex)", 61.5),
    ("text-indent: calc(1ex + 1ch)", 17.79),
    ("text-indent: max(2ex, 3ch)", 28.63),
    ("--i: 2ex; text-indent: var(--i)", 16.5),
    ("--i: 10vw; text-indent: var(--i)", 45.0),
    ("--i: calc(10vw + 2ex); text-indent: var(--i)", 61.5),
    ("--i: 20px; text-indent: var(--i)", 15.0),
    ("text-indent: var(--nope, 3ch)", 28.63),
    ("text-indent: var(--nope, calc(10vw + 2ex))", 61.5),
    ("text-indent: calc(var(--nope, 10px) + 2ex)", 24.0),
    # Invalid once finished: the inherited 0, not the earlier rule's value.
    ("text-indent: 50px; text-indent: var(--nope)", 0.0),
    # No length at all: dropped as written, so the earlier rule stands.
    ("text-indent: 50px; text-indent: calc(10vw + 5deg)", 37.5),
]

INDENT_WRAPPERS = {
    "block": '<p style="%s">W%d</p>',
    "cell": ('<table style="border-spacing: 0; width: 600px"><tr><td style="padding: 0">'
             '<p style="%s">W%d</p></td></tr></table>'),
    "flex": '<div style="display: flex"><p style="flex: 1; %s">W%d</p></div>',
}


@pytest.mark.parametrize("wrapper", sorted(INDENT_WRAPPERS))
def test_text_indent_of_two_units_and_var_texts(tmp_path, wrapper):
    css = ("@page { size: 600px 400px; margin: 0 } html { font-size: 16px }"
           " body { margin: 0; font: 20px 'DejaVu Sans' } p { margin: 0; line-height: 30px; white-space: nowrap }")
    html = "".join(INDENT_WRAPPERS[wrapper] % (style, i) for i, (style, _) in enumerate(INDENT_CASES))
    words = {text: x0 for _, x0, _, _, _, text in words_bbox(render(tmp_path, html, css))}
    for i, (style, want) in enumerate(INDENT_CASES):
        got = words.get("W%d" % i)
        assert got is not None, style
        assert abs(got - want) <= 0.75, (style, got, want)


def test_a_hanging_indent_of_two_units_moves_the_later_lines(tmp_path):
    # hanging: the first line starts at the edge and every later one is
    # indented by calc(10vw + 2ex), 61.5 pt (Chromium).
    css = ("@page { size: 600px 400px; margin: 0 } body { margin: 0; font: 20px 'DejaVu Sans' }"
           " p { margin: 0; width: 200px; line-height: 30px }")
    html = '<p style="text-indent: calc(10vw + 2ex) hanging">Alpha Beta Gamma Delta Epsilon Zeta</p>'
    lines = {}
    for _, x0, y0, _, _, _ in words_bbox(render(tmp_path, html, css)):
        lines.setdefault(round(y0), []).append(x0)
    starts = [min(xs) for _, xs in sorted(lines.items())]
    assert len(starts) >= 2, starts
    assert abs(starts[0]) <= 0.75, starts
    assert all(abs(x - 61.5) <= 0.75 for x in starts[1:]), starts
