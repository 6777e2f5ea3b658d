"""What the CSS says is what is painted: forms start from black whatever the
page set before them, the HTML header band sits on the page, background
layers keep their images, SVG colour names paint their colours, and SVG text
that is left out is reported. Checked with poppler (pdftoppm, pdftotext) as
well as our own rasteriser."""

import base64
import re
import shutil
import struct
import subprocess
import zlib

import pytest

import _quirevane as q
from pdf_raster_support import decode_png, decode_ppm

DPI = 72
DEJAVU = "/usr/share/fonts/truetype/dejavu"
PAGE = "@page { size: 400pt 300pt; margin: 0 } body { margin: 0; font-family: DejaVu Sans }"


def tool(name):
    if shutil.which(name) is None:
        pytest.skip(name + " is not installed")


def png(width, height, rgba):
    raw = b"".join(b"\0" + bytes(rgba) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def poppler_pages(pdf, tmp_path):
    tool("pdftoppm")
    path = tmp_path / "doc.pdf"
    path.write_bytes(pdf)
    subprocess.run(["pdftoppm", "-r", str(DPI), str(path), str(tmp_path / "page")], check=True,
                   capture_output=True)
    return [decode_ppm(p.read_bytes()) for p in sorted(tmp_path.glob("page*.ppm"))]


def count(image, test, rows=None, cols=None):
    rows = rows or (0, image.height)
    cols = cols or (0, image.width)
    return sum(1 for y in range(*rows) for x in range(*cols) if test(image.pixel(x, y)))


def is_red(p):
    return p[0] > 150 and p[1] < 90 and p[2] < 90


def is_dark(p):
    return max(p) < 90


# --- forms start from the page's initial state -----------------------------

RED_FIRST = "<p style='color:red;margin:0;height:40pt'>Red paragraph</p>"
BOXED = ("<div style='border:4pt solid black;width:200pt;height:60pt;font-size:20pt;{css}'>"
         "Boxed words</div>")
SVG_BOX = ("<svg width='200' height='60'><rect x='2' y='2' width='196' height='56' fill='none' "
           "stroke='black' stroke-width='4'/><rect x='20' y='20' width='60' height='20'/></svg>")

# (name, html, engine options, rows of the page at 72 dpi that the form covers)
GROUPS = [
    ("opacity", RED_FIRST + BOXED.format(css="opacity:.99"), {}, (40, 110)),
    ("blend", RED_FIRST + BOXED.format(css="mix-blend-mode:multiply"), {}, (40, 110)),
    ("isolation", RED_FIRST + BOXED.format(css="isolation:isolate"), {}, (40, 110)),
    ("backdrop", RED_FIRST + BOXED.format(css="backdrop-filter:blur(2px)"), {}, (40, 110)),
    ("svg_form", RED_FIRST + SVG_BOX, {"svg_form_xobjects": True}, (40, 100)),
    ("html_watermark", RED_FIRST, {"watermark_html": "<div style='border:4pt solid black;height:40pt'>WM</div>",
                                   "watermark_opacity": 1.0}, (110, 190)),
]


@pytest.mark.parametrize("name,html,options,rows", GROUPS, ids=[g[0] for g in GROUPS])
def test_forms_draw_black_after_a_red_paragraph(name, html, options, rows, tmp_path):
    engine = q.PdfEngine(font_dirs=[DEJAVU], **options)
    pdf = engine.render_pdf(html, PAGE)
    ours = decode_png(engine.render_image_pages(html, PAGE, DPI)[0])
    theirs = poppler_pages(pdf, tmp_path)[0]
    # Our reader of the written file, beside the replay of the commands.
    read_back = decode_png(engine.render_finalized_pdf_image_pages(str(tmp_path / "doc.pdf"), DPI)[0])
    for who, image in (("ours", ours), ("poppler", theirs), ("our PDF reader", read_back)):
        assert count(image, is_red, rows=(0, 30)) > 20, who  # the paragraph itself stays red
        assert count(image, is_red, rows=rows) == 0, who
        assert count(image, is_dark, rows=rows) > 200, who


# --- HTML header band and footer on the page -------------------------------

def words_by_page(pdf, tmp_path):
    tool("pdftotext")
    path = tmp_path / "bands.pdf"
    path.write_bytes(pdf)
    out = subprocess.run(["pdftotext", "-bbox", str(path), "-"], check=True, capture_output=True, text=True).stdout
    pages = []
    for page in re.findall(r"<page width=\"([\d.]+)\" height=\"([\d.]+)\">(.*?)</page>", out, re.S):
        height = float(page[1])
        words = [(w[4], float(w[1]), float(w[3]), height)
                 for w in re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">'
                                     r"([^<]*)</word>", page[2])]
        pages.append(words)
    return pages


def test_html_header_band_and_footer_lie_on_every_page(tmp_path):
    band = "<p style='margin:0'>BAND</p>"
    engine = q.PdfEngine(header_html_first=band, header_html_each=band, header_html_last=band, footer_each="FOOT")
    html = "<p>one</p><p style='break-before:page'>two</p><p style='break-before:page'>three</p>"
    pages = words_by_page(engine.render_pdf(html, ""), tmp_path)
    assert len(pages) == 3
    for words in pages:
        head = [w for w in words if w[0] == "BAND"]
        foot = [w for w in words if w[0] == "FOOT"]
        assert len(head) == 1 and len(foot) == 1, words
        _, top, bottom, height = head[0]
        assert 18 <= top and bottom <= 60, head
        _, top, bottom, height = foot[0]
        assert height - 60 <= top and bottom <= height - 18, foot


def test_html_watermark_is_centred_on_the_page(tmp_path):
    engine = q.PdfEngine(watermark_html="<p style='margin:0;text-align:center;font-size:20pt'>MARK</p>",
                         watermark_opacity=1.0)
    pages = words_by_page(engine.render_pdf("<p>x</p>", PAGE), tmp_path)
    mark = [w for w in pages[0] if w[0] == "MARK"]
    assert len(mark) == 1
    _, top, bottom, height = mark[0]
    assert abs((top + bottom) / 2 - height / 2) < 6, mark


# --- background layers -------------------------------------------------------

BLUE = base64.b64encode(png(8, 8, (0, 0, 255, 255))).decode()


def test_background_shorthand_keeps_the_image_layer(tmp_path):
    css = PAGE + (" div { width:200pt; height:100pt; background: url(data:image/png;base64,%s) no-repeat 10pt 10pt / "
                  "40pt, linear-gradient(green, green) }" % BLUE)
    html = "<div></div>"
    engine = q.PdfEngine(font_dirs=[DEJAVU])
    ours = decode_png(engine.render_image_pages(html, css, DPI)[0])
    theirs = poppler_pages(engine.render_pdf(html, css), tmp_path)[0]
    blue = lambda p: p[2] > 200 and p[0] < 60 and p[1] < 60
    green = lambda p: p[1] > 100 and p[0] < 60 and p[2] < 60
    for who, image in (("ours", ours), ("poppler", theirs)):
        assert count(image, blue, rows=(12, 48), cols=(12, 48)) > 30 * 30, who  # the image's 40pt square
        assert count(image, blue, rows=(60, 100), cols=(60, 200)) == 0, who
        assert count(image, green, rows=(60, 100), cols=(60, 200)) > 30 * 100, who


# --- SVG colour names and text ---------------------------------------------

SVG_COLOURS = [("orange", (255, 165, 0)), ("navy", (0, 0, 128)), ("teal", (0, 128, 128)),
               ("gray", (128, 128, 128)), ("GoldenRod", (218, 165, 32))]


@pytest.mark.parametrize("name,rgb", SVG_COLOURS, ids=[c[0] for c in SVG_COLOURS])
def test_svg_colour_names_paint_their_colour(name, rgb, tmp_path):
    # A box of 75 by 45 pt (100 by 60 px), its units pixels: at 72 dpi the
    # fill covers rows 0-22, the stroke rows 25.5-31.5.
    html = ("<svg width='100' height='60'><rect width='100' height='30' fill='%s'/>"
            "<line x1='0' y1='38' x2='100' y2='38' stroke='%s' stroke-width='8'/></svg>") % (name, name)
    engine = q.PdfEngine(font_dirs=[DEJAVU])
    ours = decode_png(engine.render_image_pages(html, PAGE, DPI)[0])
    theirs = poppler_pages(engine.render_pdf(html, PAGE), tmp_path)[0]
    near = lambda p: all(abs(a - b) <= 3 for a, b in zip(p, rgb))
    for who, image in (("ours", ours), ("poppler", theirs)):
        assert count(image, near, rows=(3, 19), cols=(5, 70)) == 16 * 65, who  # the fill
        assert count(image, near, rows=(26, 31), cols=(5, 70)) == 5 * 65, who  # the stroke


def test_svg_current_color_follows_the_color_attribute(tmp_path):
    html = "<svg width='100' height='40' color='teal'><rect width='100' height='40' fill='currentColor'/></svg>"
    image = decode_png(q.PdfEngine().render_image_pages(html, PAGE, DPI)[0])
    assert image.pixel(40, 15) == (0, 128, 128)


SVG_TEXT = "<svg width='100' height='40'><text x='5' y='20'>label</text></svg>"


@pytest.mark.parametrize("html,fallback,expected", [
    ("<p>a</p>" + SVG_TEXT + SVG_TEXT, False, 1),  # once per document, however many
    ("<p>a</p><svg width='10' height='10'><rect width='5' height='5'/></svg><p>text</p>", False, 0),
    ("<p>a</p>" + SVG_TEXT, True, 0),  # the fallback draws it
])
def test_svg_text_warning_once_per_document(html, fallback, expected, capfd):
    q.PdfEngine(svg_raster_fallback=fallback).render_pdf(html, "")
    err = capfd.readouterr().err
    assert err.count("SVG <text> omitted") == expected, err
    if expected:
        assert "svg_raster_fallback=True" in err
