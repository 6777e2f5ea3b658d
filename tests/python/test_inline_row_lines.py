"""Text beside an image (an inline row) breaks its lines as the same text
does in a paragraph: after hyphens, at soft hyphens, between characters
under overflow-wrap and word-break, and justified lines are spread to the
edge; in a plain block, a table cell, a flex item, a list item and across
pages. Read back with pdftotext -bbox, which reads a word broken at soft
hyphens whole (as the file says it reads); the glyphs drawn on each line
are read with a pikepdf walk."""

import pytest

import _quirevane as q
from pdf_fixtures import words_bbox
from test_rows_words_and_flex_fit import png_data_uri
from test_text_and_tags_read_back import pikepdf, to_unicode

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"]
CSS = "body { font: 12pt 'DejaVu Sans'; margin: 0 } p { margin: 0 } @page { size: 400pt 300pt; margin: 36pt }"
LEFT = 36.0
# A 2 px picture at the end of the text: it turns the block into an inline
# row and is too small to change where the text breaks.
DOT = "<img src='%s'>" % png_data_uri(2, 2)


def render(tmp_path, html, name, drawn=False):
    path = tmp_path / name
    q.PdfEngine(font_dirs=FONT_DIRS).render_pdf_to_file(html, CSS, str(path))
    return drawn_lines(path) if drawn else words_bbox(path)


def drawn_lines(path):
    """The glyphs drawn on each line as text, whatever the file says they
    read as: grouped by page and baseline, top to bottom, pieces on one line
    joined by a space."""
    lines = {}
    with pikepdf.open(path) as pdf:
        for number, page in enumerate(pdf.pages):
            fonts = page.Resources.get("/Font", {})
            maps, current, y = {}, None, 0.0
            for operands, op in pikepdf.parse_content_stream(page):
                op = str(op)
                if op == "Tf":
                    current = str(operands[0])
                    maps.setdefault(current, to_unicode(fonts[current]))
                elif op == "Td":
                    y = float(operands[1])
                elif op in ("TJ", "Tj"):
                    parts = operands[0] if op == "TJ" else [operands[0]]
                    raw = b"".join(bytes(part) for part in parts if isinstance(part, pikepdf.String))
                    text = "".join(maps[current].get((raw[i] << 8) | raw[i + 1], "?") for i in range(0, len(raw) - 1, 2))
                    lines.setdefault((number, -round(y, 1)), []).append(text)
    return [" ".join(pieces) for _, pieces in sorted(lines.items())]


def lines_of(found):
    """Words grouped by page and line, left to right."""
    by_line = {}
    for w in found:
        by_line.setdefault((w[0], round(w[2])), []).append(w)
    return [sorted(ws, key=lambda w: w[1]) for _, ws in sorted(by_line.items())]


def texts(lines):
    return [" ".join(w[5] for w in line) for line in lines]


SOFT = "extra\u00adordinary\u00adlong\u00adword"
CASES = [
    ("hyphens", "", "aaaa-bbbb-cccc-dddd-eeee", ["aaaa-bbbb-", "cccc-dddd-", "eeee"]),
    ("overflow-wrap", "overflow-wrap:anywhere", "abcdefghijklmnopqrstuvwxyz", None),
    ("break-all", "word-break:break-all", "abcdefghijklmnopqrstuvwxyz", None),
    ("break-word", "word-break:break-word", "short abcdefghijklmnopqrstuvwxyz", None),
    ("soft-hyphens", "", SOFT, ["extra-", "ordinary-", "longword"]),
    ("soft-hyphens-manual", "hyphens:manual", "x " + SOFT, None),
]


@pytest.mark.parametrize("style,text,expected", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
@pytest.mark.parametrize("width", [75, 110])
def test_text_beside_a_picture_breaks_as_a_paragraph(tmp_path, style, text, expected, width):
    box = "width:%dpt;%s" % (width, style)
    html = "<div style='%s'>%s %s</div>" % (box, text, DOT)
    row = lines_of(render(tmp_path, html, "row.pdf"))
    para = lines_of(render(tmp_path, "<p style='%s'>%s</p>" % (box, text), "p.pdf"))
    assert texts(row) == texts(para)
    drawn = render(tmp_path, html, "row.pdf", drawn=True)
    assert len(drawn) > 1
    if expected is not None and width == 75:
        assert drawn == expected
    # Every line stays in the box, and no character is lost.
    assert max(w[3] for line in row for w in line) <= LEFT + width + 0.5
    assert "".join(texts(row)).replace("-", "").replace(" ", "") == text.replace("\u00ad", "").replace(" ", "").replace("-", "")


JUSTIFIED = "The quick brown fox jumps over the lazy dog and runs far away into the woods"


def test_justified_rows_reach_both_edges_like_a_paragraph(tmp_path):
    box = "width:200pt;text-align:justify"
    row = lines_of(render(tmp_path, "<div style='%s'>%s %s</div>" % (box, JUSTIFIED, DOT), "row.pdf"))
    para = lines_of(render(tmp_path, "<p style='%s'>%s</p>" % (box, JUSTIFIED), "p.pdf"))
    assert texts(row) == texts(para)
    assert len(row) >= 3
    for got, want in zip(row[:-1], para[:-1]):
        assert abs(got[0][1] - LEFT) < 0.5
        assert abs(got[-1][3] - (LEFT + 200)) < 0.6, got[-1]
        for a, b in zip(got, want):
            assert abs(a[1] - b[1]) < 0.6, (a, b)
    # The last line is set from the left, not spread.
    last = row[-1]
    assert last[-1][3] < LEFT + 150


def test_justify_none_leaves_rows_unspread(tmp_path):
    box = "width:200pt;text-align:justify;text-justify:none"
    row = lines_of(render(tmp_path, "<div style='%s'>%s %s</div>" % (box, JUSTIFIED, DOT), "row.pdf"))
    assert any(line[-1][3] < LEFT + 195 for line in row[:-1])


# The same rules hold wherever the row stands.
WRAPPERS = [
    ("cell", "<table style='border-spacing:0'><tr><td style='padding:0'>%s</td></tr></table>"),
    ("flex-item", "<div style='display:flex'><div>%s</div></div>"),
    ("list-item", "<ul style='margin:0;padding:0;list-style:none'><li>%s</li></ul>"),
]


@pytest.mark.parametrize("wrapper", [w[1] for w in WRAPPERS], ids=[w[0] for w in WRAPPERS])
@pytest.mark.parametrize("style,text,expected", [
    ("", "aaaa-bbbb-cccc-dddd-eeee", ["aaaa-bbbb-", "cccc-dddd-", "eeee"]),
    ("", SOFT, ["extra-", "ordinary-", "longword"]),
    ("overflow-wrap:anywhere", "abcdefghijklmnopqrstuvwxyz", None),
], ids=["hyphens", "soft-hyphens", "overflow-wrap"])
def test_rows_in_cells_flex_and_list_items(tmp_path, wrapper, style, text, expected):
    inner = "<div style='width:75pt;%s'>%s %s</div>" % (style, text, DOT)
    row = lines_of(render(tmp_path, wrapper % inner, "row.pdf"))
    para = lines_of(render(tmp_path, "<p style='width:75pt;%s'>%s</p>" % (style, text), "p.pdf"))
    assert texts(row) == texts(para)
    if expected is not None:
        assert render(tmp_path, wrapper % inner, "row.pdf", drawn=True) == expected
    left = min(w[1] for line in row for w in line)
    assert max(w[3] for line in row for w in line) <= left + 75 + 0.5


def test_a_long_row_cut_across_pages_keeps_every_word_once(tmp_path):
    words = ["w%03d-part" % i for i in range(400)]
    html = "<div style='width:150pt'>%s %s %s</div>" % (DOT, " ".join(words), DOT)
    found = render(tmp_path, html, "row.pdf")
    assert max(w[0] for w in found) >= 3
    assert [w[5] for w in found] == words
    for line in lines_of(found)[:-1]:
        assert line[-1][3] <= LEFT + 150 + 0.6


@pytest.mark.parametrize("style,text", [
    ("", "aaaa-bbbb-cccc-dddd-eeee"),
    ("", SOFT),
    ("", "short abcdefghijklmnopqrstuvwxyz"),
    ("white-space:pre-wrap", "aaaa bbbb cccc dddd eeee"),
], ids=["hyphens", "soft-hyphens", "long-word", "pre-wrap"])
def test_cell_text_breaks_as_a_paragraph(tmp_path, style, text):
    """Cell text with no boxes beside it takes the same breaker; a cell cuts
    a word wider than its column between characters."""
    cell = "<table style='border-spacing:0;width:75pt'><tr><td style='padding:0;%s'>%s</td></tr></table>"
    got = lines_of(render(tmp_path, cell % (style, text), "cell.pdf"))
    para = lines_of(render(tmp_path, "<p style='width:75pt;overflow-wrap:anywhere;%s'>%s</p>" % (style, text),
                           "p.pdf"))
    assert texts(got) == texts(para)
    assert len(render(tmp_path, cell % (style, text), "cell.pdf", drawn=True)) > 1


# --- right-to-left rows: pieces ordered as their characters, boxes as U+FFFC ---

IMG = "<img src='%s' style='width:20pt;height:10pt'>" % png_data_uri(4, 2)
RTL_CSS = "body { font: 12pt 'DejaVu Sans'; margin: 0 } div { margin: 0 } @page { size: 400pt 300pt; margin: 36pt }"
SHALOM, OLAM, RIKUD = "\u05e9\u05dc\u05d5\u05dd", "\u05e2\u05d5\u05dc\u05dd", "\u05e8\u05e7\u05d5\u05d3"


def shown(word):
    """A Hebrew word as pdftotext gives it back from a line drawn in visual order."""
    return word[::-1]


# The x positions (xMin, in reading lines) are Chromium's for the same
# document, within half a point.
RTL_CASES = [
    ("picture first", "<div dir=rtl style='width:300pt'>IMG %s %s</div>" % (SHALOM, OLAM),
     [[(shown(OLAM), 256.3), (shown(SHALOM), 285.6)]]),
    ("picture between", "<div dir=rtl style='width:300pt'>%s IMG %s</div>" % (SHALOM, OLAM),
     [[(shown(OLAM), 256.3), (shown(SHALOM), 309.4)]]),
    ("latin and digits inside", "<div dir=rtl style='width:300pt'>IMG %s abc def 123 %s</div>" % (SHALOM, OLAM),
     [[(shown(OLAM), 181.1), ("abc", 210.5), ("def", 235.9), ("123", 258.9), (shown(SHALOM), 285.6)]]),
    ("hebrew inside english", "<div style='width:300pt'>IMG hello %s %s end</div>" % (SHALOM, OLAM),
     [[("hello", 59.8), (shown(OLAM), 92.6), (shown(SHALOM), 122.0), ("end", 152.4)]]),
    ("line break inside", "<div dir=rtl style='width:90pt'>IMG %s %s %s %s %s</div>" % (SHALOM, OLAM, RIKUD,
                                                                                         SHALOM, OLAM),
     [[(shown(OLAM), 46.3), (shown(SHALOM), 75.6)],
      [(shown(OLAM), 41.1), (shown(SHALOM), 70.5), (shown(RIKUD), 100.9)]]),
]


@pytest.mark.parametrize("html,expected", [c[1:] for c in RTL_CASES], ids=[c[0] for c in RTL_CASES])
def test_right_to_left_rows_are_ordered_as_their_characters(tmp_path, html, expected):
    path = tmp_path / "rtl.pdf"
    q.PdfEngine(font_dirs=FONT_DIRS).render_pdf_to_file(html.replace("IMG", IMG), RTL_CSS, str(path))
    got = [[(w[5], w[1]) for w in line] for line in lines_of(words_bbox(path))]
    assert [[w for w, _ in line] for line in got] == [[w for w, _ in line] for line in expected]
    for line, want in zip(got, expected):
        for (_, x), (_, wx) in zip(line, want):
            assert abs(x - wx) < 0.5, (got, expected)


def test_a_right_to_left_row_cut_across_pages_keeps_every_word_once(tmp_path):
    words = [SHALOM, OLAM, RIKUD] * 100
    html = "<div dir=rtl style='width:150pt'>%s %s %s</div>" % (IMG, " ".join(words), IMG)
    path = tmp_path / "rtl.pdf"
    q.PdfEngine(font_dirs=FONT_DIRS).render_pdf_to_file(html, RTL_CSS, str(path))
    found = words_bbox(path)
    assert max(w[0] for w in found) >= 2
    # Each line read right to left gives the words in their order.
    read = [w[5] for line in lines_of(found) for w in reversed(line)]
    assert read == [shown(w) for w in words]
    for line in lines_of(found):
        assert line[-1][3] <= LEFT + 150 + 0.5
