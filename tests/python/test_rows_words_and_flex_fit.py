"""Table rows taller than a page continue on the next page, words wider than
any column the page allows break at the cell's edge, and flex items measured
to fit stay on one line; table columns take their cells' min-content (images,
flex boxes, lists, whole words), cell and table heights are minimums, lines
break after hyphens, and pagination honours break-after/before: avoid,
orphans and widows. Read back with pdftotext -bbox, pdftoppm and pdfimages."""

import base64
import re
import struct
import zlib
import subprocess

import pytest

import _quirevane as q
from pdf_fixtures import need, words_bbox
from pdf_raster_support import decode_ppm

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"]
A4_WIDTH = 595.28
A4_HEIGHT = 841.89


def render(tmp_path, html, css=""):
    path = tmp_path / "out.pdf"
    q.PdfEngine(font_dirs=FONT_DIRS).render_pdf_to_file(html, css, str(path))
    return path


def poppler_pages(path, tmp_path):
    need("pdftoppm")
    subprocess.run(["pdftoppm", "-r", "72", str(path), str(tmp_path / "page")], check=True, capture_output=True)
    return [decode_ppm(p.read_bytes()) for p in sorted(tmp_path.glob("page*.ppm"))]


def is_red(p):
    return p[0] > 150 and p[1] < 90 and p[2] < 90


def red_rows(image):
    return [y for y in range(image.height) if any(is_red(image.pixel(x, y)) for x in range(0, image.width, 2))]


# --- rows taller than a page ---

PARAGRAPHS = "".join("<p>Para%02d opens a paragraph of a story that takes a few lines in the cell, "
                     "so that sixty of them run over more than one page.</p>" % i for i in range(60))
CELL_CSS = ("body { font: 11pt 'DejaVu Sans' } p { margin: 0 0 4pt 0 }"
            " td { border: 2pt solid #e00000; padding: 4pt }")


@pytest.mark.parametrize("table", ["<table>", "<table style='border-collapse:collapse'>"],
                         ids=["separate", "collapse"])
def test_a_cell_taller_than_a_page_continues_on_the_next(tmp_path, table):
    html = "%s<tr><td>%s</td></tr></table><p>AfterTable</p>" % (table, PARAGRAPHS)
    path = render(tmp_path, html, CELL_CSS)
    found = words_bbox(path)
    starts = [w for w in found if re.fullmatch(r"Para\d\d", w[5])]
    assert [w[5] for w in starts] == ["Para%02d" % i for i in range(60)]
    pages = {w[0] for w in starts}
    assert len(pages) >= 2
    for w in found:
        assert 0 <= w[1] and w[3] <= A4_WIDTH and 0 <= w[2] and w[4] <= A4_HEIGHT, w
    assert [w[5] for w in found].count("AfterTable") == 1
    # The cell's border is drawn around each part: on every page the text
    # lies between red rules above and below it.
    images = poppler_pages(path, tmp_path)
    for page in sorted(pages):
        rows = red_rows(images[page - 1])
        on_page = [w for w in starts if w[0] == page]
        assert rows, "no border on page %d" % page
        assert min(rows) < min(w[2] for w in on_page) and max(rows) > max(w[4] for w in on_page), page


def test_a_row_that_fits_a_page_moves_on_whole(tmp_path):
    lines = "".join("<p>Line%02d</p>" % i for i in range(20))
    html = ("<div style='height:600pt'>Top</div><table><tr><td>%s</td></tr></table>" % lines)
    found = words_bbox(render(tmp_path, html, CELL_CSS))
    assert {w[0] for w in found if w[5].startswith("Line")} == {2}


# --- words wider than a cell ---

URL = "https://example.org/" + "".join("abcdefghij"[i % 10] for i in range(100))


@pytest.mark.parametrize("markup", ["%s", "<a href='https://example.org/'>%s</a>", "<p>%s</p>",
                                    "<div style='padding:2pt'><p>%s</p></div>"],
                         ids=["text", "link", "p", "div-p"])
@pytest.mark.parametrize("columns", [1, 3])
def test_a_long_word_breaks_at_the_cell_edge(tmp_path, columns, markup):
    cells = "".join("<td>c%d</td>" % i for i in range(columns - 1))
    html = "<table border=1><tr>%s<td>%s</td></tr></table>" % (cells, markup % URL)
    found = words_bbox(render(tmp_path, html, "body { font: 12pt 'DejaVu Sans' } td { padding: 2pt }"))
    pieces = [w for w in found if not re.fullmatch(r"c\d", w[5])]
    assert "".join(w[5] for w in pieces) == URL
    assert len(pieces) > 1
    for w in found:
        assert w[3] <= A4_WIDTH - 1, w


# --- flex items that were measured to fit ---


@pytest.mark.parametrize("family", ["Arial", "Liberation Sans", "Helvetica", "Times", "DejaVu Sans"])
def test_flex_items_measured_to_fit_stay_on_one_line(tmp_path, family):
    css = ".row { display: flex; justify-content: space-between; font: 18px %s; width: 450pt }" % family
    html = "<div class='row'><span>Grand Total</span><span>$6,228.20</span></div>"
    found = words_bbox(render(tmp_path, html, css))
    words = {w[5]: w for w in found}
    assert set(words) == {"Grand", "Total", "$6,228.20"}, found
    assert abs(words["Grand"][2] - words["Total"][2]) < 0.5
    assert abs(words["Grand"][2] - words["$6,228.20"][2]) < 0.5
    assert words["Grand"][3] < words["Total"][1]


# --- column widths: min-content of cells ---


def png_data_uri(width, height):
    raw = b"".join(b"\x00" + b"\xc0\x10\x10" * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
    return "data:image/png;base64," + base64.b64encode(png).decode()


LONG_TEXT = " ".join(["lorem ipsum dolor sit amet consectetur"] * 30)


def test_an_icon_beside_long_text_keeps_its_own_width(tmp_path):
    need("pdfimages")
    html = "<table><tr><td><img src='%s'></td><td>%s</td></tr></table>" % (png_data_uri(24, 24), LONG_TEXT)
    path = render(tmp_path, html)
    out = subprocess.run(["pdfimages", "-list", str(path)], capture_output=True, text=True, check=True).stdout
    rows = [line.split() for line in out.splitlines()[2:] if line.strip()]
    assert len(rows) == 1
    # 24 px drawn 18 pt wide: 96 pixels per inch.
    assert rows[0][3] == "24" and abs(int(rows[0][12]) - 96) <= 1, rows[0]
    first_text = min(w[1] for w in words_bbox(path))
    assert first_text >= 36 + 18


WORD = "Supercalifragilisticexpialidociousword"


@pytest.mark.parametrize("box", ["<div style='display:flex'><div>%s</div></div>", "<ul><li>%s</li></ul>",
                                 "<div style='display:flex;flex-direction:column'><p>%s</p></div>"],
                         ids=["flex-row", "list", "flex-column"])
def test_a_long_word_in_a_flex_box_or_list_widens_its_column(tmp_path, box):
    html = "<table style='width:540px'><tr><td>%s</td><td>%s</td></tr></table>" % (box % WORD, LONG_TEXT)
    found = words_bbox(render(tmp_path, html, "body { font: 12pt 'DejaVu Sans' } td { padding: 0 6pt }"))
    word = [w for w in found if w[5] == WORD]
    assert len(word) == 1
    # Nothing of the other column is drawn over the word.
    for w in found:
        if w[5] != WORD and w[5] != "\u2022" and abs(w[2] - word[0][2]) < 1:
            assert w[1] >= word[0][3] - 0.01, (w, word)
        assert w[3] <= A4_WIDTH, w


@pytest.mark.parametrize("size", [20, 24, 28, 32, 36])
def test_columns_keep_words_whole_when_the_words_fit(tmp_path, size):
    html = ("<table style='width:18cm;font-size:%dpt'><tr><td>May 10, 2018</td><td>132 456 789 012</td>"
            "<td>\u20ac10,545.00</td></tr></table>" % size)
    found = [w[5] for w in words_bbox(render(tmp_path, html))]
    assert "\u20ac10,545.00" in found, found
    assert sorted(found) == sorted(["May", "10,", "2018", "132", "456", "789", "012", "\u20ac10,545.00"])


# --- heights of cells and tables ---


@pytest.mark.parametrize("html,expected", [
    ("<table style='border-spacing:0'><tr><td style='height:80px;padding:0;background:red'>a</td></tr></table>", 60),
    ("<table style='height:120px;border-spacing:0'><tr><td style='padding:0;background:red'>a</td></tr></table>",
     90),
    ("<table style='height:120px;border-spacing:0'><tr><td style='padding:0;background:red'>a</td></tr>"
     "<tr><td style='padding:0;background:red'>b</td></tr></table>", 90),
    ("<table style='height:120px;border-collapse:collapse'><tr><td style='padding:0;background:red'>a</td></tr>"
     "</table>", 90),
], ids=["cell", "table", "table-two-rows", "table-collapsed"])
def test_cell_and_table_heights_are_minimums(tmp_path, html, expected):
    path = render(tmp_path, html + "<p>NEXT</p>")
    rows = red_rows(poppler_pages(path, tmp_path)[0])
    # Rows at 72 dpi are points: the red box is as tall as asked.
    assert abs(len(rows) - expected) <= 2, (min(rows), max(rows))
    assert max(rows) - min(rows) + 1 == len(rows)
    nxt = [w for w in words_bbox(path) if w[5] == "NEXT"]
    assert nxt and nxt[0][2] >= max(rows)


# --- line breaks after hyphens ---


@pytest.mark.parametrize("html,lines", [
    ("<p style='width:100px'>aaaa-bbbb-cccc-dddd-eeee</p>", ["aaaa-bbbb-", "cccc-dddd-", "eeee"]),
    ("<p style='width:100px'>x aaaa-bbbb-cccc</p>", ["x aaaa-", "bbbb-cccc"]),
    ("<p style='width:100px;white-space:pre-wrap'>aaaa-bbbb-cccc-dddd</p>", ["aaaa-bbbb-", "cccc-dddd"]),
    ("<table style='width:100px'><tr><td>aaaa-bbbb-cccc-dddd-eeee</td></tr></table>",
     ["aaaa-bbbb-", "cccc-dddd-", "eeee"]),
    ("<p style='width:40px'>2018-05-10</p>", ["2018-05-10"]),
    # Text beside an image is an inline row; it breaks where a paragraph does.
    ("<div style='width:100px'><img src='%s'> aaaa-bbbb-cccc-dddd-eeee</div>" % png_data_uri(16, 16),
     ["aaaa-", "bbbb-cccc-", "dddd-eeee"]),
    ("<div style='width:60px'><img src='%s'> 2018-05-10</div>" % png_data_uri(16, 16), ["2018-05-10"]),
], ids=["paragraph", "after-a-word", "pre-wrap", "table-cell", "no-break-before-digits", "beside-an-image",
        "beside-an-image-digits"])
def test_lines_break_after_hyphens_between_letters(tmp_path, html, lines):
    found = words_bbox(render(tmp_path, html, "body { font: 12pt 'DejaVu Sans' } p { margin: 0 }"))
    by_line = {}
    for w in found:
        by_line.setdefault(round(w[2]), []).append(w)
    got = [" ".join(w[5] for w in sorted(ws, key=lambda w: w[1])) for _, ws in sorted(by_line.items())]
    assert got == lines
    if len(lines) > 1:
        assert max(w[3] for w in found) <= 36 + 75 + 0.5


# --- break-after/before: avoid, orphans and widows ---

FRAME_HEIGHT = 841.89 - 72
LINE = 20
PAGE_CSS = "body { font: 12pt 'DejaVu Sans' } p, h2 { margin: 0; line-height: %dpt } " % LINE


def filler(room_lines):
    """A block that leaves room for `room_lines` lines of LINE at the page foot."""
    return "<div style='height:%.2fpt'></div>" % (FRAME_HEIGHT - LINE * room_lines - 5)


def lines_per_page(found, prefix):
    pages = {}
    for w in found:
        if w[5].startswith(prefix):
            pages.setdefault(w[0], set()).add(w[5])
    return {p: len(v) for p, v in pages.items()}


@pytest.mark.parametrize("lines,room,orphans,widows,expected", [
    (5, 2, 3, 3, {2: 5}),           # two lines of room leave no three: the paragraph moves
    (8, 4, 3, 3, {1: 4, 2: 4}),
    (5, 4, 2, 3, {1: 2, 2: 3}),     # widows take lines from the first part
    (4, 3, 2, 3, {2: 4}),           # and when that leaves too few before, it moves
    (10, 1, 2, 2, {2: 10}),         # the default two lines
    (10, 3, 1, 1, {1: 3, 2: 7}),
])
def test_orphans_and_widows_are_kept_or_the_paragraph_moves(tmp_path, lines, room, orphans, widows, expected):
    body = "<br>".join("L%02d" % i for i in range(lines))
    html = "%s<p style='orphans:%d;widows:%d'>%s</p>" % (filler(room), orphans, widows, body)
    found = words_bbox(render(tmp_path, html, PAGE_CSS))
    assert lines_per_page(found, "L") == expected


@pytest.mark.parametrize("heading,para", [
    ("<h2 style='break-after:avoid'>Heading</h2>", "<p>%s</p>"),
    ("<h2>Heading</h2>", "<p style='break-before:avoid'>%s</p>"),
    ("<h2 style='page-break-after:avoid'>Heading</h2>", "<p>%s</p>"),
], ids=["break-after", "break-before", "page-break-after"])
def test_a_heading_that_avoids_a_break_after_it_stays_with_its_paragraph(tmp_path, heading, para):
    body = "<br>".join("L%02d" % i for i in range(4))
    for room in (1, 2):
        html = filler(room) + heading + para % body
        found = words_bbox(render(tmp_path, html, PAGE_CSS + "h2 { font-size: 12pt }"))
        page_of = {w[5]: w[0] for w in found}
        assert page_of["Heading"] == page_of["L00"] == 2, (room, found)
    # Where the paragraph's first lines fit beside it, nothing moves.
    found = words_bbox(render(tmp_path, filler(4) + heading + para % body, PAGE_CSS + "h2 { font-size: 12pt }"))
    page_of = {w[5]: w[0] for w in found}
    assert page_of["Heading"] == page_of["L00"] == 1


# --- long cells and many sections ---


def test_a_text_cell_of_many_lines_keeps_every_line_in_order(tmp_path):
    n = 400
    html = ("<table><tr><td>%s</td><td>side</td></tr><tr><td>after</td></tr></table>" %
            "".join("x%03d<br>" % i for i in range(n)))
    found = words_bbox(render(tmp_path, html))
    xs = [w for w in found if re.fullmatch(r"x\d{3}", w[5])]
    assert [w[5] for w in xs] == ["x%03d" % i for i in range(n)]
    assert len({w[0] for w in xs}) >= 5
    assert [w[5] for w in found].count("side") == 1
    assert found[-1][5] == "after"
    for w in xs:
        assert 0 <= w[2] and w[4] <= A4_HEIGHT - 36 + 1, w


# A cell cut over many pages: the lines each page takes, as (count, first,
# last) of the cell's words as they read back. Forced line breaks; and lines
# the column wraps, a soft hyphen breaking each long word (the page cut
# falling after such a line on every third page), collapsed borders and a
# repeated header.
def read_back_pages(lines, per_page):
    """The words each page reads, for lines cut `per_page` to a page: a word
    broken at a soft hyphen reads whole from its first piece when both pieces
    stand on one page, and as its two pieces when the page cut parts them."""
    pages = []
    for start in range(0, len(lines), per_page):
        page, chunk = [], lines[start:start + per_page]
        skip = False
        for i, line in enumerate(chunk):
            if skip:
                skip = False
                continue
            if line.endswith("\u00ad"):
                if i + 1 < len(chunk):
                    page.append(line[:-1] + chunk[i + 1])
                    skip = True
                else:
                    page.append(line[:-1])
            else:
                page.append(line)
        pages.append((len(page), page[0], page[-1]))
    return pages


WRAPPED_LINES = [x for i in range(400) for x in ("w%03d\u00ad" % i, "teilung", "ab-cd")]
CUT_CELL_CASES = {
    "forced breaks": (
        "<table><tr><td>%s</td><td>side</td></tr><tr><td>after</td></tr></table>"
        % "".join("x%04d<br>" % i for i in range(700)), "",
        [(53, "x%04d" % (53 * p), "x%04d" % (53 * p + 52)) for p in range(13)] + [(11, "x0689", "x0699")]),
    "wrapped by the column": (
        "<table style='border-collapse:collapse; width:100pt; table-layout:fixed'>"
        "<thead><tr><th>Head</th><th>H2</th></tr></thead><tr><td style='width:50pt'>%s</td><td>side</td></tr>"
        "<tr><td>after</td><td>z</td></tr></table>" % " ".join("w%03d\u00adteilung ab-cd" % i for i in range(400)),
        "td, th { border: 1pt solid black; padding: 3pt } body { font: 10pt 'DejaVu Sans' }",
        read_back_pages(WRAPPED_LINES, 61)),
}


@pytest.mark.parametrize("case", CUT_CELL_CASES, ids=list(CUT_CELL_CASES))
def test_a_cell_cut_over_many_pages_takes_the_same_lines_per_page(tmp_path, case):
    html, css, expected = CUT_CELL_CASES[case]
    found = words_bbox(render(tmp_path, html, css))
    pages = {}
    for w in found:
        if re.fullmatch(r"x\d{4}|w\d{3}(teilung)?|teilung|ab-cd", w[5]):
            pages.setdefault(w[0], []).append(w[5])
    assert [(len(ws), ws[0], ws[-1]) for _, ws in sorted(pages.items())] == expected
    assert sorted(pages) == list(range(1, len(expected) + 1))
    assert [w[5] for w in found].count("after") == 1 and found[-1][0] == len(expected)


@pytest.mark.parametrize("html,css", [
    ("<table>%s</table>" % "".join("<tbody><tr><td>S%d</td></tr></tbody>" % i for i in range(6)),
     "tbody + tbody td { color: red }"),
    ("<table>%s<tr><td>body</td></tr></table>" % "".join("<caption>S%d</caption>" % i for i in range(6)),
     "caption ~ caption { color: red }"),
], ids=["sections", "captions"])
def test_sibling_selectors_over_sections_and_captions(tmp_path, html, css):
    path = render(tmp_path, html, "body { font: 14pt 'DejaVu Sans' } " + css)
    image = poppler_pages(path, tmp_path)[0]
    for w in words_bbox(path):
        if not re.fullmatch(r"S\d", w[5]):
            continue
        red = any(is_red(image.pixel(x, y)) for x in range(int(w[1]), int(w[3]) + 1)
                  for y in range(int(w[2]), int(w[4]) + 1))
        assert red == (w[5] != "S0"), w
