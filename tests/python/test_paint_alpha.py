"""Gradients with transparent stops and repeating gradients, the alpha of
SVG paints, preserveAspectRatio, the natural size of SVG images, and the
bounds of the SVG raster fallback. Read back in poppler's pdftoppm of our
PDF and in our own page image."""

import base64
import json
import os
import shutil
import struct
import subprocess
import zlib

import pytest

import _quirevane as q
from child_process import run_child
from pdf_raster_support import decode_png, decode_ppm

PAGE = "@page { size: 200pt 100pt; margin: 0 } body { margin: 0 }"


def images(html, tmp_path, css=PAGE, dpi=72, **options):
    if shutil.which("pdftoppm") is None:
        pytest.skip("pdftoppm is not installed")
    engine = q.PdfEngine(**options)
    path = tmp_path / "doc.pdf"
    path.write_bytes(engine.render_pdf(html, css))
    subprocess.run(["pdftoppm", "-r", str(dpi), "-singlefile", str(path), str(tmp_path / "page")], check=True,
                   capture_output=True)
    return [("ours", decode_png(engine.render_image_pages(html, css, dpi)[0])),
            ("poppler", decode_ppm((tmp_path / "page.ppm").read_bytes()))]


def near(p, rgb, tolerance=4):
    return all(abs(a - b) <= tolerance for a, b in zip(p, rgb))


def box(html):
    return "<div style='width:200pt;height:100pt;background:%s'></div>" % html


# (background, [(x, y, expected rgb, tolerance)]) on a 200 x 100 pt box at
# 72 dpi: one pixel a point.
GRADIENTS = [
    # Premultiplied: pale red at the transparent end, never dark.
    ("linear-gradient(to right, transparent, red)",
     [(4, 50, (255, 250, 250), 8), (100, 50, (255, 128, 128), 8), (196, 50, (255, 5, 5), 8)]),
    ("linear-gradient(to right, rgba(255,0,0,0), rgba(255,0,0,0))", [(20, 50, (255, 255, 255), 2),
                                                                     (180, 50, (255, 255, 255), 2)]),
    ("linear-gradient(to right, rgba(0,0,255,.5), rgba(0,0,255,.5))", [(100, 50, (128, 128, 255), 6)]),
    ("radial-gradient(transparent, red)", [(100, 50, (255, 255, 255), 8), (2, 2, (255, 0, 0), 10)]),
    # Translucent wedges meet without overlap: their antialiased edges show
    # as faint light seams.
    ("conic-gradient(rgba(255,0,0,.5), rgba(255,0,0,.5))", [(50, 25, (255, 128, 128), 20),
                                                            (150, 75, (255, 128, 128), 20)]),
    ("conic-gradient(transparent, red)", [(110, 20, (255, 245, 245), 14)]),
    # 10 px stripes are 7.5 pt: red on [0, 7.5), white on [7.5, 15), ...
    ("repeating-linear-gradient(90deg, red 0 10px, white 10px 20px)",
     [(x, 50, (255, 0, 0) if (x // 7.5) % 2 == 0 else (255, 255, 255), 10)
      for x in (3, 11, 18, 26, 63, 71, 183, 191)]),
    ("repeating-linear-gradient(to bottom, blue 0%, blue 10%, white 10%, white 20%)",
     [(100, y, (0, 0, 255) if (y // 10) % 2 == 0 else (255, 255, 255), 10) for y in (4, 15, 24, 36, 95)]),
    ("repeating-radial-gradient(red 0 10px, white 10px 20px)",
     [(100 + d, 50, (255, 0, 0) if (d // 7.5) % 2 == 0 else (255, 255, 255), 12) for d in (2, 11, 18, 26, 41)]),
]


@pytest.mark.parametrize("paint,checks", GRADIENTS, ids=[g[0] for g in GRADIENTS])
def test_gradients_paint_their_stops_alpha_and_repeat(paint, checks, tmp_path):
    for who, image in images(box(paint), tmp_path):
        for x, y, rgb, tolerance in checks:
            assert near(image.pixel(int(x), int(y)), rgb, tolerance), (who, x, y, image.pixel(int(x), int(y)))


def test_translucent_stops_are_a_soft_mask_and_opaque_ones_are_not():
    engine = q.PdfEngine()
    opaque = engine.render_pdf(box("linear-gradient(to right, red, blue)"), PAGE)
    faded = engine.render_pdf(box("linear-gradient(to right, transparent, red)"), PAGE)
    assert b"/SMask" not in opaque and b"/ShadingType 2" in opaque
    assert b"/SMask" in faded and b"/DeviceGray" in faded
    engine = q.PdfEngine(font_dirs=["/usr/share/fonts/truetype/dejavu"], pdf_profile="pdfa1b", document_lang="en",
                         document_title="t", output_intent_icc="/usr/share/color/icc/sRGB.icc",
                         output_intent_identifier="sRGB IEC61966-2.1")
    with pytest.raises(ValueError, match="pdfa1b forbids transparency; a gradient with transparent stops on page 1"):
        engine.render_pdf(box("linear-gradient(to right, transparent, red)"), PAGE)


def test_many_repeats_paint_the_average_colour(tmp_path):
    # 0.01 px stripes: too fine to draw, so their mean colour.
    paint = "repeating-linear-gradient(90deg, red 0 0.01px, blue 0.01px 0.02px)"
    for who, image in images(box(paint), tmp_path):
        assert near(image.pixel(100, 50), (128, 0, 128), 10), (who, image.pixel(100, 50))


HALF_BLUE = (128, 128, 255)
SVG = "<svg width='80' height='40'>%s<rect width='80' height='40' %s/></svg>"
PAINTS = [
    # A group's translucent paint is not its children's.
    ("group", "<g fill='rgba(255,0,0,.5)'><rect width='80' height='40' fill='blue'/></g><rect width='0' height='0'",
     "", (0, 0, 255)),
    ("group_stroke", "<g stroke='rgba(255,0,0,.5)' fill='blue'><rect width='80' height='40' stroke='blue' "
     "stroke-width='4'/></g><rect width='0' height='0'", "", (0, 0, 255)),
    ("style_hsl", "", "style='fill:hsl(240 100% 50% / .5)'", HALF_BLUE),
    ("rule_hsla", "<style>rect{fill:hsla(240,100%,50%,.5)}</style>", "", HALF_BLUE),
    ("rule_hwb", "<style>rect{fill:hwb(240 0% 0% / .5)}</style>", "", HALF_BLUE),
    ("rule_oklch", "<style>rect{fill:oklch(0.452 0.313 264.05 / .5)}</style>", "", HALF_BLUE),
    ("mix_attribute", "", "fill='color-mix(in srgb, blue 50%, transparent)'", HALF_BLUE),
    ("mix_style", "", "style='fill:color-mix(in srgb, blue 50%, transparent)'", HALF_BLUE),
    ("mix_opaque", "", "fill='color-mix(in srgb, blue, red)'", (128, 0, 128)),
    ("opacity_times_alpha", "", "fill='rgba(0,0,255,.5)' fill-opacity='.5'", (191, 191, 255)),
]


@pytest.mark.parametrize("name,inner,attrs,rgb", PAINTS, ids=[p[0] for p in PAINTS])
def test_svg_paint_alpha_belongs_to_its_paint(name, inner, attrs, rgb, tmp_path):
    for who, image in images(SVG % (inner, attrs), tmp_path):
        assert near(image.pixel(30, 20), rgb, 8), (who, image.pixel(30, 20))


# A 200 x 100 px (150 x 75 pt) box around a 100 x 100 viewBox: the red top
# quarter, the blue rest.
ASPECT = ("<svg width='200' height='100' viewBox='0 0 100 100'%s><rect width='100' height='25' fill='red'/>"
          "<rect y='25' width='100' height='75' fill='blue'/></svg>")
ASPECTS = [
    ("none", " preserveAspectRatio='none'", [((2, 2), (255, 0, 0)), ((147, 72), (0, 0, 255)), ((147, 10), (255, 0, 0))]),
    # Covers: scale 1.5, centred, the red quarter mostly cut off above.
    ("slice", " preserveAspectRatio='xMidYMid slice'", [((2, 2), (0, 0, 255)), ((147, 72), (0, 0, 255))]),
    ("meet", "", [((10, 37), (255, 255, 255)), ((75, 5), (255, 0, 0)), ((75, 60), (0, 0, 255))]),
    ("xMinYMid", " preserveAspectRatio='xMinYMid meet'", [((10, 5), (255, 0, 0)), ((120, 37), (255, 255, 255))]),
    ("xMinYMin_slice", " preserveAspectRatio='xMinYMin slice'", [((2, 2), (255, 0, 0)), ((2, 70), (0, 0, 255))]),
    ("xMaxYMax_slice", " preserveAspectRatio='xMaxYMax slice'", [((2, 2), (0, 0, 255)), ((147, 72), (0, 0, 255))]),
]


@pytest.mark.parametrize("name,attr,checks", ASPECTS, ids=[a[0] for a in ASPECTS])
def test_preserve_aspect_ratio_places_the_drawing(name, attr, checks, tmp_path):
    for who, image in images(ASPECT % attr, tmp_path):
        for (x, y), rgb in checks:
            assert near(image.pixel(x, y), rgb, 6), (who, x, y, image.pixel(x, y))


def svg_uri(attrs, body="<rect width='100' height='50' fill='red'/>"):
    text = "<svg xmlns='http://www.w3.org/2000/svg' %s>%s</svg>" % (attrs, body)
    return "data:image/svg+xml;base64," + base64.b64encode(text.encode()).decode()


def red_box(image):
    xs = [x for y in range(image.height) for x in range(image.width) if near(image.pixel(x, y), (255, 0, 0), 40)]
    ys = [y for y in range(image.height) for x in range(image.width) if near(image.pixel(x, y), (255, 0, 0), 40)]
    if not xs:
        return None
    return max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


WIDE = "@page { size: 300pt 300pt; margin: 0 } body { margin: 0 }"
SIZES = [
    # (html, box in px at 96 dpi)
    ("<img src='%s'>" % svg_uri("width='200' height='100' viewBox='0 0 100 50'"), (200, 100)),
    ("<img src='%s'>" % svg_uri("width='2in' height='1in'", "<rect width='192' height='96' fill='red'/>"),
     (192, 96)),
    ("<img src='%s'>" % svg_uri("width='150' viewBox='0 0 100 50'"), (150, 75)),
    ("<img style='width:100%%' src='%s'>" % svg_uri("width='200' height='100' viewBox='0 0 100 50'"), (400, 200)),
    # Only a ratio: as wide as the containing block.
    ("<img src='%s'>" % svg_uri("viewBox='0 0 100 50'"), (400, 200)),
    ("<div style='width:150pt'><svg viewBox='0 0 100 50'><rect width='100' height='50' fill='red'/></svg></div>",
     (200, 100)),
    ("<svg viewBox='0 0 100 25'><rect width='100' height='25' fill='red'/></svg>", (400, 100)),
]


@pytest.mark.parametrize("html,size", SIZES, ids=[str(i) for i in range(len(SIZES))])
def test_svg_images_have_their_natural_size(html, size, tmp_path):
    for who, image in images(html, tmp_path, css=WIDE, dpi=96):
        got = red_box(image)
        assert got is not None and abs(got[0] - size[0]) <= 2 and abs(got[1] - size[1]) <= 2, (who, got, size)


def test_a_rasterised_svg_image_is_its_natural_size(tmp_path):
    if shutil.which("pdfimages") is None:
        pytest.skip("pdfimages is not installed")
    html = "<img src='%s'>" % svg_uri("width='200' height='100' viewBox='0 0 100 50'",
                                      "<rect width='100' height='50' fill='red'/><text y='20'>a</text>")
    path = tmp_path / "doc.pdf"
    path.write_bytes(q.PdfEngine(svg_raster_fallback=True).render_pdf(html, WIDE))
    listing = subprocess.run(["pdfimages", "-list", str(path)], check=True, capture_output=True, text=True).stdout
    rows = [line.split() for line in listing.splitlines()[2:] if line.strip()]
    # One pixel a point: 150 x 75.
    assert [(r[3], r[4]) for r in rows] == [("150", "75")], listing


def gray_png(width, height):
    """A one-bit grey PNG, all black: a few kilobytes for many pixels."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    row = b"\0" + b"\0" * ((width + 7) // 8)
    raw = zlib.compress(row * height, 9)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0))
            + chunk(b"IDAT", raw) + chunk(b"IEND", b""))


HOSTILE = [
    ("font_size", "<text y='100' font-size='1e9'>Hi</text>", "holds the number"),
    ("font_size_3e6", "<text y='100' font-size='3e6'>Hi</text>", "holds the number"),
    ("font_style", "<text y='100' style='font-size:500000px'>Hi</text>", "magnify"),
    ("nested_scale", "<g transform='scale(1000)'><g transform='scale(1000)'><text y='1'>Hi</text></g></g>", "magnify"),
    ("coordinate", "<text x='1e12' y='100'>Hi</text>", "holds the number"),
    ("sheet_font", "<style>text{font-size:900000px}</style><text y='100'>Hi</text>", "magnify"),
    # Filter parameters: a kernel past what the rasteriser takes without
    # ending the process, octaves that would run for hours, and cheap
    # kernels on so many elements that the work adds up.
    ("kernel", "<filter id='f'><feConvolveMatrix order='21' kernelMatrix='%s'/></filter>"
     "<rect width='9' height='9' filter='url(#f)'/>" % " ".join(["1"] * 441), "a convolution kernel of 21 x 21"),
    ("octaves", "<filter id='f'><feTurbulence baseFrequency='0.05' numOctaves='100000'/></filter>"
     "<rect width='9' height='9' filter='url(#f)'/>", "a turbulence of 100000 octaves"),
    ("filter_work", "<filter id='f'><feConvolveMatrix order='20' kernelMatrix='%s'/></filter>" % " ".join(["1"] * 400)
     + "<rect width='9' height='9' filter='url(#f)'/>" * 30, "its filters take"),
]


@pytest.mark.parametrize("name,body,reason", HOSTILE, ids=[h[0] for h in HOSTILE])
def test_the_raster_fallback_leaves_out_what_its_rasteriser_cannot_take(name, body, reason, tmp_path):
    svg = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'>%s</svg>" % body
    uri = "data:image/svg+xml;base64," + base64.b64encode(svg.encode()).decode()
    code = """
        import _quirevane as q
        for html in [%r, %r]:
            pdf = q.PdfEngine(svg_raster_fallback=True).render_pdf(html, "")
            assert pdf.startswith(b"%%PDF-")
        assert q.PdfEngine(svg_raster_fallback=True).render_image_pages(%r, "", 72)
        print("ok")
    """ % (svg, "<img src='%s'>" % uri, svg)
    done = run_child("", code, tmp_path, 120)
    assert done.returncode == 0 and "ok" in done.stdout, (done.returncode, done.stderr[-2000:])
    assert done.stderr.count("SVG raster fallback left out: ") == 3 and reason in done.stderr, done.stderr[-2000:]


@pytest.mark.skipif(os.geteuid() != 0, reason="needs to become another user for a thread limit that holds")
def test_the_raster_fallback_without_threads_to_start_is_a_memory_error(tmp_path):
    # The rasteriser starts threads and ends the process when it cannot;
    # with no thread to spare the drawing is a MemoryError instead. (The
    # limit holds only for a user without the right to pass it.)
    code = """
        import os, resource
        import _quirevane as q
        e = q.PdfEngine(svg_raster_fallback=True)
        e.render_pdf("<p>warm</p>" * 200, "")
        threads = len(os.listdir("/proc/self/task"))
        os.setuid(65534)
        resource.setrlimit(resource.RLIMIT_NPROC, (threads, threads))
        svg = "<svg width='100' height='100'><text y='50'>Hi</text></svg>"
        for call in (lambda: e.render_pdf(svg, ""), lambda: e.render_image_pages(svg, "", 72)):
            try:
                call()
                print("ok")
            except MemoryError:
                print("MemoryError")
    """
    done = run_child("", code, tmp_path, 120)
    assert done.returncode == 0, (done.returncode, done.stderr[-2000:])
    assert done.stdout.split() == ["MemoryError", "MemoryError"], done.stdout


def test_images_in_a_fallback_svg_keep_the_image_budgets(tmp_path):
    png = gray_png(12000, 12000)
    assert len(png) < 60_000
    svg = ("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><text y='20'>a</text>"
           "<image width='100' height='100' href='data:image/png;base64,%s'/></svg>" % base64.b64encode(png).decode())
    debug = tmp_path / "debug.jsonl"
    engine = q.PdfEngine(svg_raster_fallback=True, debug=True, debug_out=str(debug))
    assert engine.render_pdf(svg, "").startswith(b"%PDF-")
    del engine
    records = [json.loads(line) for line in debug.read_text().splitlines() if line.strip()]
    warned = [r for r in records if r.get("type") == "jit.html_asset_warning" and r.get("kind") == "svg-raster"]
    assert len(warned) == 1 and "an embedded image of 12000 x 12000 pixels" in warned[0]["message"], warned
