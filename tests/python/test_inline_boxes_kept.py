"""What inline wrappers, inline blocks, flex items and lists hold is laid out,
not dropped: pictures inside links, blocks inside inline elements, the boxes
of inline blocks, pictures on the line of their text, list numbering, the
root's text properties and a page orientation. Read back by independent
readers (pdfimages, pdftotext -bbox, pdftoppm, pdfinfo)."""

import re
import subprocess

import pytest

import _quirevane as q
from test_inline_content import box_of, data_uri, lines_of, need, page_pixels, png, red

# At 72 dpi one pixel is one point: the content box is 20..380 by 20..280.
PAGE_CSS = "@page { size: 400pt 300pt; margin: 20pt } body { font: 12pt Helvetica; line-height: 14pt }"


def render(tmp_path, html, css="", page_css=PAGE_CSS, name="doc.pdf"):
    path = tmp_path / name
    path.write_bytes(q.PdfEngine().render_pdf(html, page_css + css))
    return str(path)


def words_of(pdf):
    """(word, xMin, yMin, xMax, yMax) of page 1 in reading order."""
    need("pdftotext")
    out = subprocess.run(
        ["pdftotext", "-q", "-f", "1", "-l", "1", "-bbox", pdf, "-"], capture_output=True, text=True, check=True
    ).stdout
    pattern = r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>'
    return [(w, float(a), float(b), float(c), float(d)) for a, b, c, d, w in re.findall(pattern, out)]


def images_drawn(pdf):
    need("pdfimages")
    out = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True, check=True).stdout
    return len([line for line in out.splitlines()[2:] if line.strip()])


def blue(r, g, b):
    return b > 150 and r < 90 and g < 130


def yellow(r, g, b):
    return r > 220 and g > 170 and b < 120


SVG = '<svg width="20" height="20"><rect width="20" height="20" fill="#f00"/></svg>'

PICTURE_CASES = [
    ("link in a div", '<div><a href="#"><img src="{img}"></a></div>'),
    ("span in a p", '<p><span><img src="{img}"></span></p>'),
    ("link in a cell", '<table><tr><td><a><img src="{img}"></a></td></tr></table>'),
    ("link in a heading", '<h1><a><img src="{img}"></a> Title</h1>'),
    ("nested inline wrappers", '<div><b><i><img src="{img}"></i></b> after</div>'),
]


@pytest.mark.parametrize("html", [c[1] for c in PICTURE_CASES], ids=[c[0] for c in PICTURE_CASES])
def test_pictures_in_inline_wrappers_are_drawn(tmp_path, html):
    img = tmp_path / "i.png"
    img.write_bytes(png(20, 20, (255, 0, 0)))
    pdf = render(tmp_path, html.format(img=img))
    assert images_drawn(pdf) == 1
    assert box_of(page_pixels(pdf), red) is not None


def test_drawing_in_a_link_is_drawn(tmp_path):
    box = box_of(page_pixels(render(tmp_path, "<div><a>" + SVG + "</a></div>")), red)
    assert box is not None
    assert box[2] - box[0] == pytest.approx(15, abs=1)  # 20 px


BLOCK_WRAPPERS = ["form", "span", "a", "label", "font", "center", "fieldset", "x-wrapper"]


@pytest.mark.parametrize("tag", BLOCK_WRAPPERS)
def test_blocks_inside_a_wrapper_keep_their_structure(tmp_path, tag):
    html = (
        f"<div><{tag}>before <p>first para</p><p>second para</p>"
        f"<table><tr><td>c1</td><td>c2</td></tr></table> after</{tag}></div>"
    )
    lines = lines_of(render(tmp_path, html))
    assert lines == [["before"], ["first", "para"], ["second", "para"], ["c1", "c2"], ["after"]]


def test_inline_block_boxes_are_drawn(tmp_path):
    square = '<div><span style="display:inline-block;width:50px;height:50px;background:blue"></span></div>'
    x0, y0, x1, y1 = box_of(page_pixels(render(tmp_path, square, name="square.pdf")), blue)
    assert (x1 - x0, y1 - y0) == (pytest.approx(37.5, abs=1), pytest.approx(37.5, abs=1))

    button = '<div><span style="display:inline-block;padding:4px 8px;background:#36c;color:#fff">Pay now</span></div>'
    pdf = render(tmp_path, button, name="button.pdf")
    x0, y0, x1, y1 = box_of(page_pixels(pdf), blue)
    words = words_of(pdf)
    assert [w[0] for w in words] == ["Pay", "now"]
    # The background is behind the words and shrinks to them and the padding.
    assert all(x0 < w[1] and w[3] < x1 and y0 <= w[2] + 1 and w[4] <= y1 + 1 for w in words)
    assert x1 - x0 == pytest.approx(words[-1][3] - words[0][1] + 12, abs=2)


def test_inline_elements_in_a_flex_row_are_items_with_boxes(tmp_path):
    html = (
        '<div style="display:flex"><span style="flex:1;background:#fbc847">one</span>'
        '<span style="flex:1">two</span></div>'
    )
    pdf = render(tmp_path, html)
    x0, _y0, x1, _y1 = box_of(page_pixels(pdf), yellow)
    assert (x0, x1) == (pytest.approx(20, abs=1), pytest.approx(200, abs=1))
    words = {w[0]: w for w in words_of(pdf)}
    assert set(words) == {"one", "two"}
    assert x0 <= words["one"][1] < words["one"][3] <= x1
    assert words["two"][1] == pytest.approx(200, abs=1)


def test_picture_sits_on_the_line_of_its_text(tmp_path):
    img = data_uri(10, 10)
    pdf = render(tmp_path, f'<div>Price <img style="width:10pt;height:10pt" src="{img}"> EUR</div>')
    words = words_of(pdf)
    assert [w[0] for w in words] == ["Price", "EUR"]
    x0, y0, x1, y1 = box_of(page_pixels(pdf), red)
    price, eur = words
    # One line: the picture between the words, a space on each side, its
    # bottom on the baseline (within the words' descent).
    assert price[2] == pytest.approx(eur[2], abs=0.5)
    assert price[3] + 1 < x0 and x1 + 1 < eur[1]
    assert price[4] - 4 <= y1 <= price[4]
    assert y0 < price[4] - 8


ALIGN_CASES = [
    ("right", '<p style="text-align:right">Signed, <img src="{img}"></p>', lambda b: b[2], 380),
    ("centre", '<div style="text-align:center"><img src="{img}"></div>', lambda b: (b[0] + b[2]) / 2, 200),
    ("centre of a row of two", '<div style="text-align:center"><img src="{img}"> <img src="{img}"></div>',
     lambda b: (b[0] + b[2]) / 2, 200),
    ("justify's last line", '<div style="text-align:justify"><img src="{img}"></div>', lambda b: b[0], 20),
    ("centre of a cell", '<table style="width:100%"><tr><td style="text-align:center"><img src="{img}"></td></tr></table>',
     lambda b: (b[0] + b[2]) / 2, 200),
    ("right of a cell", '<table style="width:100%"><tr><td style="text-align:right"><img src="{img}"></td></tr></table>',
     lambda b: b[2], 380),
    # The align attribute of cells and blocks, as HTML gives it.
    ("align=center of a cell", '<table style="width:100%"><tr><td align="center"><img src="{img}"></td></tr></table>',
     lambda b: (b[0] + b[2]) / 2, 200),
    ("align=right of a block", '<div align="right"><img src="{img}"></div>', lambda b: b[2], 380),
    ("align=CENTER of a block", '<div align="CENTER"><img src="{img}"></div>', lambda b: (b[0] + b[2]) / 2, 200),
]


@pytest.mark.parametrize("html, edge, expected", [c[1:] for c in ALIGN_CASES], ids=[c[0] for c in ALIGN_CASES])
def test_rows_of_pictures_follow_text_align(tmp_path, html, edge, expected):
    pdf = render(tmp_path, html.format(img=data_uri(20, 20)))
    assert edge(box_of(page_pixels(pdf), red)) == pytest.approx(expected, abs=1)


def test_right_aligned_picture_keeps_its_space_from_the_text(tmp_path):
    pdf = render(tmp_path, '<p style="text-align:right">Signed, <img src="{}"></p>'.format(data_uri(20, 20)))
    x0, _y0, _x1, _y1 = box_of(page_pixels(pdf), red)
    (word,) = words_of(pdf)
    assert word[0] == "Signed,"
    assert word[3] + 2 < x0


def test_long_text_with_a_picture_wraps_and_splits_across_pages(tmp_path):
    words = " ".join(f"w{i}" for i in range(900))
    img = data_uri(10, 10)
    path = tmp_path / "long.pdf"
    path.write_bytes(q.PdfEngine().render_pdf(f'<div>{words} <img src="{img}"> end</div>', PAGE_CSS))
    need("pdftotext")
    text = subprocess.run(["pdftotext", "-q", str(path), "-"], capture_output=True, text=True, check=True).stdout
    assert text.split() == [f"w{i}" for i in range(900)] + ["end"]
    assert images_drawn(str(path)) == 1


def test_marker_stands_on_the_first_line_of_its_item(tmp_path):
    pdf = render(tmp_path, "<ul><li><p>text</p></li></ul>", "li p { margin: 1em 0 }")
    marker, word = words_of(pdf)
    assert (marker[0], word[0]) == ("•", "text")
    assert marker[4] == pytest.approx(word[4], abs=0.5)
    assert word[2] > 30  # the margin is kept above both


def test_marker_of_a_missing_list_image_is_the_type_marker(tmp_path):
    pdf = render(tmp_path, '<ul style="list-style-image:url(missing.png)"><li>alpha</li></ul>')
    assert [w[0] for w in words_of(pdf)] == ["•", "alpha"]


NUMBERING_CASES = [
    ("type a", '<ol type="a"><li>x<li>x</ol>', ["a.", "b."]),
    ("type A", '<ol type="A"><li>x<li>x</ol>', ["A.", "B."]),
    ("type i from 4", '<ol type="i" start="4"><li>x<li>x</ol>', ["iv.", "v."]),
    ("type I", '<ol type="I"><li>x</ol>', ["I."]),
    ("type 1", '<ol type="1"><li>x</ol>', ["1."]),
    ("item type", '<ol><li>x<li type="a">x</ol>', ["1.", "b."]),
    ("reversed", "<ol reversed><li>x<li>x<li>x</ol>", ["3.", "2.", "1."]),
    ("reversed from start", '<ol reversed start="10"><li>x<li>x</ol>', ["10.", "9."]),
    ("item values", '<ol><li>x<li value="7">x<li>x</ol>', ["1.", "7.", "8."]),
    ("a style beats the attribute", '<ol type="a" style="list-style-type:upper-roman"><li>x</ol>', ["I."]),
]


@pytest.mark.parametrize("html, markers", [c[1:] for c in NUMBERING_CASES], ids=[c[0] for c in NUMBERING_CASES])
def test_html_list_numbering_attributes(tmp_path, html, markers):
    assert [w[0] for w in words_of(render(tmp_path, html)) if w[0] != "x"] == markers


def test_text_properties_on_html_reach_the_text(tmp_path):
    plain = words_of(render(tmp_path, "<p>hello</p><p>hello</p>", page_css="@page { size: 400pt 300pt; margin: 20pt }",
                            name="plain.pdf"))
    pdf = render(tmp_path, "<p>hello</p><p>hello</p>", "html { font-size: 20px; color: red; line-height: 3 }",
                 page_css="@page { size: 400pt 300pt; margin: 20pt }", name="root.pdf")
    root = words_of(pdf)
    width = lambda w: w[3] - w[1]  # noqa: E731
    assert width(root[0]) / width(plain[0]) == pytest.approx(20 / 16, rel=0.03)
    assert root[1][2] - root[0][2] == pytest.approx(45, abs=0.5)  # 3 x 15 pt
    assert box_of(page_pixels(pdf), red) is not None
    # An author's body rule still wins over what html sets.
    body = words_of(render(tmp_path, "<p>hello</p>", "html { font-size: 20px } body { font-size: 8px }",
                           page_css="@page { size: 400pt 300pt; margin: 20pt }", name="body.pdf"))
    assert width(body[0]) / width(plain[0]) == pytest.approx(8 / 16, rel=0.03)


@pytest.mark.parametrize("size, expected", [
    ("landscape", "841.89 x 595.28"),
    ("portrait", "595.28 x 841.89"),
    ("letter landscape", "792 x 612"),
])
def test_page_orientation_alone_turns_the_page(tmp_path, size, expected):
    need("pdfinfo")
    path = tmp_path / "page.pdf"
    path.write_bytes(q.PdfEngine().render_pdf("<p>x</p>", f"@page {{ size: {size} }}"))
    info = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True, check=True).stdout
    assert re.search(r"Page size:\s+" + re.escape(expected) + " pts", info)
