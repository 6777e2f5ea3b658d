"""SVG drawings fill their boxes, paint every colour notation CSS reads and
keep the stops of their gradients. Checked in poppler's pdftoppm of our PDF
and in our own page image."""

import shutil
import subprocess

import pytest

import _quirevane as q
from child_process import run_child
from pdf_raster_support import decode_png, decode_ppm

DPI = 72
PAGE = "@page { size: 200pt 100pt; margin: 0 } body { margin: 0 }"


def images(html, tmp_path, **options):
    if shutil.which("pdftoppm") is None:
        pytest.skip("pdftoppm is not installed")
    engine = q.PdfEngine(**options)
    path = tmp_path / "doc.pdf"
    path.write_bytes(engine.render_pdf(html, PAGE))
    subprocess.run(["pdftoppm", "-r", str(DPI), "-singlefile", str(path), str(tmp_path / "page")], check=True,
                   capture_output=True)
    return [("ours", decode_png(engine.render_image_pages(html, PAGE, DPI)[0])),
            ("poppler", decode_ppm((tmp_path / "page.ppm").read_bytes()))]


def near(p, rgb, tolerance=3):
    return all(abs(a - b) <= tolerance for a, b in zip(p, rgb))


# <svg width="100" height="60"> is a 75 x 45 pt box (100 x 60 CSS pixels).
CORNER = ("<svg width='100' height='60'%s><rect x='90' y='50' width='10' height='10' fill='#ff0000'/>"
          "<rect x='0' y='0' width='10' height='10' fill='#0000ff'/></svg>")


@pytest.mark.parametrize("attrs", ["", " viewBox='0 0 100 60'"], ids=["no_viewbox", "viewbox"])
def test_the_whole_drawing_lies_in_its_box(attrs, tmp_path):
    for who, image in images(CORNER % attrs, tmp_path):
        # The corner rect covers 67.5..75 pt on both axes' ends.
        assert all(near(image.pixel(x, y), (255, 0, 0)) for x in range(69, 74) for y in range(39, 44)), who
        assert near(image.pixel(76, 40), (255, 255, 255)), who  # nothing past the box
        assert near(image.pixel(67, 30), (255, 255, 255)), who
        # The first rect: 7.5 pt square at the origin.
        assert near(image.pixel(5, 5), (0, 0, 255)) and near(image.pixel(9, 5), (255, 255, 255)), who


def test_a_stop_without_stop_color_is_black(tmp_path):
    html = ("<svg width='200' height='40' viewBox='0 0 200 40'><defs><linearGradient id='g'>"
            "<stop offset='0'/><stop offset='1' stop-color='white'/></linearGradient></defs>"
            "<rect width='200' height='40' fill='url(#g)'/></svg>")
    for who, image in images(html, tmp_path):
        left, middle = image.pixel(2, 15), image.pixel(75, 15)  # a 150 pt box
        assert max(left) < 20, (who, left)  # the dark end
        assert all(100 < c < 160 for c in middle), (who, middle)


# Each notation on a rect, over the white page: translucent ones blend.
FORMS = [
    ("#36c", (51, 102, 204)),
    ("#3366CC", (51, 102, 204)),
    ("rgb(51,102,204)", (51, 102, 204)),
    ("rgb(51 102 204)", (51, 102, 204)),
    ("rgba(51,102,204,0.5)", (153, 178, 229)),
    ("#3366cc80", (153, 178, 229)),
    ("hsl(220,60%,50%)", (51, 102, 204)),
    ("hsla(220,60%,50%,0.5)", (153, 178, 229)),
    ("hwb(220 20% 20%)", (51, 102, 204)),
    ("cornflowerblue", (100, 149, 237)),
]


@pytest.mark.parametrize("colour,rgb", FORMS, ids=[f[0] for f in FORMS])
def test_svg_colour_forms_paint_their_colour(colour, rgb, tmp_path):
    html = ("<svg width='80' height='40'><rect width='80' height='20' fill='%s'/>"
            "<rect y='24' width='80' height='16' fill='white' stroke='%s' stroke-width='8'/></svg>") % (colour, colour)
    for who, image in images(html, tmp_path):
        assert near(image.pixel(30, 7), rgb), (who, image.pixel(30, 7))  # the fill
        assert near(image.pixel(30, 18), rgb), (who, image.pixel(30, 18))  # the stroke's top edge


def test_fill_opacity_multiplies_the_colours_alpha(tmp_path):
    # 0.5 of #000 at alpha 0.5: a quarter black over white.
    html = "<svg width='80' height='40'><rect width='80' height='40' fill='rgba(0,0,0,0.5)' fill-opacity='0.5'/></svg>"
    for who, image in images(html, tmp_path):
        assert near(image.pixel(30, 15), (191, 191, 191), 4), (who, image.pixel(30, 15))


def test_svg_text_past_the_raster_bounds_is_left_out_with_a_warning(capfd):
    # A million characters once aborted inside the SVG rasteriser.
    html = "<p>a</p><svg width='400' height='300'><text x='10' y='20'>" + "x" * 1_000_000 + "</text></svg>"
    pdf = q.PdfEngine(svg_raster_fallback=True).render_pdf(html, "")
    assert pdf.startswith(b"%PDF-")
    err = capfd.readouterr().err
    assert err.count("SVG raster fallback left out: it has 1000000 characters of text, more than 10000") == 1, err


FALLBACK_SVG = "<svg width='100' height='50'><rect width='100' height='50' fill='red'/><text y='20'>a</text></svg>"


def test_the_rasteriser_library_loads_with_the_first_drawing_that_needs_it(tmp_path):
    # Importing the module, making an engine and drawing without the
    # fallback leave librsvg unloaded; the first fallback drawings (from
    # several threads at once) load it and draw through it.
    code = """
        import re, threading
        def mapped():
            with open("/proc/self/maps") as maps:
                return "librsvg" in maps.read()
        import _quirevane as q
        print("import", mapped())
        q.PdfEngine().render_pdf(%r, "")
        print("vector", mapped())
        pdfs = [None] * 4
        def draw(i):
            pdfs[i] = q.PdfEngine(svg_raster_fallback=True).render_pdf(%r, "")
        threads = [threading.Thread(target=draw, args=(i,)) for i in range(len(pdfs))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        print("fallback", mapped(), [len(re.findall(rb"/Subtype ?/Image", p)) for p in pdfs])
    """ % (FALLBACK_SVG, FALLBACK_SVG)
    done = run_child("", code, tmp_path, 120)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.split("\n")[:3] == ["import False", "vector False", "fallback True [1, 1, 1, 1]"], done.stdout
    assert "raster fallback left out" not in done.stderr, done.stderr[-2000:]


def test_a_rasteriser_library_that_does_not_load_leaves_each_drawing_out_with_a_warning(tmp_path, monkeypatch):
    # A file in the loader's path that is not a library stands in for a
    # missing or broken librsvg.
    (tmp_path / "librsvg-2.so.2").write_bytes(b"not a library")
    monkeypatch.setenv("LD_LIBRARY_PATH", str(tmp_path))
    code = """
        import re
        import _quirevane as q
        e = q.PdfEngine(svg_raster_fallback=True)
        for _ in range(2):
            pdf = e.render_pdf(%r, "")
            assert pdf.startswith(b"%%PDF-") and not re.search(rb"/Subtype ?/Image", pdf)
        print("ok")
    """ % FALLBACK_SVG
    done = run_child("", code, tmp_path, 120)
    assert done.returncode == 0 and done.stdout.strip() == "ok", (done.stdout, done.stderr[-2000:])
    warning = "SVG raster fallback left out: librsvg-2.so.2 could not be loaded ("
    assert done.stderr.count(warning) == 2, done.stderr[-2000:]
