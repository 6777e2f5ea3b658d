"""Table rows taller than a page continue on the next page, words wider than
any column the page allows break at the cell's edge, and flex items measured
to fit stay on one line. Read back with pdftotext -bbox and pdftoppm."""

import re
import shutil
import subprocess

import pytest

import _quirevane as q
from pdf_raster_support import decode_ppm

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"]
A4_WIDTH = 595.28
A4_HEIGHT = 841.89


def need(tool):
    if shutil.which(tool) is None:
        pytest.skip(tool + " is not installed")


def render(tmp_path, html, css=""):
    path = tmp_path / "out.pdf"
    q.PdfEngine(font_dirs=FONT_DIRS).render_pdf_to_file(html, css, str(path))
    return path


def words_bbox(path):
    """(page, x_min, y_min, x_max, y_max, word) of every word, pages from 1."""
    need("pdftotext")
    out = subprocess.run(["pdftotext", "-q", "-bbox", str(path), "-"], capture_output=True, text=True,
                         check=True).stdout
    found = []
    page = 0
    for line in out.splitlines():
        if "<page " in line:
            page += 1
        m = re.search(r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*)</word>', line)
        if m:
            found.append((page, float(m[1]), float(m[2]), float(m[3]), float(m[4]), m[5]))
    return found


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
