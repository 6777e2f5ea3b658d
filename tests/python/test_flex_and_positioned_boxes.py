"""Flex items stretched, aligned and sized as CSS lays them out, lists and
grids as containers, and absolutely placed or fixed boxes taken out of the
flow at their static position. Read back with pdftoppm pixels and pdftotext
word boxes; the figures are what both browsers give."""

import io
import re
import shutil
import subprocess

import pytest

import _quirevane as q
from pdf_fixtures import words_bbox

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
PAGE_W, PAGE_H = 595.28, 841.89
AREA = (36.0, 36.0, PAGE_W - 36.0, PAGE_H - 36.0)  # the page area in pt

pytestmark = pytest.mark.skipif(shutil.which("pdftotext") is None or shutil.which("pdftoppm") is None,
                                reason="poppler tools are not installed")


def render(tmp_path, html, name="out.pdf"):
    path = tmp_path / name
    q.PdfEngine(font_dirs=[FONT_DIR]).render_pdf_to_file(html, "", str(path))
    return str(path)


COLOURS = {"blue": (0, 0, 255), "red": (255, 0, 0), "green": (0, 128, 0)}
ORIGIN = 48  # the 36 pt page margin in pixels at 96 dpi


def pixel_boxes(tmp_path, html):
    """(x, y, width, height) in CSS px from the page area's corner of each colour's pixels on page 1."""
    from PIL import Image
    import numpy as np
    png = subprocess.run(["pdftoppm", "-r", "96", "-png", "-f", "1", "-l", "1", render(tmp_path, html)],
                         capture_output=True, check=True).stdout
    a = np.asarray(Image.open(io.BytesIO(png)).convert("RGB")).astype(int)
    out = {}
    for name, rgb in COLOURS.items():
        ys, xs = np.nonzero(np.abs(a - np.array(rgb)).sum(axis=2) < 30)
        if len(xs):
            out[name] = (xs.min() - ORIGIN, ys.min() - ORIGIN, xs.max() - xs.min() + 1, ys.max() - ys.min() + 1)
    return out


TALL = "<div style='height:54px'>line</div>"

# (name, html, {colour: (x, y, width, height)}); None leaves a figure unchecked.
BOXES = [
    ("items stretch to the row's tallest",
     "<div style='display:flex'><div style='width:50px;background:blue'>a</div>"
     "<div style='width:50px;background:red'>%s</div></div>" % TALL,
     {"blue": (0, 0, 50, 54), "red": (50, 0, 50, 54)}),
    ("a stretched item keeps its margins and borders inside the line",
     "<div style='display:flex'><div style='width:50px;margin:5px 0;border:2px solid green;background:blue'>a</div>"
     "<div style='width:50px;background:red'>%s</div></div>" % TALL,
     {"blue": (2, 7, 50, 40), "red": (54, 0, 50, 54)}),
    ("a text item beside a tall one stretches too",
     "<div style='display:flex'><div style='background:blue'>a</div>"
     "<div style='width:50px;background:red'>%s</div></div>" % "<br>".join(["line"] * 3),
     {"blue": (0, 0, None, None)}),
    ("a single line stretches to the container's height",
     "<div style='display:flex;height:100px'><div style='width:50px;background:blue'>a</div></div>",
     {"blue": (0, 0, 50, 100)}),
    ("align-items flex-start keeps the content height",
     "<div style='display:flex;align-items:flex-start'><div style='width:50px;height:20px;background:blue'></div>"
     "<div style='width:50px;background:red'>%s</div></div>" % TALL,
     {"blue": (0, 0, 50, 20)}),
    ("align-self end under stretch",
     "<div style='display:flex'><div style='width:50px;height:20px;align-self:flex-end;background:blue'></div>"
     "<div style='width:50px;height:60px;background:red'></div></div>",
     {"blue": (0, 40, 50, 20), "red": (50, 0, 50, 60)}),
    ("wrapped lines size their items each",
     "<div style='display:flex;flex-wrap:wrap;width:100px'><div style='width:60px;background:blue'>a</div>"
     "<div style='width:60px;height:40px;background:red'></div></div>",
     {"blue": (0, 0, 60, None), "red": (0, None, 60, 40)}),
    ("column items centred at their content width",
     "<div style='display:flex;flex-direction:column;align-items:center;width:200px'>"
     "<div style='background:blue;height:10px;width:40px'></div><div style='background:red;height:10px'>"
     "<div style='width:60px'></div></div></div>",
     {"blue": (80, 0, 40, 10), "red": (100, 10, 0, 10)}),
    ("column items at the end",
     "<div style='display:flex;flex-direction:column;align-items:flex-end;width:200px'>"
     "<div style='background:blue;height:10px;width:40px'></div></div>",
     {"blue": (160, 0, 40, 10)}),
    ("an auto margin takes the free space",
     "<div style='display:flex;width:400px'><div style='width:50px;height:10px;background:blue'></div>"
     "<div style='width:50px;height:10px;margin-left:auto;background:red'></div></div>",
     {"blue": (0, 0, 50, 10), "red": (350, 0, 50, 10)}),
    ("auto margins on both sides centre",
     "<div style='display:flex;width:400px'><div style='width:50px;height:10px;margin:0 auto;background:blue'>"
     "</div></div>",
     {"blue": (175, 0, 50, 10)}),
    ("a fixed-height column shrinks its items",
     "<div style='display:flex;flex-direction:column;height:100px;width:100px'>"
     "<div style='height:80px;background:blue'></div><div style='height:80px;background:red'></div></div>",
     {"blue": (0, 0, 100, 50), "red": (0, 50, 100, 50)}),
    ("a column item does not shrink below its content",
     "<div style='display:flex;flex-direction:column;height:40px;width:100px'>"
     "<div style='height:40px;background:blue'><div style='height:30px'></div></div>"
     "<div style='height:30px;background:red'></div></div>",
     {"blue": (0, 0, 100, 30), "red": (0, 30, 100, 10)}),
    ("a percentage height in a column taken once",
     "<div style='display:flex;flex-direction:column;height:400px'><div style='height:50%;background:blue'></div></div>",
     {"blue": (0, 0, None, 200)}),
    ("a percentage max-width resolves against the container",
     "<div style='display:flex;width:400px'><div style='max-width:50%;background:blue;height:10px'>"
     "<div style='width:300px'></div></div></div>",
     {"blue": (0, 0, 200, 10)}),
    ("a percentage min-width resolves against the container",
     "<div style='display:flex;width:400px'><div style='min-width:25%;background:blue;height:10px'></div></div>",
     {"blue": (0, 0, 100, 10)}),
    ("a percentage width beside a fixed one",
     "<div style='display:flex;width:400px'><div style='width:25%;background:blue;height:10px'></div>"
     "<div style='width:100px;background:red;height:10px'></div></div>",
     {"blue": (0, 0, 100, 10), "red": (100, 0, 100, 10)}),
    ("min-width is the shrink floor",
     "<div style='display:flex;width:200px'><div style='width:150px;min-width:120px;height:10px;background:blue'></div>"
     "<div style='width:150px;height:10px;background:red'></div></div>",
     {"blue": (0, 0, 120, 10), "red": (120, 0, 80, 10)}),
]


@pytest.mark.parametrize("name,html,expected", BOXES, ids=[c[0] for c in BOXES])
def test_flex_item_boxes(tmp_path, name, html, expected):
    boxes = pixel_boxes(tmp_path, html)
    if "red" in boxes and "blue" in boxes and "stretch" in name and "align" not in name:
        assert boxes["blue"][1] + boxes["blue"][3] == pytest.approx(boxes["red"][1] + boxes["red"][3] - (7 if "margins" in name else 0), abs=1)
    for colour, figures in expected.items():
        if figures[2] == 0:
            assert colour in boxes
            # Only the centring is checked: the box is as wide as its child.
            assert boxes[colour][0] + boxes[colour][2] / 2 == pytest.approx(figures[0], abs=1), colour
            continue
        for got, want in zip(boxes[colour], figures):
            if want is not None:
                assert got == pytest.approx(want, abs=1), (colour, boxes[colour])


def test_a_column_flex_item_sized_to_its_content_is_moved_by_the_row(tmp_path):
    html = ("<div style='display:flex;justify-content:flex-end'>"
            "<div style='display:flex;flex-direction:column'><div>BLOCK</div></div></div>")
    word = next(w for w in words_bbox(render(tmp_path, html)) if w[5] == "BLOCK")
    assert word[3] == pytest.approx(AREA[2], abs=1)


def test_an_item_that_may_not_shrink_keeps_its_line(tmp_path):
    html = ("<div style='display:flex;width:300px'><div style='flex-shrink:0'>%s</div>"
            "<div style='flex-shrink:0'>tail end</div></div>" % " ".join(["head"] * 8))
    found = words_bbox(render(tmp_path, html))
    assert len({round(w[2]) for w in found}) == 1  # one line: nothing wraps
    assert [w[5] for w in found][-2:] == ["tail", "end"] or "headtail" in [w[5] for w in found]


@pytest.mark.parametrize("container", ["ul", "ol", "div"])
def test_a_list_that_is_a_flex_container_lays_one_row(tmp_path, container):
    html = ("<%s style='display:flex;list-style:none;gap:10px;padding:0;margin:0'>"
            "<li>alpha</li><li>beta</li><li>gamma</li></%s>" % (container, container))
    found = words_bbox(render(tmp_path, html))
    assert [w[5] for w in found] == ["alpha", "beta", "gamma"]
    assert len({round(w[2]) for w in found}) == 1
    assert found[0][3] < found[1][1] < found[1][3] < found[2][1]


def test_inline_children_of_a_grid_are_items_with_boxes(tmp_path):
    html = ("<div style='display:grid;grid-template-columns:1fr 1fr;width:400px'>"
            "<span style='background:blue'>one</span><span style='background:red'>two</span></div>")
    boxes = pixel_boxes(tmp_path, html)
    assert boxes["blue"][0] == pytest.approx(0, abs=1) and boxes["blue"][2] == pytest.approx(200, abs=1)
    assert boxes["red"][0] == pytest.approx(200, abs=1) and boxes["red"][2] == pytest.approx(200, abs=1)


# --- absolutely placed and fixed boxes ---

@pytest.mark.parametrize("outer", ["h1", "p", "div", "blockquote"])
def test_an_absolute_inline_element_leaves_the_line(tmp_path, outer):
    html = ("<%s style='text-align:center;position:relative;margin:0'>Handbook Title"
            "<span style='position:absolute;right:0;top:30px'>Next</span> more</%s><p>after</p>" % (outer, outer))
    found = words_bbox(render(tmp_path, html))
    by = {w[5]: w for w in found}
    assert [w[5] for w in found].count("Next") == 1
    # The line keeps its text, centred without the placed word.
    assert by["Handbook"][2] == pytest.approx(by["more"][2], abs=0.5)
    assert by["Next"][3] == pytest.approx(AREA[2], abs=1)
    assert by["Next"][2] == pytest.approx(by["Handbook"][2] + 22.5, abs=3)


@pytest.mark.parametrize("box", [
    "<div style='position:absolute'>ABS</div>",
    "<span style='position:absolute'>ABS</span>",
    "<div style='position:absolute;left:100px'>ABS</div>",
])
def test_an_absolute_box_without_insets_stands_at_its_static_position(tmp_path, box):
    html = "<p style='margin:0'>flow one</p>%s<p style='margin:0'>flow two</p>" % box
    found = words_bbox(render(tmp_path, html))
    ab = next(w for w in found if w[5] == "ABS")
    two = next(w for w in found if w[5] == "two")
    assert ab[2] == pytest.approx(two[2], abs=0.5)


def test_an_absolute_box_on_a_later_page_stands_there(tmp_path):
    html = "<div style='height:900px'></div><p>flow</p><div style='position:absolute'>ABS</div><p>two</p>"
    found = words_bbox(render(tmp_path, html))
    ab = next(w for w in found if w[5] == "ABS")
    two = next(w for w in found if w[5] == "two")
    assert (ab[0], round(ab[2])) == (two[0], round(two[2]))


@pytest.mark.parametrize("nesting", ["{}", "<div>{}</div>", "<main><div style='padding:5px'>{}</div></main>"])
def test_a_fixed_box_is_drawn_on_every_page(tmp_path, nesting):
    fixed = "<div style='position:fixed;left:0;top:0;width:80px;background:#ccc'>SIDE</div>"
    body = "<div style='margin-left:100px'>%s</div>" % "".join("<p>para %d</p>" % i for i in range(120))
    found = words_bbox(render(tmp_path, nesting.format(fixed + body)))
    pages = max(w[0] for w in found)
    assert pages >= 2
    sides = [w for w in found if w[5] == "SIDE"]
    assert [w[0] for w in sides] == list(range(1, pages + 1))
    assert all(w[1] == pytest.approx(AREA[0], abs=0.5) and w[2] < AREA[1] + 12 for w in sides)
    paras = [w[5] for w in found if re.fullmatch(r"\d+", w[5])]
    assert paras == [str(i) for i in range(120)]


@pytest.mark.parametrize("style,edge", [
    ("right:0;top:0", "right"),
    ("left:0;top:0", "left"),
    ("right:0;bottom:0", "bottom"),
    ("left:0;bottom:0;height:40px", "bottom"),
])
def test_insets_place_the_margin_box(tmp_path, style, edge):
    html = ("<div style='position:absolute;height:20px;%s;margin:10px;width:40px;background:blue'></div><p>x</p>" % style)
    path = render(tmp_path, html)
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    assert re.search(r"^Pages:\s+1$", info, re.M)
    box = pixel_boxes(tmp_path, html)["blue"]
    area_w = (PAGE_W - 72) * 96 / 72
    area_h = (PAGE_H - 72) * 96 / 72
    assert box[2] == pytest.approx(40, abs=1)
    if edge == "right":
        assert box[0] + box[2] == pytest.approx(area_w - 10, abs=1.5)
    elif edge == "left":
        assert box[0] == pytest.approx(10, abs=1)
    else:
        assert box[1] + box[3] == pytest.approx(area_h - 10, abs=1.5)


# --- text beside boxes, and lines shorter than their text ---

def write_png(path, size, rgb):
    from PIL import Image
    Image.new("RGB", (size, size), rgb).save(str(path))
    return str(path)


@pytest.mark.parametrize("align", ["", ";align-items:flex-start", ";align-items:center"])
def test_a_flex_item_of_text_beside_an_image_keeps_its_line(tmp_path, align):
    icon = write_png(tmp_path / "icon24.png", 24, (0, 0, 255))
    html = ("<div style='display:flex;justify-content:space-between%s'><div style='background:red'>"
            "<img src='%s'> Company Ltd</div><div>Invoice 42</div></div>" % (align, icon))
    found = words_bbox(render(tmp_path, html))
    by = {w[5]: w for w in found}
    assert by["Company"][2] == pytest.approx(by["Ltd"][2], abs=0.5)  # one line
    assert by["42"][3] == pytest.approx(AREA[2], abs=1)
    # The item is as wide as its content, not the row.
    red = pixel_boxes(tmp_path, html)["red"]
    assert red[2] * 0.75 == pytest.approx(by["Ltd"][3] - AREA[0], abs=2)


def test_an_inline_block_sits_on_the_baseline_of_its_last_line(tmp_path):
    html = ("<p>Status: <span style='display:inline-block;padding:2px 6px;background:#eee'>Paid</span> now</p>"
            "<p>Two <span style='display:inline-block'><span style='display:block'>upper</span>lower</span> end</p>")
    by = {w[5]: w for w in words_bbox(render(tmp_path, html))}
    assert by["Paid"][4] == pytest.approx(by["Status:"][4], abs=0.2)
    assert by["now"][4] == pytest.approx(by["Status:"][4], abs=0.2)
    assert by["lower"][4] == pytest.approx(by["end"][4], abs=0.2)
    assert by["upper"][4] < by["lower"][2]


def test_middle_puts_the_centre_of_an_image_near_the_text(tmp_path):
    img = write_png(tmp_path / "img40.png", 40, (255, 0, 0))
    html = "<p style='margin:0'>Mid <img src='%s' style='vertical-align:middle'> text</p>" % img
    text = next(w for w in words_bbox(render(tmp_path, html)) if w[5] == "text")
    red = pixel_boxes(tmp_path, html)["red"]
    image_centre = AREA[1] + (red[1] + red[3] / 2) * 0.75
    text_centre = (text[2] + text[4]) / 2
    assert abs(image_centre - text_centre) < 3
    assert text[2] - AREA[1] > 4  # not at the line's top


RAISED_CSS = "body{font-family:'DejaVu Sans';font-size:16px;line-height:20px} p,ul{margin:0}"
RAISED_BOX = "Ref <span style='display:inline-block;vertical-align:%s'>Box</span> end"

# (vertical-align, how far "Box" stands above the baseline of "Ref" in pt as
# WeasyPrint and Chromium set it; super and sub as Chromium, which raises by
# about a third and lowers by about a fifth of the parent's font size, where
# WeasyPrint takes half the box's own).
RAISES = [("5px", 3.75), ("-4px", -3.0), ("-0.3em", -3.6), ("50%", 7.5), ("super", 4.75), ("sub", -3.0),
          ("baseline", 0.0)]
# Where the inline box stands: a paragraph, a table cell, a flex item, a list item.
RAISE_PLACES = [
    ("paragraph", "<p>%s</p>"),
    ("cell", "<table style='border-collapse:collapse'><tr><td style='padding:0'>%s</td></tr></table>"),
    ("flex item", "<div style='display:flex'><div>%s</div></div>"),
    ("list item", "<ul><li>%s</li></ul>"),
]


def raised_words(tmp_path, body):
    path = tmp_path / "raised.pdf"
    q.PdfEngine(font_dirs=[FONT_DIR]).render_pdf_to_file(body + "<p>Next</p>", RAISED_CSS, str(path))
    return {w[5]: w for w in words_bbox(str(path))}


@pytest.mark.parametrize("place,wrapper", RAISE_PLACES, ids=[c[0] for c in RAISE_PLACES])
@pytest.mark.parametrize("align,raise_pt", RAISES, ids=[c[0] for c in RAISES])
def test_vertical_align_raises_an_inline_box_from_the_baseline(tmp_path, place, wrapper, align, raise_pt):
    by = raised_words(tmp_path, wrapper % (RAISED_BOX % align))
    assert by["Ref"][4] - by["Box"][4] == pytest.approx(raise_pt, abs=1)
    assert by["end"][4] == pytest.approx(by["Ref"][4], abs=0.1)
    # The line grows to hold the box: above it when raised, below when lowered.
    plain = raised_words(tmp_path, wrapper % (RAISED_BOX % "baseline"))
    assert by["Ref"][2] - plain["Ref"][2] == pytest.approx(max(raise_pt, 0.0), abs=1)
    assert by["Next"][2] - by["Ref"][2] == pytest.approx(15 + max(-raise_pt, 0.0), abs=1)


# (vertical-align of a 20 px image, how far the line's text moves down, and
# how far the next line follows that text, in pt: both peers agree).
IMAGE_RAISES = [("baseline", 0.0, 15.0), ("5px", 3.75, 15.0), ("50%", 7.5, 15.0), ("-4px", -3.0, 15.0),
                ("super", 4.75, 14.75)]


@pytest.mark.parametrize("align,down,next_pt", IMAGE_RAISES, ids=[c[0] for c in IMAGE_RAISES])
def test_vertical_align_raises_an_image(tmp_path, align, down, next_pt):
    img = write_png(tmp_path / "img20.png", 20, (255, 0, 0))
    line = "<p>Ref <img src='%s' style='vertical-align:%s'> end</p>"
    by = raised_words(tmp_path, line % (img, align))
    plain = raised_words(tmp_path, line % (img, "baseline"))
    assert by["Ref"][2] - plain["Ref"][2] == pytest.approx(down, abs=1)
    assert by["Next"][2] - by["Ref"][2] == pytest.approx(next_pt, abs=1)


@pytest.mark.parametrize("font", ["", "font-family:DejaVu Sans;", "font-weight:bold;"])
def test_text_taller_than_its_line_is_centred_on_it(tmp_path, font):
    html = ("<h1 style='%sfont-size:40px;line-height:20px;margin:0'>Heading one that is long enough to wrap "
            "onto a second line of its own</h1><p style='margin:0'>next</p>" % font)
    found = words_bbox(render(tmp_path, html))
    first = next(w for w in found if w[5] == "Heading")
    line_top, line_bottom = AREA[1], AREA[1] + 15
    assert (first[2] + first[4]) / 2 == pytest.approx((line_top + line_bottom) / 2, abs=3)


# (name, body, top of "Word" in pt as WeasyPrint and Chromium put it): the
# glyph box centred in the line height, above and below.
HALF_LEADING = [
    ("a tall line", "<p style=\"font-family:'DejaVu Sans';font-size:12pt;line-height:30pt\">Word</p>", (44.02, 43.61)),
    ("another face", "<p style=\"font-family:'Liberation Serif';font-size:12pt;line-height:30pt\">Word</p>",
     (44.36, 44.06)),
    ("a second line", "<p style=\"font-family:'DejaVu Serif';font-size:12pt;line-height:24pt;width:60pt\">Aaaa Word</p>",
     (65.02, 64.61)),
    ("a short line", "<p style=\"font-family:'Liberation Mono';font-size:20pt;line-height:10pt\">Word</p>", (29.68, 29.1)),
    ("a cell", "<table><tr><td style=\"font-family:'Liberation Serif';font-size:12pt;line-height:30pt\">Word</td></tr>"
     "</table>", (44.36, 44.06)),
    ("a cell with a short line", "<table><tr><td style=\"font-family:'DejaVu Sans';font-size:30pt;line-height:15pt\">"
     "Word</td></tr></table>", (26.05, 26.15)),
    ("text beside an inline box", "<p style=\"font-family:'Liberation Sans';font-size:12pt;line-height:30pt\">Word "
     "<span style=\"display:inline-block\">box</span></p>", (44.3, 43.89)),
    ("smaller text in an inline box", "<p style=\"font-family:'Liberation Sans';font-size:12pt;line-height:30pt\">Aaa "
     "<span style=\"display:inline-block;font-size:8pt\">Word</span></p>", (47.92, 47.51)),
    ("a flex item", "<div style=\"display:flex;font-family:'DejaVu Serif';font-size:10pt;line-height:25pt\"><div>Word</div>"
     "<div style=\"margin-left:20pt\">b</div></div>", (42.68, 42.47)),
]


@pytest.mark.parametrize("name,body,peers", HALF_LEADING, ids=[c[0] for c in HALF_LEADING])
def test_lines_centre_the_glyph_box_in_their_height(tmp_path, name, body, peers):
    path = tmp_path / "lines.pdf"
    q.PdfEngine(font_dirs=[FONT_DIR, "/usr/share/fonts/truetype/liberation2"]).render_pdf_to_file(
        body, "p,div{margin:0} td{padding:0} table{border-collapse:collapse}", str(path))
    word = next(w for w in words_bbox(str(path)) if w[5] == "Word")
    for top in peers:
        assert word[2] == pytest.approx(top, abs=0.8)


# --- a flex row cut across pages ---

@pytest.mark.parametrize("padding", ["0 10px", "0 20px 30px 30px"])
@pytest.mark.parametrize("paragraphs", [5, 80])
def test_a_cut_row_keeps_the_widths_of_the_whole_row(tmp_path, padding, paragraphs):
    left = float(padding.split()[-1][:-2]) * 0.75
    html = ("<div style='display:flex'><div style='flex:1;padding:%s'>%s</div><div style='width:100px'>side</div>"
            "</div>" % (padding, "".join("<p>para %d</p>" % i for i in range(paragraphs))))
    found = words_bbox(render(tmp_path, html))
    side = next(w for w in found if w[5] == "side")
    # Chromium: the side column at 598 px from the page area's left edge.
    assert side[1] == pytest.approx(AREA[0] + 598 * 0.75, abs=1)
    numbers = [w for w in found if re.fullmatch(r"\d+", w[5])]
    assert [w[5] for w in numbers] == [str(i) for i in range(paragraphs)]
    # Every page of the cut item starts its text at its padding, and no
    # word passes the page area.
    assert {round(w[1], 1) for w in found if w[5] == "para"} == {round(AREA[0] + left, 1)}
    assert all(w[3] <= AREA[2] + 0.5 and w[4] <= AREA[3] + 0.5 for w in found)
    if paragraphs == 80:
        assert max(w[0] for w in found) == 2


CUT_OVER_PAGES = [
    # The tall item between short ones spread by space-between: each part of
    # the row places it where the whole row does.
    ("a single-line row", "<div style='display:flex;justify-content:space-between'>%s<div style='width:200pt'>{}</div>%s"
                          "</div>" % ("".join("<span>s%d</span>" % i for i in range(6)),
                                      "".join("<span>s%d</span>" % i for i in range(6, 12)))),
    ("a wrapping row", "<div style='display:flex;flex-wrap:wrap'><div style='width:200pt'>{}</div>"
                       "<div style='width:50%%'>y</div>%s</div>" % "".join("<div style='width:20%%'>z%d</div>" % i for i in range(300))),
]


@pytest.mark.parametrize("name,html", CUT_OVER_PAGES, ids=[c[0] for c in CUT_OVER_PAGES])
def test_a_row_cut_over_many_pages_shows_the_lines_a_block_shows_on_each_page(tmp_path, name, html):
    text = "".join("l%d<br>" % i for i in range(400))
    def pages_of(found):
        out = {}
        for w in found:
            if re.fullmatch(r"l\d+", w[5]):
                out.setdefault(w[0], []).append(w[5])
        return out
    found = words_bbox(render(tmp_path, html.format(text)))
    block = words_bbox(render(tmp_path, "<div style='width:200pt'>%s</div>" % text, "block.pdf"))
    lines = pages_of(found)
    assert len(lines) >= 7
    assert lines == pages_of(block)
    tall = [w for w in found if re.fullmatch(r"l\d+", w[5])]
    assert len({round(w[1], 2) for w in tall}) == 1
    assert all(w[4] <= AREA[3] + 0.5 for w in found)
    others = [w for w in found if not re.fullmatch(r"l\d+", w[5])]
    if name == "a single-line row":
        # The short items sit on the first page only, each once.
        assert sorted(w[5] for w in others) == sorted("s%d" % i for i in range(12))
        assert {w[0] for w in others} == {1}
        assert tall[0][1] > max(w[3] for w in others if w[5] == "s5")
    else:
        # The later items follow below the tall line's end, each once, in order.
        assert next(w for w in others if w[5] == "y")[0] == 1
        zs = sorted((w for w in others if w[5].startswith("z")), key=lambda w: (w[0], round(w[2]), w[1]))
        assert [w[5] for w in zs] == ["z%d" % i for i in range(300)]
        last = tall[-1]
        assert all((w[0], w[2]) > (last[0], last[4] - 0.5) for w in zs)


# --- pagination under orphans and widows that cannot be kept ---

def test_long_paragraphs_with_large_orphans_and_widows_fill_their_pages(tmp_path):
    para = " ".join("w%d" % i for i in range(400))
    html = "".join("<div><p>%s</p></div>" % para for _ in range(3))
    path = tmp_path / "ow.pdf"
    q.PdfEngine(font_dirs=[FONT_DIR]).render_pdf_to_file(
        html, "@page{size:300pt 200pt;margin:10pt} p{orphans:20;widows:20;margin:0}", str(path))
    found = words_bbox(str(path))
    words = [w for w in found if re.fullmatch(r"w\d+", w[5])]
    assert [w[5] for w in words] == ["w%d" % i for i in range(400)] * 3
    assert all(w[4] <= 200 - 10 + 0.5 for w in words)
    pages = max(w[0] for w in words)
    lines = len({(w[0], round(w[2])) for w in words})
    per_page = (200 - 20) // 14.4  # whole lines a page area holds, at most
    # Every page but the last of each paragraph is full.
    assert pages <= lines / per_page + 3


@pytest.mark.parametrize("cells", [1, 2])
def test_a_table_of_long_cells_under_large_orphans_and_widows_keeps_every_word(tmp_path, cells):
    def cell(r, c):
        return " ".join("r%dc%dw%d" % (r, c, i) for i in range(400 if c == 0 else 7 * (r % 5)))
    html = "<table>%s</table>" % "".join(
        "<tr>%s</tr>" % "".join("<td><p>%s</p></td>" % cell(r, c) for c in range(cells)) for r in range(40))
    counts = []
    for rules in ("orphans:20;widows:20;", ""):
        path = tmp_path / ("t%d.pdf" % len(counts))
        q.PdfEngine(font_dirs=[FONT_DIR]).render_pdf_to_file(
            html, "@page{size:300pt 200pt;margin:10pt} p{%smargin:0}" % rules, str(path))
        found = [w for w in words_bbox(str(path)) if re.fullmatch(r"r\d+c\d+w\d+", w[5])]
        # Every word once, in its cell's order, inside the page area.
        for c in range(cells):
            assert [w[5] for w in found if "c%dw" % c in w[5]] == [
                "r%dc%dw%d" % (r, c, i) for r in range(40) for i in range(400 if c == 0 else 7 * (r % 5))]
        assert all(w[2] >= 10 - 0.5 and w[4] <= 200 - 10 + 0.5 for w in found)
        counts.append(max(w[0] for w in found))
    # Rules no page can keep cost no pages: as many as without them.
    assert counts[0] == counts[1]


# --- wrapping rows taller than a page: documentation grids ---

GRID_ROWS = [
    ("widths", "<div style='display:flex;flex-wrap:wrap'><div style='width:25%'>side</div><div style='width:75%'>{}</div>"
               "</div>"),
    ("flex and max-width", "<div style='display:flex;flex-wrap:wrap'><div style='flex:0 0 25%;max-width:25%'>side</div>"
                           "<div style='flex:0 0 75%;max-width:75%'>{}</div></div>"),
    ("a later line", "<div style='display:flex;flex-wrap:wrap'><div style='width:100%'>head</div>"
                     "<div style='width:25%'>side</div><div style='width:75%'>{}</div></div>"),
]


@pytest.mark.parametrize("name,html", GRID_ROWS, ids=[c[0] for c in GRID_ROWS])
def test_a_wrapping_row_taller_than_the_page_is_cut_across_its_items(tmp_path, name, html):
    found = words_bbox(render(tmp_path, html.format("".join("<p>para %d</p>" % i for i in range(80)))))
    assert [w[5] for w in found if re.fullmatch(r"\d+", w[5])] == [str(i) for i in range(80)]
    assert all(w[4] <= AREA[3] + 0.5 for w in found)
    # The column keeps its place on both pages.
    assert {round(w[1], 1) for w in found if w[5] == "para"} == {round(AREA[0] + 0.25 * (AREA[2] - AREA[0]), 1)}
    # A later line is cut below the line before it, as both peers do, not
    # moved to a page of its own.
    assert next(w for w in found if w[5] == "side")[0] == 1
    assert max(w[0] for w in found) == 2


BOOTSTRAP = """
*,::before,::after{box-sizing:border-box}
body{margin:0;font-family:"DejaVu Sans";font-size:1rem;line-height:1.5}
h1,h2{margin-top:0;margin-bottom:.5rem;font-weight:500;line-height:1.2}
h1{font-size:2.5rem} h2{font-size:2rem}
p,pre,ul{margin-top:0;margin-bottom:1rem}
pre{font-size:87.5%}
.container{width:100%;padding-right:15px;padding-left:15px;margin-right:auto;margin-left:auto}
.row{display:flex;flex-wrap:wrap;margin-right:-15px;margin-left:-15px}
.col-md-3,.col-md-9{position:relative;width:100%;padding-right:15px;padding-left:15px}
.col-md-3{flex:0 0 25%;max-width:25%}
.col-md-9{flex:0 0 75%;max-width:75%}
.navbar{position:relative;display:flex;flex-wrap:wrap;align-items:center;justify-content:space-between;padding:.5rem 1rem}
.bs-sidebar{position:sticky;top:80px;border:1px solid #e5e5e5;padding:10px}
.nav{display:flex;flex-wrap:wrap;padding-left:0;margin-bottom:0;list-style:none}
.flex-column{flex-direction:column}
"""


def test_a_bootstrap_grid_page_shows_every_word_on_its_pages(tmp_path):
    sections = "".join(
        "<h2>Section s%d</h2>%s<pre><code>%s</code></pre><ul>%s</ul>" % (
            s, "".join("<p>%s</p>" % " ".join("s%dp%dw%d" % (s, k, i) for i in range(45)) for k in range(4)),
            "\n".join("code s%d line%d" % (s, i) for i in range(6)),
            "".join("<li>item s%di%d</li>" % (s, i) for i in range(4))) for s in range(6))
    html = ("<div class='navbar'><a>MyDocs</a><ul class='nav'><li>Home</li><li>About</li></ul></div>"
            "<div class='container'><div class='row'><div class='col-md-3'><div class='bs-sidebar' role='complementary'>"
            "<ul class='nav flex-column'><li>Intro</li><li>Usage</li></ul></div></div>"
            "<div class='col-md-9' role='main'><h1>Title</h1>%s</div></div></div><footer>endword</footer>" % sections)
    path = tmp_path / "docs.pdf"
    q.PdfEngine(font_dirs=[FONT_DIR]).render_pdf_to_file(html, BOOTSTRAP, str(path))
    found = words_bbox(str(path))
    words = [w[5] for w in found if re.fullmatch(r"s\dp\dw\d+", w[5])]
    assert words == ["s%dp%dw%d" % (s, k, i) for s in range(6) for k in range(4) for i in range(45)]
    assert all(AREA[1] - 0.5 <= w[2] and w[4] <= AREA[3] + 0.5 for w in found)
    # WeasyPrint: 10 pages, Chromium: 8.
    assert 8 <= max(w[0] for w in found) <= 10
    assert found[-1][5] == "endword"
