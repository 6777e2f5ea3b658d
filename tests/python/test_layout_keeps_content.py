"""Layouts that must not lose text: block content in table cells, row
spans, boxes taller than a page, absolutely positioned content, grid
columns and line boxes smaller than their font. Read back with pdftotext."""

import re
import shutil

import pytest

import _quirevane as q
from pdf_fixtures import words_bbox

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
A4_WIDTH = 595.28

pytestmark = pytest.mark.skipif(shutil.which("pdftotext") is None, reason="pdftotext is not installed")


def render(tmp_path, html, css="", name="out.pdf", **options):
    path = tmp_path / name
    q.PdfEngine(font_dirs=[FONT_DIR], **options).render_pdf_to_file(html, css, str(path))
    return str(path)


def numbered(prefix, n):
    return " ".join("%s%d" % (prefix, i) for i in range(n))


def count_numbered(found, prefix, n):
    seen = {w[5] for w in found}
    return sum(1 for i in range(n) if "%s%d" % (prefix, i) in seen)


LONG = numbered("w", 150)
# Cells touch without padding; pdftotext would then join the words of
# neighbouring cells into one.
CELL_PADDING = "td, th { padding: 3pt }"

# --- block content in table cells, row spans ---

CELLS = [
    ("plain", LONG),
    ("p", "<p>%s</p>" % LONG),
    ("div", "<div>%s</div>" % LONG),
    ("ul", "<ul><li>%s</li><li>second</li></ul>" % LONG),
    ("p-in-div", "<div style='padding:4pt;border:1px solid'><p>%s</p></div>" % LONG),
]


@pytest.mark.parametrize("kind,content", CELLS, ids=[c[0] for c in CELLS])
def test_cell_block_content_wraps_inside_the_page(tmp_path, kind, content):
    html = "<table border=1><tr><td>[!]</td><td>%s</td></tr></table>" % content
    found = words_bbox(render(tmp_path, html, CELL_PADDING))
    assert count_numbered(found, "w", 150) == 150
    assert max(w[3] for w in found) <= A4_WIDTH
    # It wraps: the text takes several lines in the second column.
    assert len({round(w[2]) for w in found if w[5].startswith("w")}) > 3


@pytest.mark.parametrize("kind,content", CELLS, ids=[c[0] for c in CELLS])
def test_row_span_keeps_every_cell_in_its_column(tmp_path, kind, content):
    html = ("<table border=1><tr><td rowspan=2>[!]</td><th>Warning</th></tr>"
            "<tr><td>%s</td></tr><tr><td>a</td><td>b</td></tr></table>" % content)
    found = words_bbox(render(tmp_path, html, CELL_PADDING))
    assert count_numbered(found, "w", 150) == 150
    assert max(w[3] for w in found) <= A4_WIDTH
    by_word = {w[5]: w for w in found}
    assert "Warning" in by_word
    # The second row's cell stands in the second column, under the th,
    # right of the spanning cell; the third row starts in column one again.
    mark = by_word["[!]"]
    assert by_word["w0"][1] > mark[3]
    assert abs(by_word["w0"][1] - by_word["Warning"][1]) < 40
    assert by_word["a"][3] <= mark[3] + 1
    assert mark[3] < by_word["b"][1] <= by_word["w0"][1] + 1


def test_row_span_with_column_span_and_later_rows(tmp_path):
    html = ("<table border=1>"
            "<tr><td rowspan=3 colspan=2>span</td><td>c1</td><td>d1</td></tr>"
            "<tr><td>c2</td><td>d2</td></tr>"
            "<tr><td>c3</td><td>d3</td></tr>"
            "<tr><td>a4</td><td>b4</td><td>c4</td><td>d4</td></tr></table>")
    by_word = {w[5]: w for w in words_bbox(render(tmp_path, html))}
    for row in "123":
        assert abs(by_word["c" + row][1] - by_word["c4"][1]) < 1
        assert abs(by_word["d" + row][1] - by_word["d4"][1]) < 1


# --- grid columns ---


@pytest.mark.parametrize("page", ["A4", "Letter"])
@pytest.mark.parametrize("gap", ["", "gap:10pt;", "gap:2%;"])
@pytest.mark.parametrize("columns", [3, 7, 11])
def test_grid_rows_hold_one_item_per_column(tmp_path, page, gap, columns):
    items = "".join("<div>c%d</div>" % i for i in range(3 * columns))
    html = "<div style='display:grid;grid-template-columns:repeat(%d, 1fr);%s'>%s</div>" % (columns, gap, items)
    found = words_bbox(render(tmp_path, html, "@page { size: %s }" % page))
    rows = {}
    for w in found:
        rows.setdefault(round(w[2]), []).append(w[5])
    assert [len(r) for r in rows.values()] == [columns] * 3


# --- boxes taller than the page area ---

ADDRESS = "".join("<p>Address line %d</p>" % i for i in range(1, 6))
COVERS = [
    ("spacer", "<div style='height:225mm'></div>" + ADDRESS),
    ("flex", "<div style='display:flex;flex-direction:column;justify-content:space-between;height:100%'>"
             "<div></div><div>" + ADDRESS + "</div></div>"),
    ("percent", "<div style='height:85%'></div>" + ADDRESS),
    ("short", ADDRESS),
]


@pytest.mark.parametrize("kind,body", COVERS, ids=[c[0] for c in COVERS])
@pytest.mark.parametrize("height", ["height:297mm", "min-height:297mm"])
def test_cover_taller_than_the_page_keeps_its_content(tmp_path, kind, body, height):
    html = "<div style='%s;background:#eef'><h1>Cover</h1>%s</div><p>After</p>" % (height, body)
    found = words_bbox(render(tmp_path, html, "@page { size: A4; margin: 20mm } body { margin: 0 }"))
    page_area_bottom = 841.89 - 20 / 25.4 * 72
    lines = [w for w in found if w[5] == "Address"]
    assert len(lines) == 5
    assert {w[0] for w in lines} <= {1, 2}
    assert all(w[4] <= page_area_bottom + 0.5 for w in found)
    # The rest of the box (40 mm of its height) comes first on page 2.
    after = next(w for w in found if w[5] == "After")
    assert after[0] == 2
    if kind != "spacer":
        assert after[2] > 56.7 + 40 / 25.4 * 72 - 1


# --- line boxes smaller than their font ---


def heading_overlap(tmp_path, css, name):
    html = "<h2>Heading gjpqy</h2><p>Next paragraph</p>"
    found = words_bbox(render(tmp_path, html, "body { font-family: 'DejaVu Sans' } h2, p { margin: 0 }" + css, name))
    heading = next(w for w in found if w[5] == "gjpqy")
    following = next(w for w in found if w[5] == "Next")
    return heading, following, heading[4] - following[2]


def test_heading_with_a_short_line_box_hangs_only_half_its_leading(tmp_path):
    # DocBook's body { line-height: 1.2em } gives an 18 pt h2 a 14.4 pt line.
    _, _, overlap = heading_overlap(tmp_path, "body { line-height: 1.2em }", "short.pdf")
    assert 0 < overlap <= 3.5
    # The default line height (1.2 em) centres the glyph box (1.164 em in
    # DejaVu Sans) in each line: 0.036 em of leading above the heading's
    # 18 pt text and the paragraph's 12 pt text.
    heading, following, overlap = heading_overlap(tmp_path, "", "default.pdf")
    assert overlap < 0
    assert heading[2] == pytest.approx(36 + 0.018 * 18, abs=0.01)
    assert following[2] == pytest.approx(36 + 1.2 * 18 + 0.018 * 12, abs=0.01)


# --- absolutely positioned content taller than the page ---

POSITIONED = [
    # Without insets the box starts at the page area's corner, clear of the flow text.
    ("static", "<p style='padding-left:420pt'>flow</p><div style='position:absolute;width:400pt'><p>{}</p></div>"),
    # top:0;left:0 is the page area's corner: the flow text stands clear of the box.
    ("top-left", "<div style='position:absolute;top:0;left:0;width:400pt'><p>{}</p></div>"
                 "<p style='padding-left:420pt'>flow</p>"),
    ("in-relative", "<div style='position:relative'><p>flow</p><div style='position:absolute;top:20pt'><p>{}</p></div></div>"),
]


@pytest.mark.parametrize("kind,html", POSITIONED, ids=[c[0] for c in POSITIONED])
def test_absolute_content_taller_than_the_page_keeps_every_word(tmp_path, kind, html):
    found = words_bbox(render(tmp_path, html.format(numbered("w", 3000))))
    words = [w for w in found if re.fullmatch(r"w\d+", w[5])]
    assert [w[5] for w in words] == ["w%d" % i for i in range(3000)]
    assert all(w[4] <= 841.89 for w in words)
    assert len({w[0] for w in words}) >= 4
