"""Boxes sized and placed as CSS sizes them: flex rows that continue on the
next page, flex items that shrink, percentages taken once, and absolute or
fixed boxes placed against the page area. Read back with pdftotext word
boxes and pdftoppm pixels."""

import re
import shutil
import subprocess

import pytest

import _quirevane as q
from pdf_fixtures import words_bbox

FONT_DIR = "/usr/share/fonts/truetype/dejavu"

pytestmark = pytest.mark.skipif(shutil.which("pdftotext") is None or shutil.which("pdftoppm") is None,
                                reason="poppler tools are not installed")


def render(tmp_path, html, css="", name="out.pdf"):
    path = tmp_path / name
    q.PdfEngine(font_dirs=[FONT_DIR]).render_pdf_to_file(html, css, str(path))
    return str(path)


def page_count(found):
    return max(w[0] for w in found)


# --- flex rows taller than a page ---

PARAGRAPHS = "".join("<p>Paragraph %d lorem ipsum dolor sit amet.</p>" % i for i in range(80))


def paragraph_numbers(found):
    return [(found[i + 1][0], found[i + 1][5]) for i, w in enumerate(found[:-1]) if w[5] == "Paragraph"]


@pytest.mark.parametrize("row", [
    "<div style='display:flex'><div>{ps}</div><div>side</div></div>",
    "<div style='display:flex;gap:12pt'><div>side</div><div style='flex:1'>{ps}</div></div>",
    # Nested in boxes of their own, as documentation themes nest their body.
    "<div style='padding:10pt;border:1pt solid'><div style='display:flex;gap:10pt'>"
    "<div style='padding:5pt'>{ps}</div><div style='width:100pt'>side</div></div></div>",
])
def test_a_flex_row_taller_than_a_page_continues_on_the_next(tmp_path, row):
    found = words_bbox(render(tmp_path, row.format(ps=PARAGRAPHS) + "<p>AFTER</p>"))
    numbers = paragraph_numbers(found)
    assert [int(n) for _, n in numbers] == list(range(80))
    pages = [p for p, _ in numbers]
    assert pages == sorted(pages) and pages[-1] >= 2
    assert all(w[4] <= 841.89 for w in found)
    sides = [w for w in found if w[5] == "side"]
    assert len(sides) == 1 and sides[0][0] == 1
    after = [w for w in found if w[5] == "AFTER"]
    assert len(after) == 1
    last = next(w for w in found if w[5] == "79")
    assert (after[0][0], after[0][2]) > (last[0], last[2])


def test_a_flex_row_shorter_than_a_page_moves_on_whole(tmp_path):
    filler = "<div style='height:700pt'></div>"
    row = ("<div style='display:flex'><div>%s</div><div>side</div></div>"
           % "".join("<p>Line %d</p>" % i for i in range(6)))
    found = words_bbox(render(tmp_path, filler + row))
    on = {w[5]: w[0] for w in found}
    assert on["side"] == 2
    assert all(w[0] == 2 for w in found)
    # The items keep their columns on the new page.
    assert next(w for w in found if w[5] == "side")[1] > next(w for w in found if w[5] == "Line")[3]


# --- absolute and fixed boxes without a positioned ancestor ---

PAGE_CSS = "@page { size: 400pt 300pt; margin: 50pt 40pt 30pt 60pt }"
AREA = (60.0, 50.0, 360.0, 270.0)  # left, top, right, bottom of the page area


@pytest.mark.parametrize("position", ["fixed", "absolute"])
@pytest.mark.parametrize("insets,edge,expected", [
    ("top:0;left:0", "top-left", (AREA[0], AREA[1])),
    ("bottom:0;right:0", "bottom-right", (AREA[2], AREA[3])),
    ("top:10pt;right:20pt", "top-right", (AREA[2] - 20, AREA[1] + 10)),
    ("bottom:10%;left:10%", "bottom-left", (AREA[0] + 30, AREA[3] - 22)),
])
def test_out_of_flow_boxes_are_placed_against_the_page_area(tmp_path, position, insets, edge, expected):
    html = ("<div style='position:%s;%s;font:10pt DejaVu Sans;line-height:10pt'>Mark</div><p>flow</p>"
            % (position, insets))
    mark = next(w for w in words_bbox(render(tmp_path, html, PAGE_CSS)) if w[5] == "Mark")
    x = mark[1] if "left" in edge else mark[3]
    y = mark[2] if "top" in edge else mark[4]
    # Glyph boxes sit inside the line box: within 3 pt of its edges.
    assert x == pytest.approx(expected[0], abs=3)
    assert y == pytest.approx(expected[1], abs=3)


def test_a_fixed_header_and_footer_stay_inside_the_page_area_of_every_page(tmp_path):
    html = ("<div style='position:fixed;top:0'>Header</div><div style='position:fixed;bottom:0'>Footer</div>"
            + "".join("<p>para %d</p>" % i for i in range(40)))
    found = words_bbox(render(tmp_path, html, PAGE_CSS))
    pages = page_count(found)
    assert pages >= 2
    for word in ("Header", "Footer"):
        boxes = [w for w in found if w[5] == word]
        assert [w[0] for w in boxes] == list(range(1, pages + 1))
        assert all(AREA[1] - 0.5 <= w[2] and w[4] <= AREA[3] + 0.5 for w in boxes)
        assert all(w[1] >= AREA[0] - 0.5 for w in boxes)


# --- pixel boxes: one CSS pixel is one pixel at 96 dpi ---

COLOURS = {"blue": (0, 0, 255), "red": (255, 0, 0), "green": (0, 128, 0)}
ORIGIN = 48  # the 36 pt page margin in pixels


def pixel_boxes(tmp_path, html, css=""):
    """(x, y, width, height) in CSS px from the page area's corner of each colour's pixels on page 1."""
    from PIL import Image
    import io
    import numpy as np
    png = subprocess.run(["pdftoppm", "-r", "96", "-png", "-f", "1", "-l", "1", render(tmp_path, html, css)],
                         capture_output=True, check=True).stdout
    a = np.asarray(Image.open(io.BytesIO(png)).convert("RGB")).astype(int)
    out = {}
    for name, rgb in COLOURS.items():
        ys, xs = np.nonzero(np.abs(a - np.array(rgb)).sum(axis=2) < 30)
        if len(xs):
            out[name] = (xs.min() - ORIGIN, ys.min() - ORIGIN, xs.max() - xs.min() + 1, ys.max() - ys.min() + 1)
    return out


def bar(colour, style):
    return "<div style='height:10px;background:%s;%s'></div>" % (colour, style)


# Figures as CSS gives them (and a browser draws them).
FLEX_BOXES = [
    ("items shrink to the row",
     "<div style='display:flex;width:100px'>%s%s</div>" % (bar("blue", "width:80px"), bar("red", "width:80px")),
     {"blue": (0, 50), "red": (50, 50)}),
    ("main-axis margins take room",
     "<div style='display:flex'>%s</div>" % "".join(bar(c, "width:40px;margin-right:10px") for c in ("blue", "red", "green")),
     {"blue": (0, 40), "red": (50, 40), "green": (100, 40)}),
    ("left margin and padding beside the basis",
     "<div style='display:flex'>%s%s</div>" % (bar("blue", "flex-basis:40px;margin-left:10px;padding:0 5px"),
                                              bar("red", "width:20px")),
     {"blue": (10, 50), "red": (60, 20)}),
    ("flex-basis wins over width",
     "<div style='display:flex'>%s%s</div>" % (bar("blue", "flex-basis:80px;width:40px"), bar("red", "width:10px")),
     {"blue": (0, 80), "red": (80, 10)}),
    ("a shrunk basis stays above flex-shrink 0",
     "<div style='display:flex;width:200px'>%s%s</div>" % (bar("blue", "width:150px;flex-shrink:0"), bar("red", "width:150px")),
     {"blue": (0, 150), "red": (150, 50)}),
    ("percentage width of an item taken once",
     "<div style='display:flex;width:400px'>%s</div>" % bar("blue", "width:50%"),
     {"blue": (0, 200)}),
]


@pytest.mark.parametrize("name,html,expected", FLEX_BOXES, ids=[c[0] for c in FLEX_BOXES])
def test_flex_item_boxes(tmp_path, name, html, expected):
    boxes = pixel_boxes(tmp_path, html)
    for colour, (x, width) in expected.items():
        assert boxes[colour][0] == pytest.approx(x, abs=1), colour
        assert boxes[colour][2] == pytest.approx(width, abs=1), colour


def test_long_flex_items_shrink_and_wrap_inside_the_page(tmp_path):
    first = "a long address line " + " ".join("first%d" % i for i in range(30))
    second = "another long address line " + " ".join("second%d" % i for i in range(30))
    html = "<div style='display:flex;gap:10pt'><div>%s</div><div>%s</div></div>" % (first, second)
    found = words_bbox(render(tmp_path, html))
    assert max(w[3] for w in found) <= 595.28 - 36 + 0.5
    ones = [w for w in found if w[5].startswith("first")]
    twos = [w for w in found if w[5].startswith("second")]
    assert len(ones) == 30 and len(twos) == 30
    # Each wraps in its own column, side by side.
    assert len({round(w[2]) for w in ones}) > 1 and len({round(w[2]) for w in twos}) > 1
    assert max(w[3] for w in ones) < min(w[1] for w in twos)
    assert min(w[2] for w in ones) == pytest.approx(min(w[2] for w in twos), abs=0.5)


# --- percentages taken once ---

CHART = ("<div style='position:relative;height:200px;width:300px'>%s</div>"
         % "".join("<div style='position:absolute;bottom:0;left:%dpx;width:20px;height:%d%%;background:%s'></div>"
                   % (i * 50, h, c) for i, (h, c) in enumerate([(30, "blue"), (60, "red"), (90, "green")])))

PERCENT_BOXES = [
    ("height 50% of 400px", "<div style='height:400px'>%s%s</div>" % (bar("blue", "height:50%"), bar("red", "height:20px")),
     {"blue": (0, 200), "red": (200, 20)}),
    ("height 80% of 400px", "<div style='height:400px'>%s</div>" % bar("blue", "height:80%"), {"blue": (0, 320)}),
    ("nested percentages", "<div style='height:400px'><div style='height:50%%'>%s</div></div>" % bar("blue", "height:50%"),
     {"blue": (0, 100)}),
    ("min-height and max-height in percent",
     "<div style='height:400px'>%s%s</div>" % (bar("blue", "height:auto;min-height:50%"),
                                              bar("red", "height:300px;max-height:10%")),
     {"blue": (0, 200), "red": (200, 40)}),
    ("bars at the chart's bottom", CHART, {"blue": (140, 60), "red": (80, 120), "green": (20, 180)}),
    ("border-box percentage", "<div style='height:400px'>%s</div>"
     % bar("blue", "height:25%;box-sizing:border-box;padding:10px 0"), {"blue": (0, 100)}),
]


@pytest.mark.parametrize("name,html,expected", PERCENT_BOXES, ids=[c[0] for c in PERCENT_BOXES])
def test_percentage_heights_resolve_once(tmp_path, name, html, expected):
    boxes = pixel_boxes(tmp_path, html)
    for colour, (y, height) in expected.items():
        assert boxes[colour][1] == pytest.approx(y, abs=1), colour
        assert boxes[colour][3] == pytest.approx(height, abs=1), colour


def test_percentage_width_of_an_absolute_box_resolves_once(tmp_path):
    html = ("<div style='position:relative;height:100px;width:400px'>"
            "<div style='position:absolute;top:0;left:0;width:50%;height:10px;background:blue'></div></div>")
    assert pixel_boxes(tmp_path, html)["blue"][2] == pytest.approx(200, abs=1)


@pytest.mark.parametrize("html", [
    "<div><div style='height:100%;border:1px solid'>{}</div></div><p>END</p>",
    "<div style='height:100%'>{}</div><p>END</p>",
    "<div style='min-height:100%;max-height:50%'>{}</div><p>END</p>",
])
def test_a_percentage_height_of_an_auto_height_loses_nothing(tmp_path, html):
    body = "".join("<p>%s</p>" % " ".join("w%d" % (i * 10 + j) for j in range(10)) for i in range(150))
    found = words_bbox(render(tmp_path, html.format(body)))
    words = [w for w in found if re.fullmatch(r"w\d+", w[5])]
    assert [w[5] for w in words] == ["w%d" % i for i in range(1500)]
    assert all(w[4] <= 841.89 - 36 + 0.5 for w in words)
    end = next(w for w in found if w[5] == "END")
    assert (end[0], end[2]) > (words[-1][0], words[-1][2])


# --- inherit on the flex properties ---

@pytest.mark.parametrize("rule,stacked", [
    ("flex-direction:inherit", True),
    ("flex-flow:inherit", True),
    ("flex-direction:initial", False),
    ("", False),
])
def test_flex_direction_inherit_takes_the_parents_value(tmp_path, rule, stacked):
    html = ("<div style='display:flex;flex-direction:column'><div style='display:flex;gap:20pt;%s'>"
            "<span>ONE</span><span>TWO</span></div></div>" % rule)
    by_word = {w[5]: w for w in words_bbox(render(tmp_path, html))}
    one, two = by_word["ONE"], by_word["TWO"]
    assert (two[2] > one[4] - 0.5) == stacked
    assert (abs(two[2] - one[2]) < 0.5) == (not stacked)
