"""Values real style sheets use, read back by poppler: border widths in
font-relative units, borders given only a style, unresolved var() in the
box shorthands, gradient stops outside the box, hidden inline elements and
SVG files that open with a DOCTYPE."""

import base64
import os
import re
import shutil
import subprocess
import sys

import pytest

import _quirevane as q

# 96 dpi: one CSS pixel is one image pixel.
DPI = 96
PAGE = "@page { size: 400px 300px; margin: 0 } html { font-size: 16px } body { margin: 0; font-size: 20px }"


def need(tool):
    if shutil.which(tool) is None:
        pytest.skip(tool + " is not installed")


def pdf_file(tmp_path, html, css="", name="doc.pdf"):
    path = tmp_path / name
    path.write_bytes(q.PdfEngine().render_pdf(html, PAGE + css))
    return path


def pixels(path):
    """(width, height, rgb bytes) of page 1 through pdftoppm."""
    need("pdftoppm")
    out = subprocess.run(["pdftoppm", "-r", str(DPI), "-f", "1", "-l", "1", str(path)], capture_output=True,
                         check=True).stdout
    fields = out.split(maxsplit=4)
    return int(fields[1]), int(fields[2]), fields[4]


def pixel(image, x, y):
    w, _, data = image
    i = (y * w + x) * 3
    return tuple(data[i:i + 3])


def red_run(image, y):
    """The number of red pixels in row y."""
    w, _, data = image
    return sum(1 for x in range(w) if data[(y * w + x) * 3] > 150 and data[(y * w + x) * 3 + 1] < 90
               and data[(y * w + x) * 3 + 2] < 90)


def text_of(path):
    need("pdftotext")
    return subprocess.run(["pdftotext", "-q", str(path), "-"], capture_output=True, text=True, check=True).stdout


# The red ink across the middle of a 40px-high box; both peers give the
# same widths (font size 20px, root 16px).
@pytest.mark.parametrize(
    "css, ink",
    [
        ("border-left: .25em solid #d00", 5),
        ("border: .25em solid #d00; border-right: 0", 5),
        ("border-left: .2rem solid #d00", 3),
        ("border-left: 4px solid #d00", 4),
        ("border-left-width: .5em; border-left-style: solid; border-left-color: #d00", 10),
        ("border-width: 0 0 0 .25em; border-style: solid; border-color: #d00", 5),
        ("border-left: calc(.25em + 2px) solid #d00", 7),
        ("--w: .25em; border-left: var(--w) solid #d00", 5),
        ("--w: .25em; border-left-width: var(--w); border-left-style: solid; border-left-color: #d00", 5),
        # Only a style: the initial width is medium, 3px.
        ("border-left-style: solid; border-left-color: #d00", 3),
        ("border-left: solid #d00", 3),
        ("border-left: 8px solid #d00; border-left-width: initial", 3),
        ("border-left-color: #d00", 0),
        ("border-left: .25em none #d00", 0),
    ],
)
def test_border_widths_in_every_unit(tmp_path, css, ink):
    html = '<div style="width: 200px; height: 40px; %s"></div>' % css
    assert red_run(pixels(pdf_file(tmp_path, html)), 20) == ink


def test_table_cells_with_only_a_border_style_draw_their_rules(tmp_path):
    # What a man-page converter writes for column rules.
    css = "table { border-collapse: collapse } td { border-right-style: solid; border-color: #d00; width: 60px }"
    html = "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"
    image = pixels(pdf_file(tmp_path, html, css))
    w, _, data = image
    columns = {x for y in range(5, 40) for x in range(w)
               if data[(y * w + x) * 3] > 150 and data[(y * w + x) * 3 + 1] < 90}
    # Two rules, each 3px wide.
    assert len(columns) == 6, sorted(columns)


def first_word_x(path, word):
    need("pdftotext")
    out = subprocess.run(["pdftotext", "-q", "-bbox", str(path), "-"], capture_output=True, text=True,
                         check=True).stdout
    found = re.search(r'<word xMin="([\d.]+)"[^>]*>%s</word>' % word, out)
    assert found, out
    return float(found.group(1))


# An unresolved var() makes the shorthand invalid at computed-value time:
# every side takes its initial value, never the earlier rule's.
@pytest.mark.parametrize(
    "css, x",
    [
        (".m { margin: 50px } .m { margin: var(--nope) }", 0),
        (".m { padding: 50px } .m { padding: var(--nope) }", 0),
        (".m { margin: 50px } .m { margin: var(--nope) 10px }", 0),
        (".m { margin-left: 50px } .m { margin-left: var(--nope) }", 0),
        (".m { margin: 50px } .m { margin: var(--nope, 30px) }", 22.5),
        (".m { margin: 50px } .m { margin: var(--w) } .m { --w: 40px }", 30),
    ],
)
def test_an_unresolved_var_in_a_box_shorthand_gives_the_initial_value(tmp_path, css, x):
    path = pdf_file(tmp_path, '<div class="m">Word</div>', css)
    assert first_word_x(path, "Word") == pytest.approx(x, abs=0.6)


# A border or outline shorthand given whole through var() draws as its text
# written out; one that does not resolve draws nothing.
@pytest.mark.parametrize(
    "with_var, written",
    [
        (":root { --b: 5px solid #d00 } .a { border-left: var(--b) }", ".a { border-left: 5px solid #d00 }"),
        (":root { --b: 5px solid #d00 } .a { border: var(--b); border-right: 0 }",
         ".a { border: 5px solid #d00; border-right: 0 }"),
        (":root { --b: #d00 .25em solid } .a { border-left: var(--b) }", ".a { border-left: .25em solid #d00 }"),
        (":root { --b: .5rem solid #d00 } .a { border-left: var(--b) }", ".a { border-left: .5rem solid #d00 }"),
        (":root { --b: 1ex solid #d00 } .a { border-left: var(--b) }", ".a { border-left: 1ex solid #d00 }"),
        (":root { --b: 2vw solid #d00 } .a { border-left: var(--b) }", ".a { border-left: 2vw solid #d00 }"),
        (":root { --w: calc(.25em + 2px); --c: #d00 } .a { border-left: var(--w) solid var(--c) }",
         ".a { border-left: calc(.25em + 2px) solid #d00 }"),
        (":root { --a: 6px solid; --b: var(--a) #d00 } .a { border-left: var(--b) }",
         ".a { border-left: 6px solid #d00 }"),
        (".a { border-left: var(--b) } .a { --b: 4px solid #d00 }", ".a { border-left: 4px solid #d00 }"),
        (".a { border-left: var(--nope, 4px solid #d00) }", ".a { border-left: 4px solid #d00 }"),
        (".a { border-left: 8px solid #d00 } .a { border-left: var(--nope) }", ""),
        (":root { --o: 4px solid #d00 } .a { outline: var(--o) }", ".a { outline: 4px solid #d00 }"),
        (":root { --o: #d00 .25em dashed } .a { outline: var(--o) }", ".a { outline: .25em dashed #d00 }"),
    ],
)
def test_border_shorthands_through_var_draw_as_written(tmp_path, with_var, written):
    html = '<div class="a" style="width: 200px; height: 40px; margin: 10px"></div>'
    drawn = red_run(pixels(pdf_file(tmp_path, html, with_var, "var.pdf")), 30)
    expected = red_run(pixels(pdf_file(tmp_path, html, written, "written.pdf")), 30)
    assert abs(drawn - expected) <= 1, (drawn, expected)
    assert (expected > 0) == (written != "")


def word_spans(path):
    need("pdftotext")
    out = subprocess.run(["pdftotext", "-q", "-bbox", str(path), "-"], capture_output=True, text=True,
                         check=True).stdout
    return [(round(float(a), 2), round(float(b), 2), w)
            for a, b, w in re.findall(r'<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)"[^>]*>([^<]*)</word>', out)]


# letter-spacing and word-spacing through var() place every word where the
# value written out does, children inheriting the spacing alike.
@pytest.mark.parametrize(
    "with_var, written",
    [
        ("p { --ls: 2px; letter-spacing: var(--ls) }", "p { letter-spacing: 2px }"),
        (":root { --ls: .1em } p { letter-spacing: var(--ls) }", "p { letter-spacing: .1em }"),
        ("p { --ls: .5ex; letter-spacing: var(--ls) }", "p { letter-spacing: .5ex }"),
        ("p { letter-spacing: var(--nope, 3px) }", "p { letter-spacing: 3px }"),
        ("p { letter-spacing: 1em } p.s { letter-spacing: var(--ls) } p { --ls: 1px }", "p { letter-spacing: 1px }"),
        ("div { --ws: 12px; word-spacing: var(--ws) }", "div { word-spacing: 12px }"),
        ("p { word-spacing: var(--nope, .5em) }", "p { word-spacing: .5em }"),
        ("div { font-size: 10px; --ls: .2em; letter-spacing: var(--ls) } p { font-size: 20px }",
         "div { font-size: 10px; letter-spacing: .2em } p { font-size: 20px }"),
        ("div { letter-spacing: 2px } p { letter-spacing: var(--nope) }", "div { letter-spacing: 2px }"),
    ],
)
def test_spacings_through_var_place_words_as_written(tmp_path, with_var, written):
    html = '<div><p class="s">Spaced words here</p></div>'

    def spans(css, name):
        path = tmp_path / name
        engine = q.PdfEngine(font_dirs=["/usr/share/fonts/truetype/dejavu"])
        path.write_bytes(engine.render_pdf(html, PAGE + " body { font-family: 'DejaVu Sans' } " + css))
        return word_spans(path)

    expected = spans(written, "written.pdf")
    assert spans(with_var, "var.pdf") == expected
    # Letter-spaced words come back one glyph a word; the spacing shows.
    assert len(expected) >= 3 and expected != spans("", "plain.pdf")


# Both peers: red -100% to blue 100% is (128, 0, 128) at the left edge.
@pytest.mark.parametrize(
    "gradient, left, right",
    [
        ("linear-gradient(to right, red -100%, blue 100%)", (128, 0, 128), (0, 0, 255)),
        ("linear-gradient(to right, red 0%, blue 200%)", (255, 0, 0), (128, 0, 127)),
        ("linear-gradient(to right, red -50%, lime 50%, blue 150%)", (128, 128, 0), (0, 128, 127)),
        ("linear-gradient(to right, red -300px, blue 300px)", (128, 0, 128), (0, 0, 255)),
        ("linear-gradient(to right, red 0%, red 0%, blue 0%, blue 200%)", (0, 0, 255), (0, 0, 255)),
    ],
)
def test_gradient_stops_outside_the_box_keep_their_place(tmp_path, gradient, left, right):
    image = pixels(pdf_file(tmp_path, '<div style="width: 300px; height: 40px; background: %s"></div>' % gradient))
    for got, want in ((pixel(image, 0, 20), left), (pixel(image, 299, 20), right)):
        assert all(abs(a - b) <= 3 for a, b in zip(got, want)), (got, want)


def test_hidden_inline_elements_show_no_text(tmp_path):
    css = "a.headerlink { visibility: hidden } .k { visibility: visible } .c { visibility: collapse }"
    html = ('<h2 id="t">Title<a class="headerlink" href="#t">\u00b6</a></h2>'
            '<p>Before <span style="visibility: hidden">HIDDEN <b class="k">KEPT</b> gone</span> after</p>'
            '<p>Text <span class="c">COLLAPSED</span> end <i>shown</i></p>'
            '<p><span style="visibility: hidden">x</span><em>alone</em> <a class="headerlink">\u00b6</a></p>')
    text = text_of(pdf_file(tmp_path, html, css))
    assert "\u00b6" not in text and "HIDDEN" not in text and "gone" not in text and "COLLAPSED" not in text
    for word in ("Title", "Before", "KEPT", "after", "Text", "end", "shown", "alone"):
        assert word in text, text


LOGO = ('<svg xmlns="&ns_svg;" width="100" height="50" viewBox="0 0 100 50">'
        '<rect width="100" height="50" fill="#00c"/><desc>&secret;</desc></svg>')


def svg_with_prolog(secret_path):
    return ('\ufeff<?xml version="1.0" encoding="UTF-8"?>\n<!-- logo -->\n<?producer hand?>\n'
            '<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.0//EN" "http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd" [\n'
            '  <!ENTITY ns_svg "http://www.w3.org/2000/svg">\n'
            '  <!ENTITY secret SYSTEM "%s">\n'
            '  <!-- a ] and a > in a comment -->\n'
            ']>\n' % secret_path + LOGO)


def blue_pixels(image):
    w, h, data = image
    return sum(1 for i in range(0, w * h * 3, 3) if data[i] < 40 and data[i + 1] < 40 and data[i + 2] > 150)


@pytest.mark.parametrize("form", ["path", "file-uri"])
def test_an_svg_with_a_doctype_is_drawn_and_reads_no_entity(tmp_path, form):
    secret = tmp_path / "secret.txt"
    secret.write_text("SECRETWORD")
    logo = tmp_path / "logo.svg"
    logo.write_text(svg_with_prolog(secret), encoding="utf-8")
    source = str(logo) if form == "path" else "file://" + str(logo)
    path = pdf_file(tmp_path, '<img src="%s" width="120">' % source)
    # 120 x 60 px of blue.
    assert blue_pixels(pixels(path)) == pytest.approx(120 * 60, rel=0.05)
    assert b"SECRETWORD" not in path.read_bytes()


def test_a_doctype_entity_file_is_never_opened(tmp_path):
    need("strace")
    secret = tmp_path / "secret.txt"
    secret.write_text("SECRETWORD")
    logo = tmp_path / "logo.svg"
    logo.write_text(svg_with_prolog(secret), encoding="utf-8")
    # Text sends this one through the raster fallback as well.
    worded = tmp_path / "worded.svg"
    worded.write_text(svg_with_prolog(secret).replace("<desc>", "<text y='10'>").replace("</desc>", "</text>"),
                      encoding="utf-8")
    html = '<img src="%s" width="120"><img src="%s" width="120">' % (logo, worded)
    script = tmp_path / "run.py"
    script.write_text("import _quirevane as q\n"
                      "assert q.PdfEngine(svg_raster_fallback=True).render_pdf(%r, '').startswith(b'%%PDF')\n" % html)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run(["strace", "-f", "-e", "trace=open,openat", sys.executable, str(script)],
                          capture_output=True, text=True, env=env, timeout=120)
    assert done.returncode == 0, done.stderr[-2000:]
    assert str(worded) in done.stderr
    assert str(secret) not in done.stderr


def test_an_unreadable_svg_draws_nothing_and_warns(tmp_path, capfd):
    logo = tmp_path / "broken.svg"
    logo.write_text('<!DOCTYPE svg [ <!ENTITY a "b"> <svg xmlns="http://www.w3.org/2000/svg"/>')
    path = pdf_file(tmp_path, '<img src="%s" width="120">' % logo)
    assert blue_pixels(pixels(path)) == 0
    assert "broken.svg left out" in capfd.readouterr().err


# 20 x 10 px, its left half blue: tiles show as stripes, stretching as wider ones.
HALF_BLUE = ('<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">'
             '<rect width="10" height="10" fill="#00c"/></svg>')


def blue_box(image):
    """(count, left, top, right, bottom) of the blue pixels."""
    w, h, data = image
    xs, ys = [], []
    for i in range(0, w * h * 3, 3):
        if data[i] < 40 and data[i + 1] < 40 and data[i + 2] > 150:
            xs.append(i // 3 % w)
            ys.append(i // 3 // w)
    if not xs:
        return (0,)
    return (len(xs), min(xs), min(ys), max(xs) + 1, max(ys) + 1)


def svg_source(tmp_path, form):
    logo = tmp_path / "half.svg"
    logo.write_text(HALF_BLUE)
    if form == "path":
        return str(logo)
    if form == "file-uri":
        return "file://" + str(logo)
    return "data:image/svg+xml;base64," + base64.b64encode(HALF_BLUE.encode()).decode()


# A 100 x 40 px box; both peers draw the same.
SVG_BACKGROUNDS = [
    ("no-repeat", (100, 0, 0, 10, 10)),
    ("no-repeat; background-position: 30px 10px", (100, 30, 10, 40, 20)),
    ("no-repeat; background-position: right bottom", (100, 80, 30, 90, 40)),
    ("repeat-x", (500, 0, 0, 90, 10)),
    ("repeat", (2000, 0, 0, 90, 40)),
    ("no-repeat; background-size: 40px 20px", (400, 0, 0, 20, 20)),
    ("repeat-y; background-size: auto 20px", (800, 0, 0, 20, 40)),
]


def svg_background_html(source, css):
    return '<div style="width:100px;height:40px;background-image:url(%s);background-repeat:%s"></div>' % (source, css)


@pytest.mark.parametrize("form", ["path", "file-uri", "data-uri"])
@pytest.mark.parametrize("css, box", SVG_BACKGROUNDS)
def test_an_svg_background_is_drawn_sized_repeated_and_placed(tmp_path, form, css, box):
    path = pdf_file(tmp_path, svg_background_html(svg_source(tmp_path, form), css))
    assert blue_box(pixels(path)) == box


@pytest.mark.parametrize("css, box", SVG_BACKGROUNDS[1:4])
def test_an_svg_background_is_drawn_in_page_images(tmp_path, css, box):
    from pdf_raster_support import decode_png

    png = q.PdfEngine().render_image_pages(svg_background_html(svg_source(tmp_path, "path"), css), PAGE, dpi=DPI)[0]
    image = decode_png(png)
    assert blue_box((image.width, image.height, image.rgb)) == box


def word_boxes(path):
    """{word: (xMin, yMin)} of the first box of each word, by pdftotext -bbox."""
    need("pdftotext")
    out = subprocess.run(["pdftotext", "-q", "-bbox", str(path), "-"], capture_output=True, text=True,
                         check=True).stdout
    boxes = {}
    for x, y, word in re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>', out):
        boxes.setdefault(word, (float(x), float(y)))
    return boxes


# Hidden links, cells and list items, and hidden inline elements alone in
# their paragraph: nothing of them prints, each keeps its line (both peers),
# and a visible descendant still prints. Lines are 20px (15pt).
def test_hidden_links_cells_and_items_keep_their_place(tmp_path):
    css = ("@page { size: 400px 600px } body { font: 14px/20px 'DejaVu Sans' } p, ul, ol, table { margin: 0 }"
           " td { padding: 0 }"
           " .h { visibility: hidden } .v { visibility: visible }")
    html = ('<p>P1 <a class="h" href="#x">HIDDENLINK</a> after1</p>'
            '<p><a class="h" href="#x">ALONELINK</a></p>'
            '<p><span class="h">ALONESPAN</span></p>'
            '<p><a class="h" href="#y">OUTER <b class="v">SHOWNBOLD</b> tail</a></p>'
            '<div>Q1</div><div><a class="h" href="#z">BLOCKALONE</a></div><div>Q3</div>'
            '<table><tr><td>C1</td><td class="h">HIDDENCELL</td><td>C3</td></tr>'
            '<tr><td class="h">HC2 <span class="v">VISCELL</span></td><td>D2</td><td>D3</td></tr></table>'
            '<ul><li>L1</li><li class="h">HIDDENITEM</li><li class="h">HI2 <span class="v">VISITEM</span></li>'
            '<li>L4</li></ul><ol><li class="h">OLHIDDEN</li><li>OL2</li></ol><p>end</p>')
    path = tmp_path / "hidden.pdf"
    path.write_bytes(q.PdfEngine(font_dirs=["/usr/share/fonts/truetype/dejavu"]).render_pdf(html, PAGE + css))
    text = text_of(path)
    for word in ("HIDDENLINK", "ALONELINK", "ALONESPAN", "OUTER", "tail", "BLOCKALONE", "HIDDENCELL", "HC2",
                 "HIDDENITEM", "HI2", "OLHIDDEN", "1."):
        assert word not in text, (word, text)
    boxes = word_boxes(path)
    for word in ("P1", "after1", "SHOWNBOLD", "Q1", "Q3", "C1", "C3", "VISCELL", "D2", "D3", "L1", "VISITEM",
                 "L4", "2.", "OL2", "end"):
        assert word in boxes, (word, text)

    def lines(a, b):
        return (boxes[b][1] - boxes[a][1]) / 15.0

    assert lines("P1", "SHOWNBOLD") == pytest.approx(3, abs=0.1)
    assert lines("Q1", "Q3") == pytest.approx(2, abs=0.1)
    assert lines("L1", "VISITEM") == pytest.approx(2, abs=0.1)
    assert lines("L1", "L4") == pytest.approx(3, abs=0.1)
    assert lines("L4", "OL2") == pytest.approx(2, abs=0.1)
    # The hidden cell keeps its column.
    assert boxes["C3"][0] == pytest.approx(boxes["D3"][0], abs=0.5)
    assert boxes["C3"][0] > boxes["D2"][0] + 40
