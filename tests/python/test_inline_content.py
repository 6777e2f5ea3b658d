"""Inline content kept whole wherever it stands, rules drawn, images and
drawings sized against the box around them; read back by independent
readers (pdftotext -bbox for words, pdftoppm for pixels)."""

import re
import shutil
import struct
import subprocess
import zlib

import pytest

import _quirevane as q

PAGE_CSS = "@page { size: 595pt 842pt; margin: 72pt } body { font: 12pt Helvetica; line-height: 14pt }"


def need(tool):
    if shutil.which(tool) is None:
        pytest.skip(tool + " is not installed")


def render(tmp_path, html, css="", name="doc.pdf"):
    path = tmp_path / name
    path.write_bytes(q.PdfEngine().render_pdf(html, PAGE_CSS + css))
    return str(path)


def lines_of(pdf):
    """The words of page 1 as lines (grouped by their top), top to bottom."""
    need("pdftotext")
    out = subprocess.run(
        ["pdftotext", "-q", "-f", "1", "-l", "1", "-bbox", pdf, "-"], capture_output=True, text=True, check=True
    ).stdout
    pattern = r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>'
    lines = {}
    for x0, y0, _x1, _y1, word in re.findall(pattern, out):
        lines.setdefault(round(float(y0)), []).append((float(x0), word))
    return [[w for _, w in sorted(ws)] for _, ws in sorted(lines.items())]


INLINE_CASES = [
    ("li", "<ul><li>alpha <b>beta</b> gamma</li></ul>", [["alpha", "beta", "gamma"]]),
    ("li with br and hidden text",
     '<ol><li>one <b>two</b><br>three <span style="display:none">HIDDEN</span></li></ol>',
     [["one", "two"], ["three"]]),
    ("td", "<table><tr><td>Invoice Date: <b>May 24th</b></td></tr></table>", [["Invoice", "Date:", "May", "24th"]]),
    ("th with br and hidden text",
     '<table><tr><th>Head <i>one</i><br>two<span style="display:none">HIDDEN</span></th></tr></table>',
     [["Head", "one"], ["two"]]),
    ("dd", "<dl><dt>Term</dt><dd>alpha <i>beta</i> gamma</dd></dl>", [["Term"], ["alpha", "beta", "gamma"]]),
    ("caption",
     '<table><caption>Cap one<br>Cap two <span style="display:none">HIDDEN</span></caption>'
     "<tr><td>cell</td></tr></table>",
     [["Cap", "one"], ["Cap", "two"], ["cell"]]),
    ("top level", "alpha <b>beta</b> <i>gamma</i>", [["alpha", "beta", "gamma"]]),
    ("div with text beside a block",
     "<div>alpha <b>beta</b> gamma<div>block</div>delta <em>epsilon</em></div>",
     [["alpha", "beta", "gamma"], ["block"], ["delta", "epsilon"]]),
    ("generated content in a cell",
     '<table><tr><td class="g">x <b>y</b></td></tr></table>',
     [["Pre", "x", "y", "Post"]]),
]


@pytest.mark.parametrize("html, expected", [c[1:] for c in INLINE_CASES], ids=[c[0] for c in INLINE_CASES])
def test_inline_content_is_one_paragraph(tmp_path, html, expected):
    css = 'td.g::before { content: "Pre " } td.g::after { content: " Post" }'
    lines = lines_of(render(tmp_path, html, css))
    # List markers stand on the first line of their item; they are not words
    # of the content.
    words = [[w for w in line if re.search(r"[A-Za-z]", w)] for line in lines]
    words = [line for line in words if line]
    assert words == expected
    assert all("HIDDEN" not in w for line in lines for w in line)


# --- pixels -----------------------------------------------------------------


def png(width, height, rgb):
    """A PNG of one colour."""
    row = b"\x00" + bytes(rgb) * width
    raw = zlib.compress(row * height)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", raw) + chunk(b"IEND", b"")


def data_uri(width, height, rgb=(255, 0, 0)):
    import base64

    return "data:image/png;base64," + base64.b64encode(png(width, height, rgb)).decode()


def page_pixels(pdf):
    """Page 1 at 72 dpi (one pixel per point): (width, height, rgb bytes)."""
    need("pdftoppm")
    ppm = subprocess.run(["pdftoppm", "-r", "72", "-f", "1", "-l", "1", pdf], capture_output=True, check=True).stdout
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    width, height = int(match.group(1)), int(match.group(2))
    return width, height, ppm[match.end():]


def box_of(pixels, is_colour):
    """(x0, y0, x1, y1) of the pixels whose colour passes, or None."""
    width, height, data = pixels
    xs, ys = [], []
    for y in range(height):
        row = data[y * width * 3:(y + 1) * width * 3]
        for x in range(width):
            if is_colour(row[3 * x], row[3 * x + 1], row[3 * x + 2]):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def red(r, g, b):
    return r > 200 and g < 60 and b < 60


def blue(r, g, b):
    return b > 200 and r < 60 and g < 60


IMAGE_CASES = [
    # A share of a 130 px box (97.5 pt), not of a fixed base; the height
    # follows through the ratio.
    ("percent width", '<div style="width:130px"><img src="{img}"></div>', "img { width: 100% }", (200, 100),
     (97.5, 48.75)),
    # 1024 px is 768 pt: without an author size the image fits the 451 pt
    # column instead.
    ("natural size too wide", '<img src="{img}">', "", (1024, 100), (451, 44.04)),
    ("max-width keeps the ratio", '<img src="{img}">', "img { max-width: 200px }", (1024, 100), (150, 14.65)),
    ("max-height keeps the ratio", '<img src="{img}">', "img { max-height: 30px }", (1024, 100), (230.4, 22.5)),
]


@pytest.mark.parametrize("html, css, pixels, size", [c[1:] for c in IMAGE_CASES], ids=[c[0] for c in IMAGE_CASES])
def test_image_sizes_follow_the_containing_block(tmp_path, html, css, pixels, size):
    pdf = render(tmp_path, html.format(img=data_uri(*pixels)), css)
    box = box_of(page_pixels(pdf), red)
    assert box is not None
    x0, y0, x1, y1 = box
    assert x0 >= 72 - 1 and x1 <= 595 - 72 + 1
    assert x1 - x0 == pytest.approx(size[0], abs=1.5)
    assert y1 - y0 == pytest.approx(size[1], abs=1.5)


def test_image_in_a_table_cell_stays_inside_the_page(tmp_path):
    html = '<table><tr><td>left</td><td><img src="' + data_uri(1024, 100) + '"></td></tr></table>'
    box = box_of(page_pixels(render(tmp_path, html)), red)
    assert box is not None
    x0, y0, x1, y1 = box
    assert 72 - 1 <= x0 and x1 <= 595 - 72 + 1.5
    # Scaled, not cut: the ratio of the picture is kept.
    assert (x1 - x0) / (y1 - y0) == pytest.approx(10.24, rel=0.05)


@pytest.mark.parametrize("tag", ["svg", "img"])
def test_absolute_replaced_box_fills_its_positioned_box(tmp_path, tag):
    html = (
        '<div style="position:relative;width:400px;height:300px">'
        '<svg style="position:absolute;left:0;top:0;width:100%;height:100%" viewBox="0 0 400 300">'
        '<rect width="400" height="300" fill="#0000ff"/></svg></div>'
    )
    if tag == "img":
        html = html.replace('viewBox="0 0 400 300"><rect width="400" height="300" fill="#0000ff"/></svg>',
                            'src="' + data_uri(8, 8, (0, 0, 255)) + '">').replace("<svg ", "<img ")
    box = box_of(page_pixels(render(tmp_path, html)), blue)
    assert box is not None
    x0, y0, x1, y1 = box
    assert (x0, y0) == (pytest.approx(72, abs=1.5), pytest.approx(72, abs=1.5))
    assert (x1 - x0, y1 - y0) == (pytest.approx(300, abs=1.5), pytest.approx(225, abs=1.5))


def rule_rows(pixels, is_colour, least):
    """The rows holding at least `least` pixels of the colour."""
    width, height, data = pixels
    rows = []
    for y in range(height):
        row = data[y * width * 3:(y + 1) * width * 3]
        if sum(1 for x in range(width) if is_colour(row[3 * x], row[3 * x + 1], row[3 * x + 2])) >= least:
            rows.append(y)
    return rows


def test_hr_draws_its_rule(tmp_path):
    html = "<p>above</p><hr><p>below</p>"
    # The user-agent rule: one grey line (1 px) across the 451 pt column.
    pixels = page_pixels(render(tmp_path, html, name="plain.pdf"))
    grey_rows = rule_rows(pixels, lambda r, g, b: 90 < r < 200 and r == g == b, 440)
    assert 1 <= len(grey_rows) <= 2

    dashed = "hr { border: 0; border-top: 2px dashed #ff0000 }"
    pdf = render(tmp_path, html, dashed, name="dashed.pdf")
    pixels = page_pixels(pdf)
    box = box_of(pixels, red)
    assert box is not None
    x0, y0, x1, y1 = box
    assert x1 - x0 == pytest.approx(451, abs=3)
    assert 1 <= y1 - y0 <= 3
    # Dashes: along the rule's row red and white alternate.
    width, _, data = pixels
    row = data[y0 * width * 3:(y0 + 1) * width * 3]
    marks = "".join("r" if red(row[3 * x], row[3 * x + 1], row[3 * x + 2]) else "." for x in range(x0, x1))
    assert len(re.findall(r"r+", marks)) >= 10
    # The rule sits between the two paragraphs, which keep their text.
    assert lines_of(pdf) == [["above"], ["below"]]
    words = subprocess.run(["pdftotext", "-q", "-bbox", pdf, "-"], capture_output=True, text=True).stdout
    tops = [float(t) for t in re.findall(r'yMin="([\d.]+)"', words)]
    assert tops[0] < y0 < tops[1]
