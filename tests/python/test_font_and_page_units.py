"""Lengths in ex, ch and the page units (vw, vh, vmin, vmax), alone and in
calc(), min(), max(), clamp() and var() texts (fallbacks too), in every box
length: widths, paddings, margins, borders and outlines, read back as pixels
through pdftoppm; spacings and indents in them read back by pdftotext. The expected
pixels are what both peers draw for the same page (WeasyPrint takes no page
units in widths; there Chromium alone), each within one pixel."""

import shutil
import subprocess

import pytest

import _quirevane as q
from pdf_fixtures import words_bbox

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

# The same through a var() fallback, and lengths that hold two such units or
# compare them in min(), max() and clamp(): only the element can fold these.
# Chromium's pixels; WeasyPrint draws none of them (it takes these fallbacks
# and mixed sums as unset).
ELEMENT_CASES = [
    ("width: 10px; margin-left: var(--nope, 2ex)", (22, 32)),
    ("width: 10px; margin: var(--nope, 0 0 0 2ex)", (22, 32)),
    ("width: 10px; margin-left: var(--nope, 10vw)", (40, 50)),
    ("width: 0; padding-left: var(--nope, 2ex)", (0, 22)),
    ("width: 0; padding: var(--nope, 0 0 0 3ch)", (0, 38)),
    ("width: var(--nope, 10ex)", (0, 110)),
    ("width: var(--nope, 10vw)", (0, 40)),
    ("width: var(--nope, 10ch)", (0, 127)),
    ("width: 100px; border-left: solid #d00; border-left-width: var(--nope, 1ex)", (0, 111)),
    ("width: 100px; border-style: solid; border-width: var(--nope, 0 0 0 1ch)", (0, 112)),
    ("width: calc(10vw + 2ex)", (0, 62)),
    ("width: calc(1ex + 1ch)", (0, 24)),
    ("width: calc(10vw + 10vh)", (0, 70)),
    ("width: calc(50% + 10vw - 2ex)", (0, 218)),
    ("width: min(10vw, 10ex)", (0, 40)),
    ("width: max(10vw, 10ex)", (0, 110)),
    ("width: clamp(1ex, 10vw, 100px)", (0, 40)),
    ("width: clamp(100px, 10vw, 20ex)", (0, 100)),
    ("width: min(100px, 3ex + 2vw)", (0, 41)),
    ("width: max(5em, 10ch)", (0, 127)),
    ("width: 10px; margin-left: calc(10vw + 1ex)", (51, 61)),
    ("width: 10px; margin: 0 0 0 calc(10vw + 1ex)", (51, 61)),
    ("width: 0; padding-left: max(2ex, 2ch)", (0, 25)),
    ("width: 100px; border-left: solid #d00; border-left-width: calc(1ex + 1vw)", (0, 115)),
    ("width: 100px; border-style: solid; border-width: 0 0 0 calc(1ex + 1vw)", (0, 115)),
    ("width: calc(var(--nope, 10vw) + 2ex)", (0, 62)),
    ("--w: calc(10vw + 2ex); width: var(--w)", (0, 62)),
]


@pytest.mark.parametrize("cases", [CASES, ELEMENT_CASES], ids=["plain", "fallbacks-and-mixed"])
def test_font_and_page_units_in_box_lengths(tmp_path, cases):
    html = "".join('<div style="break-before: page; height: 40px; background: #d00; border-color: #d00; %s"></div>'
                   % css for css, _ in cases)
    pdf = tmp_path / "units.pdf"
    pdf.write_bytes(q.PdfEngine(font_dirs=FONT_DIRS).render_pdf(html, PAGE))
    got = red_spans(pdf, len(cases))
    for (css, want), span in zip(cases, got):
        assert span is not None, css
        assert abs(span[0] - want[0]) <= 1 and abs(span[1] - want[1]) <= 1, (css, span, want)


def test_a_mixed_length_that_is_no_length_leaves_the_earlier_value(tmp_path):
    # calc() of a length and an angle is no length at all: dropped when read,
    # so the earlier rule's width stands; a valid mixed one replaces it.
    css = PAGE + (" .a { width: 50px } .a { width: calc(10vw + 5deg) }"
                  " .b { width: 50px } .b { width: calc(10vw + 2ex) }")
    html = ('<div class="a" style="height: 40px; background: #d00"></div>'
            '<div class="b" style="break-before: page; height: 40px; background: #d00"></div>')
    pdf = tmp_path / "dropped.pdf"
    pdf.write_bytes(q.PdfEngine(font_dirs=FONT_DIRS).render_pdf(html, css))
    assert red_spans(pdf, 2) == [(0, 50), (0, 62)]


# Spacing and indents in these units: (style, text, index of the word read,
# its left edge in points). Both peers agree on the ex and ch rows (within
# 0.11 pt); the page-unit rows are Chromium's, as WeasyPrint ignores them.
TEXT_CASES = [
    ("text-indent: 2ex", "Aindent", 0, 16.45),
    ("text-indent: 3ch", "Bindent", 0, 28.63),
    ("text-indent: 10vw", "Cindent", 0, 45.0),
    ("letter-spacing: 1ex", "EE", 1, 17.75),
    ("letter-spacing: 1ch", "FF", 1, 18.22),
    ("letter-spacing: 2vw", "GG", 1, 20.62),
    ("word-spacing: 2ex", "H H", 1, 32.5),
    ("word-spacing: 1ch", "I I", 1, 18.74),
]


def test_spacing_and_indents_in_font_and_page_units(tmp_path):
    css = ("@page { size: 600px 400px; margin: 0 } html { font-size: 16px }"
           " body { margin: 0; font: 20px 'DejaVu Sans' } p { margin: 0; line-height: 30px; white-space: nowrap }")
    html = "".join('<p style="%s">%s</p>' % (style, text) for style, text, _, _ in TEXT_CASES)
    pdf = tmp_path / "text.pdf"
    pdf.write_bytes(q.PdfEngine(font_dirs=FONT_DIRS).render_pdf(html, css))
    # Letter-spaced words come back one glyph a word; group them by line.
    lines = {}
    for _, x0, y0, _, _, _ in words_bbox(pdf):
        lines.setdefault(round(y0), []).append(x0)
    rows = [sorted(xs) for _, xs in sorted(lines.items())]
    assert len(rows) == len(TEXT_CASES), rows
    for (style, _, index, want), xs in zip(TEXT_CASES, rows):
        assert abs(xs[index] - want) <= 0.75, (style, xs, want)


def test_an_outline_in_ex_is_as_wide_as_the_face_says(tmp_path):
    # DejaVu Sans at 20px: an x-height of 10.9px.
    html = '<div style="margin: 40px; width: 100px; height: 40px; outline: 1ex solid #d00"></div>'
    pdf = tmp_path / "outline.pdf"
    pdf.write_bytes(q.PdfEngine(font_dirs=FONT_DIRS).render_pdf(html, PAGE))
    (span,) = red_spans(pdf, 1, y=60)
    assert abs(span[0] - 29) <= 1 and abs(span[1] - 151) <= 1, span



def test_a_font_size_comparing_units_takes_the_parents_face(tmp_path):
    # max(1ex, 10px) under a 20px DejaVu Sans parent: its x-height, 10.9px;
    # the word box is then 9.6 pt high, as in Chromium (WeasyPrint ignores
    # the value).
    css = ("@page { size: 600px 400px; margin: 0 } html { font-size: 16px }"
           " body { margin: 0; font: 20px 'DejaVu Sans' } p { margin: 0; white-space: nowrap }")
    pdf = tmp_path / "sizes.pdf"
    pdf.write_bytes(q.PdfEngine(font_dirs=FONT_DIRS).render_pdf('<p style="font-size: max(1ex, 10px)">Q</p>', css))
    (box,) = [b for b in words_bbox(pdf) if b[5] == "Q"]
    assert abs((box[4] - box[2]) - 9.6) <= 0.3, box


# Font sizes, line heights and spacings in ex and ch (and calc() and var()
# of them) in paragraphs, nested blocks, a cell, a flex item and a list item.
# Each row: the markup, then WeasyPrint's and Chromium's figure in points
# (None where that peer takes no such value); ours must be within 0.5 pt of
# each. A font size in ex or ch takes the parent's face and size; a line
# height the element's own final font; a spacing the element's final font
# (a later rule's family or size), inherited as the length it computed to.
FACE_PAGE = ("@page { size: 600px 900px; margin: 0 } html { font-size: 16px }"
             " body { margin: 0; font: 20px 'DejaVu Sans' } p, div, ul, li, table, td { margin: 0; padding: 0 }"
             " p { white-space: nowrap; line-height: 30px } table { border-collapse: collapse }"
             " ul { list-style-position: inside } .serif { font-family: 'Liberation Serif' }"
             " .big { font-size: 30px } .mono { font-family: 'DejaVu Sans Mono' } .lx { letter-spacing: 1ex }"
             " .lc { letter-spacing: 1ch } .wx { word-spacing: 2ex } .le { letter-spacing: .5em }"
             " .s { --s: 2ex } .l { --l: 4ex }")

# The glyph box height of the word (DejaVu Sans: 1.164 of the font size).
FONT_SIZE_CASES = [
    ('<p style="font-size: 2ex">Aex</p>', "Aex", 19.08, 19.21),
    ('<p style="font-size: 2ch">Bch</p>', "Bch", 22.20, 22.21),
    ('<p style="font-size: calc(1em + 1ex)">Ccalc</p>', "Ccalc", None, 27.06),
    ('<p class="s" style="font-size: var(--s)">Dvar</p>', "Dvar", 19.08, 19.21),
    ('<div style="font-size: 2ex"><p style="font-size: 2ex">Enest</p></div>', "Enest", 20.87, 20.95),
    # The parent's serif x-height, not the paragraph's own face.
    ('<div class="serif"><p style="font-size: 2ex; font-family: \'DejaVu Sans\'">Fparent</p></div>', "Fparent",
     None, 16.02),
    ('<table><tr><td style="font-size: 2ex">Gcell</td></tr></table>', "Gcell", 19.08, 19.21),
    ('<div style="display: flex"><div style="font-size: 2ch">Hflex</div></div>', "Hflex", 22.20, 22.21),
    ('<ul><li style="font-size: 2ex">Ilist</li></ul>', "Ilist", 19.08, 19.21),
    ('<p style="font-size: calc(1ex + 1ch)">Jmix</p>', "Jmix", None, 20.71),
    ('<p style="font: 2ex \'DejaVu Sans\'">Kshort</p>', "Kshort", 19.08, 19.21),
]

# The distance between the tops of a paragraph's two lines: its line height.
# Chromium rounds the x-height of a 30px face to whole pixels (51.00 there).
LINE_HEIGHT_CASES = [
    ('<p style="line-height: 4ex">Aa<br>Ab</p>', "A", 32.81, 33.00),
    ('<p style="line-height: 3ch">Ba<br>Bb</p>', "B", 28.63, 28.50),
    ('<p style="line-height: calc(1em + 2ex)">Ca<br>Cb</p>', "C", None, 31.50),
    ('<p class="l" style="line-height: var(--l)">Da<br>Db</p>', "D", 32.81, 33.00),
    ('<p class="serif" style="line-height: 4ex">Ea<br>Eb</p>', "E", 27.54, 27.75),
    ('<p class="big" style="line-height: 4ex">Fa<br>Fb</p>', "F", 49.22, None),
    ('<table><tr><td style="line-height: 4ex">Ga<br>Gb</td></tr></table>', "G", 32.81, 33.00),
    ('<div style="display: flex"><div style="line-height: 4ex">Ha<br>Hb</div></div>', "H", 32.81, 33.00),
    ('<ul><li style="line-height: 4ex">Ia<br>Ib</li></ul>', "I", 32.81, 33.00),
    ('<div style="font-size: 2ex"><p style="line-height: 4ex">Ja<br>Jb</p></div>', "J", 35.89, 36.00),
    # The family is settled after the line height's rule: its face counts.
    ('<p style="line-height: 4ex; font-family: var(--nope, \'Liberation Serif\')">Ka<br>Kb</p>', "K", None, 27.75),
]

# The left edge of a line's last glyph less that of the glyph before it:
# the first glyph's advance and the spacing after it.
SPACING_CASES = [
    ('<p class="lx serif">AA</p>', "AA", 17.79, 17.72),
    ('<p class="lc mono">CC</p>', "CC", 18.17, 18.06),
    ('<p class="wx serif">D D</p>', "DD", 28.34, 28.35),
    ('<p class="le big">EE</p>', "EE", 25.61, 25.47),
    ('<p class="lx big">FF</p>', "FF", 25.38, 25.69),
    # The paragraph inherits the length its parent computed, in its face.
    ('<div class="lx"><p class="serif">GG</p></div>', "GG", 19.12, 19.08),
    ('<p class="lx" style="font-family: var(--nope, \'Liberation Serif\')">HH</p>', "HH", None, 17.72),
    ('<table><tr><td class="lx serif">II</td></tr></table>', "II", 11.96, 11.88),
    ('<div style="display: flex"><div class="lx serif">JJ</div></div>', "JJ", 12.79, 12.72),
    ('<ul><li class="lx serif">KK</li></ul>', "KK", 17.79, 17.72),
    ('<p class="serif" style="letter-spacing: calc(1ex + 2px)">LL</p>', "LL", None, 17.55),
    ('<div style="font-size: 2ex"><p class="lx">NN</p></div>', "NN", 21.34, 21.34),
]


def face_lines(html, tmp_path):
    """The words of each line (grouped by their baseline), left to right."""
    pdf = tmp_path / "face.pdf"
    pdf.write_bytes(q.PdfEngine(font_dirs=FONT_DIRS).render_pdf(html, FACE_PAGE))
    lines = {}
    for page, x0, y0, x1, y1, word in words_bbox(pdf):
        lines.setdefault((page, round(y1)), []).append((x0, y0, x1, y1, word.lstrip("\u2022")))
    return [sorted(ws) for _, ws in sorted(lines.items())]


def near_peers(got, weasy, chromium, what):
    for peer, want in (("WeasyPrint", weasy), ("Chromium", chromium)):
        if want is not None:
            assert abs(got - want) <= 0.5, (what, peer, got, want)


def test_font_sizes_in_ex_and_ch_take_the_parents_face(tmp_path):
    lines = face_lines("".join(markup for markup, _, _, _ in FONT_SIZE_CASES), tmp_path)
    boxes = {ws[-1][4]: ws[-1] for ws in lines}
    for markup, word, weasy, chromium in FONT_SIZE_CASES:
        _, y0, _, y1, _ = boxes[word]
        near_peers(y1 - y0, weasy, chromium, markup)


def test_line_heights_in_ex_and_ch_take_the_elements_final_face(tmp_path):
    lines = face_lines("".join(markup for markup, _, _, _ in LINE_HEIGHT_CASES), tmp_path)
    tops = {ws[-1][4]: ws[-1][1] for ws in lines}
    for markup, prefix, weasy, chromium in LINE_HEIGHT_CASES:
        near_peers(tops[prefix + "b"] - tops[prefix + "a"], weasy, chromium, markup)


def test_spacings_in_ex_ch_and_em_follow_the_elements_final_font(tmp_path):
    lines = face_lines("".join(markup for markup, _, _, _ in SPACING_CASES), tmp_path)
    by_text = {"".join(w[4] for w in ws): ws for ws in lines}
    for markup, text, weasy, chromium in SPACING_CASES:
        ws = by_text[text]
        near_peers(ws[-1][0] - ws[-2][0], weasy, chromium, markup)
