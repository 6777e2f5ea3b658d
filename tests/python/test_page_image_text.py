"""Page images show the text of the standard fonts: a name that no
registered font answers is drawn with the machine's own faces, and the
glyphs sit where our PDF puts them. Checked against poppler (pdftoppm,
pdftotext -bbox) reading our PDF of the same document."""

import os
import re
import shutil
import subprocess

import pytest

import _quirevane as q
from pdf_raster_support import decode_png, decode_ppm

DPI = 96
DEJAVU = "/usr/share/fonts/truetype/dejavu"
LIBERATION = "/usr/share/fonts/truetype/liberation2"
CSS = "@page { size: 400pt 60pt; margin: 0 } body { margin: 0 } p { margin: 10pt; font-size: 16pt }"
LINE = "The quick brown fox jumps over"


def tool(name):
    if shutil.which(name) is None:
        pytest.skip(name + " is not installed")


def ink(image):
    """(dark pixels, first ink column, last ink column)."""
    dark = 0
    first, last = None, None
    for y in range(image.height):
        for x in range(image.width):
            if max(image.pixel(x, y)) < 128:
                dark += 1
                first = x if first is None else min(first, x)
                last = x if last is None else max(last, x)
    return dark, first, last


def poppler(pdf, tmp_path, env=None):
    tool("pdftoppm")
    path = tmp_path / "doc.pdf"
    path.write_bytes(pdf)
    subprocess.run(["pdftoppm", "-r", str(DPI), "-singlefile", str(path), str(tmp_path / "page")], check=True,
                   capture_output=True, env=env)
    return decode_ppm((tmp_path / "page.ppm").read_bytes())


@pytest.fixture(scope="module")
def liberation_only(tmp_path_factory):
    """An environment in which poppler substitutes only the faces that our
    rasteriser finds for the standard names, so that ink is compared face
    for face (the machine may also hold other clones of the standard fonts,
    of other stroke weights)."""
    folder = tmp_path_factory.mktemp("fontconfig")
    conf = folder / "fonts.conf"
    conf.write_text('<?xml version="1.0"?>\n<fontconfig><dir>%s</dir><cachedir>%s</cachedir>'
                    '<include ignore_missing="yes">/etc/fonts/conf.d</include></fontconfig>\n'
                    % (LIBERATION, folder / "cache"))
    env = dict(os.environ)
    env["FONTCONFIG_FILE"] = str(conf)
    return env


def test_readme_example_has_ink():
    image = decode_png(q.PdfEngine().render_image_pages("<h1>Hello</h1>", "", dpi=96)[0])
    dark, first, last = ink(image)
    assert dark > 200
    assert last - first > 40


FAMILIES = ["serif", "sans-serif", "monospace", "Helvetica", "Times", "Courier"]
CASES = [(fam, weight, reg) for reg in ("dejavu", "none") for fam in FAMILIES for weight in ("normal", "bold")]


@pytest.mark.parametrize("family,weight,registered", CASES, ids=["-".join(c) for c in CASES])
def test_standard_font_line_matches_poppler(family, weight, registered, tmp_path, liberation_only):
    engine = q.PdfEngine(font_dirs=[DEJAVU] if registered == "dejavu" else [])
    html = "<p style='font-family:%s; font-weight:%s'>%s</p>" % (family, weight, LINE)
    pdf = engine.render_pdf(html, CSS)
    ours = ink(decode_png(engine.render_image_pages(html, CSS, DPI)[0]))
    same_faces = ink(poppler(pdf, tmp_path, liberation_only))
    default = ink(poppler(pdf, tmp_path))
    assert ours[0] > 300, ours
    assert abs(ours[0] - same_faces[0]) <= 0.25 * same_faces[0], (ours, same_faces)
    # Where the glyphs sit does not depend on the face poppler picks.
    for theirs in (same_faces, default):
        assert abs(ours[1] - theirs[1]) <= 2, (ours, theirs)
        assert abs(ours[2] - theirs[2]) <= 2, (ours, theirs)


def test_word_boxes_of_the_pdf_hold_our_ink(tmp_path):
    """Each word of pdftotext -bbox, read from our PDF, is where our page
    image has the ink of that word: the glyph advances of the standard
    fonts' widths and of the face drawn agree."""
    tool("pdftotext")
    engine = q.PdfEngine()
    html = "<p style='font-family:Helvetica'>alpha beta gamma delta</p>"
    path = tmp_path / "words.pdf"
    path.write_bytes(engine.render_pdf(html, CSS))
    subprocess.run(["pdftotext", "-bbox", str(path), str(tmp_path / "words.html")], check=True, capture_output=True)
    boxes = [(float(a), float(b)) for a, b in
             re.findall(r'<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)"', (tmp_path / "words.html").read_text())]
    assert len(boxes) == 4
    image = decode_png(engine.render_image_pages(html, CSS, DPI)[0])
    columns = [x for x in range(image.width) if any(max(image.pixel(x, y)) < 128 for y in range(image.height))]
    scale = DPI / 72.0
    edges = [0] + [(a[1] + b[0]) / 2 * scale for a, b in zip(boxes, boxes[1:])] + [image.width]
    for i, (x_min, x_max) in enumerate(boxes):
        # The ink between the middles of the spaces around the word.
        word = [x for x in columns if edges[i] <= x < edges[i + 1]]
        assert word, (x_min, x_max)
        assert abs(word[0] - x_min * scale) <= 2, (x_min * scale, word[0])
        assert abs(word[-1] - x_max * scale) <= 2, (x_max * scale, word[-1])


def test_font_trace_names_the_installed_face():
    trace = q.PdfEngine().export_render_time_font_resolution_trace("<p style='font-family:Helvetica'>x</p>", "")
    raster = trace["fonts"][0]["raster_target"]
    assert raster["outcome"] == "system_fallback"
    assert raster["resolved_file_name"] in ("LiberationSans-Regular.ttf", "arial.ttf")
    assert raster["debug"]["resolved_path"].endswith("/" + raster["resolved_file_name"])
