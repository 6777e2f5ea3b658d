"""Translucent colours are painted with their alpha over what lies beneath,
in the PDF (read by poppler) and in our page images alike, and an opaque
colour is written exactly as before."""

import re
import shutil
import subprocess

import pytest

import _quirevane as q
from pdf_raster_support import decode_png, decode_ppm

DPI = 72
DEJAVU = "/usr/share/fonts/truetype/dejavu"
PAGE = "@page { size: 400pt 300pt; margin: 0 } body { margin: 0; font-family: DejaVu Sans }"


def poppler_page(pdf, tmp_path):
    if shutil.which("pdftoppm") is None:
        pytest.skip("pdftoppm is not installed")
    path = tmp_path / "doc.pdf"
    path.write_bytes(pdf)
    subprocess.run(["pdftoppm", "-r", str(DPI), "-f", "1", "-l", "1", str(path), str(tmp_path / "page")],
                   check=True, capture_output=True)
    return decode_ppm(next(tmp_path.glob("page*.ppm")).read_bytes())


def both_images(html, css, tmp_path):
    engine = q.PdfEngine(font_dirs=[DEJAVU])
    pdf = engine.render_pdf(html, PAGE + css)
    return [("poppler", poppler_page(pdf, tmp_path)),
            ("ours", decode_png(engine.render_image_pages(html, PAGE + css, DPI)[0]))]


def near(pixel, expected, tolerance=3):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, expected))


# A résumé's skill chips: a faint white pill on a blue box, white text on it.
CHIPS = ("<div class='box'><ul><li>Python</li><li>Rust</li></ul></div>")
CHIPS_CSS = ("div.box{background:#1d4ed8;padding:20pt;height:200pt}"
             "ul{margin:0;padding:0;list-style:none}"
             "li{background:rgba(255,255,255,.15);color:white;width:120pt;height:40pt;margin:0 0 10pt 0}")


def test_translucent_chip_shows_the_box_through_it(tmp_path):
    for who, image in both_images(CHIPS, CHIPS_CSS, tmp_path):
        # Inside the first chip, away from its text; then the box beside it.
        assert near(image.pixel(120, 52), (62, 104, 221)), (who, image.pixel(120, 52))
        assert near(image.pixel(300, 52), (29, 78, 216)), (who, image.pixel(300, 52))
        # The white text on the chip is still drawn.
        assert any(near(image.pixel(x, y), (255, 255, 255), 40) for x in range(20, 80) for y in range(20, 40)), who


# (name, css of a 100pt square at 50,50 over a black page box, pixel, colour)
SQUARE = "<div class='bg'><div class='sq'></div></div>"
BASE = "div.bg{background:#000;padding:50pt;height:200pt}div.sq{width:100pt;height:100pt;"
CASES = [
    ("background", BASE + "background:rgba(255,0,0,.5)}", (100, 100), (128, 0, 0)),
    ("border", BASE + "border:20pt solid rgba(0,255,0,.25)}", (60, 100), (0, 64, 0)),
    ("rounded border", BASE + "border:20pt solid rgba(0,255,0,.25);border-radius:10pt}", (60, 100), (0, 64, 0)),
    ("outline", BASE + "outline:10pt solid rgba(255,255,255,.5)}", (45, 100), (128, 128, 128)),
    ("shadow colour", BASE + "box-shadow:120pt 0 0 rgba(255,255,255,.5)}", (220, 100), (128, 128, 128)),
    ("currentcolor border", BASE + "color:rgba(255,0,0,.5);border:20pt solid currentcolor}", (60, 100),
     (128, 0, 0)),
    # Through custom properties and var() fallbacks the alpha is kept too.
    ("custom property background", BASE + "--c:rgba(255,0,0,.5);background:var(--c)}", (100, 100), (128, 0, 0)),
    ("custom property hsl", BASE + "--c:hsl(0 100% 50% / 50%);background-color:var(--c)}", (100, 100),
     (128, 0, 0)),
    ("var() fallback", BASE + "background:var(--none, rgba(255,0,0,.5))}", (100, 100), (128, 0, 0)),
    ("custom property border", BASE + "--c:rgba(0,255,0,.25);border:20pt solid var(--c)}", (60, 100),
     (0, 64, 0)),
]


@pytest.mark.parametrize("name,css,at,expected", CASES, ids=[c[0] for c in CASES])
def test_translucent_colours_blend_over_what_is_beneath(name, css, at, expected, tmp_path):
    for who, image in both_images(SQUARE, css, tmp_path):
        assert near(image.pixel(*at), expected), (who, image.pixel(*at))


@pytest.mark.parametrize("prop", ["color", "text-decoration-color"])
def test_translucent_text_and_decoration_blend_over_black(prop, tmp_path):
    # Large white text (or only its thick underline) at alpha .5 on black:
    # those pixels are mid grey, not white.
    css = "div{background:#000;height:200pt;font-size:90pt;line-height:100pt;color:white}"
    if prop != "color":
        css += "div{text-decoration:underline;text-decoration-thickness:12pt}"
    css += "div{%s:rgba(255,255,255,.5)}" % prop
    for who, image in both_images("<div>IIII</div>", css, tmp_path):
        values = [max(image.pixel(x, y)) for x in range(0, 400) for y in range(0, 200)]
        grey = sum(1 for v in values if abs(v - 128) <= 3)
        assert grey > 300, (who, grey)
        if prop == "color":
            assert max(values) <= 131, who
        else:
            assert max(values) == 255, who  # the text itself stays opaque white


def test_opaque_colours_are_written_as_before(tmp_path):
    # Every spelling of an opaque colour gives the same bytes, with no
    # constant-alpha state; a translucent one adds one.
    engine = q.PdfEngine(font_dirs=[DEJAVU])
    html = "<div class='a'>Opaque <u>text</u></div>"
    spell = ["#1d4ed8", "rgb(29 78 216)", "rgba(29,78,216,1)", "rgb(29 78 216 / 100%)"]
    pdfs = []
    for colour in spell:
        css = PAGE + ("div.a{background:%s;color:%s;border:2pt solid %s;outline:1pt solid %s;"
                      "box-shadow:2pt 2pt 0 %s;text-decoration-color:%s}" % ((colour,) * 6))
        pdfs.append(engine.render_pdf(html, css))
    assert all(p == pdfs[0] for p in pdfs)
    assert re.search(rb"/ca 0", pdfs[0]) is None
    translucent = engine.render_pdf(html, PAGE + "div.a{background:rgba(29,78,216,.5)}")
    assert b"/ca 0.5" in translucent


REFUSED = [
    ("background", "<div style='background:rgba(29,78,216,.15)'>chip</div>", "opacity 0.15"),
    ("text", "<p style='color:rgba(0,0,0,.5)'>grey</p>", "opacity 0.5"),
]


@pytest.mark.parametrize("name,html,what", REFUSED, ids=[r[0] for r in REFUSED])
def test_translucent_colours_are_refused_under_pdfa1(name, html, what, tmp_path):
    options = {"output_intent_icc": "/usr/share/color/icc/sRGB.icc",
               "output_intent_identifier": "sRGB IEC61966-2.1"}
    for profile in ["pdfa1b", "pdfa1a"]:
        engine = q.PdfEngine(font_dirs=[DEJAVU], pdf_profile=profile, document_lang="en",
                             document_title="t", **options)
        with pytest.raises(ValueError) as e:
            engine.render_pdf(html, PAGE)
        assert "%s forbids transparency; %s on page 1." % (profile, what) in str(e.value)
    engine = q.PdfEngine(font_dirs=[DEJAVU], pdf_profile="pdfa2b", document_lang="en", document_title="t",
                         **options)
    assert engine.render_pdf(html, PAGE).startswith(b"%PDF")
