"""Style results read back by independent readers: var() fallbacks and later
custom properties in box sides, flex properties that are not inherited,
the bold and italic faces of an unregistered single family, and the
type-position selectors through the whole story builder."""

import re
import shutil
import subprocess

import pytest

import _quirevane as q


def need(tool):
    if shutil.which(tool) is None:
        pytest.skip(tool + " is not installed")


def render(tmp_path, html, css, name="doc.pdf"):
    path = tmp_path / name
    path.write_bytes(q.PdfEngine().render_pdf(html, css))
    return str(path)


def words(pdf):
    """{word: (x_min, y_min)} of page 1, in points."""
    need("pdftotext")
    out = subprocess.run(["pdftotext", "-q", "-bbox", pdf, "-"], capture_output=True, text=True, check=True).stdout
    pattern = r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>'
    return {w: (float(x), float(y)) for x, y, w in re.findall(pattern, out)}


# The page margin is 36 pt; 100px is 75 pt.
@pytest.mark.parametrize(
    "css, x",
    [
        (".t { margin-left: var(--nope, 100px) }", 111),
        (".t { padding-left: var(--nope, 100px) }", 111),
        (".t { margin: 1px; margin-left: var(--nope, 100px) }", 111),
        (".t { margin-left: var(--m) } .t { --m: 100px }", 111),
        (".t { border-left: 1px solid; border-left-width: var(--nope, 100px) }", 111),
        (".t { position: relative; left: var(--nope, 100px) }", 111),
        (".t { margin-left: var(--nope, 100px); margin: 0 }", 36),
        (".t { margin-left: calc(var(--m) * 2) } .t { --m: 50px }", 111),
    ],
)
def test_box_side_var_fallbacks_and_later_definitions(tmp_path, css, x):
    found = words(render(tmp_path, '<p class="t">WORD</p>', css))
    assert found["WORD"][0] == pytest.approx(x, abs=0.1)


def test_a_flex_row_inside_a_column_container_stays_a_row(tmp_path):
    html = '<div class="col"><div class="row"><span>LEFT</span><span>RIGHT</span></div></div>'
    css = ".col { display: flex; flex-direction: column } .row { display: flex; justify-content: space-between }"
    found = words(render(tmp_path, html, css))
    assert found["LEFT"][1] == pytest.approx(found["RIGHT"][1], abs=0.1)
    assert found["RIGHT"][0] > found["LEFT"][0] + 100


@pytest.mark.parametrize(
    "css, face",
    [
        ("font-family: Arial; font-weight: bold", "Helvetica-Bold"),
        ("font-family: Arial; font-style: italic", "Helvetica-Oblique"),
        ("font-family: Arial; font-weight: bold; font-style: italic", "Helvetica-BoldOblique"),
        ("font-family: Arial, sans-serif; font-weight: bold", "Helvetica-Bold"),
        ("font-family: Arial", "Helvetica"),
    ],
)
def test_an_unregistered_single_family_keeps_its_weight_and_style(tmp_path, css, face):
    need("pdffonts")
    pdf = render(tmp_path, "<p>Text</p>", "p { " + css + " }")
    out = subprocess.run(["pdffonts", pdf], capture_output=True, text=True, check=True).stdout
    assert [line.split()[0] for line in out.splitlines()[2:]] == [face]


def test_type_position_selectors_through_the_story(tmp_path):
    # h2 p p h2 p: each word placed by the one rule that matches it.
    html = "<div><h2>A</h2>text<p>B</p><p>C</p><h2>D</h2><p>E</p></div>"
    css = (
        "h2, p { margin: 0; font-size: 12pt } p:first-of-type { margin-left: 100px }"
        " p:last-of-type { margin-left: 200px } p:nth-of-type(2) { margin-left: 50px }"
        " h2:nth-last-of-type(2) { margin-left: 300px } h2:only-of-type, p:only-of-type { margin-left: 400px }"
    )
    found = words(render(tmp_path, html, css))
    xs = {w: found[w][0] for w in "ABCDE"}
    assert xs == pytest.approx({"A": 261, "B": 111, "C": 73.5, "D": 36, "E": 186}, abs=0.1)


def page_pixels(pdf):
    """pdftoppm's page 1 at 36 dpi as (width, height, rgb bytes)."""
    need("pdftoppm")
    out = subprocess.run(["pdftoppm", "-r", "36", "-f", "1", "-l", "1", pdf], capture_output=True,
                         check=True).stdout
    # A binary PPM: magic, width, height, maxval, then the samples.
    fields = out.split(maxsplit=4)
    return int(fields[1]), int(fields[2]), fields[4]


def count_colour(pdf, test):
    w, h, data = page_pixels(pdf)
    return sum(1 for i in range(0, w * h * 3, 3) if test(data[i], data[i + 1], data[i + 2]))


def reddish(r, g, b):
    return r > 180 and g < 90 and b < 90


def bluish(r, g, b):
    return b > 180 and r < 90 and g < 90


# An unresolved var() without fallback makes its declaration invalid at
# computed-value time: the inherited value for a property that inherits,
# the initial one otherwise; never the earlier rule's value.
@pytest.mark.parametrize(
    "css, red, blue",
    [
        (".p { color: blue } .v { color: red } .v { color: var(--nope) }", False, True),
        (".p { color: blue } .v { color: red; color: var(--nope) }", False, True),
        (".v { color: red } .v { color: var(--nope, blue) }", False, True),
        (".w { background: red } .w { background: var(--nope) }", False, False),
        (".w { background-color: red; background-color: var(--nope) }", False, False),
        (".w { background: red } .w { background: var(--c) } .w { --c: blue }", False, True),
    ],
)
def test_an_unresolved_var_is_invalid_at_computed_value_time(tmp_path, css, red, blue):
    html = ('<div class="p"><p class="v" style="font-size: 40pt">XXXX</p>'
            '<div class="w" style="height: 100px">&nbsp;</div></div>')
    pdf = render(tmp_path, html, css)
    assert (count_colour(pdf, reddish) > 20) == red
    assert (count_colour(pdf, bluish) > 20) == blue


# In one declaration block the later of a logical side and the physical side
# it maps to wins, as between two rules. The page margin is 36 pt; 10px is
# 7.5 pt, 100px 75 pt.
@pytest.mark.parametrize(
    "css, x",
    [
        (".t { margin-inline-start: 10px; margin-left: 100px }", 111),
        (".t { margin-left: 100px; margin-inline-start: 10px }", 43.5),
        (".t { margin-inline-start: 10px } .t { margin-left: 100px }", 111),
        (".t { margin-inline: 10px; margin: 0 0 0 100px }", 111),
        (".t { padding-inline-start: 10px; padding-left: 100px }", 111),
        (".t { padding-left: 100px; padding-inline: 10px }", 43.5),
        # The right side does not touch the start side in a left-to-right line.
        (".t { margin-inline-start: 10px; margin-right: 100px }", 43.5),
    ],
)
def test_the_later_of_a_logical_and_its_physical_side_wins(tmp_path, css, x):
    found = words(render(tmp_path, '<p class="t">WORD</p>', css))
    assert found["WORD"][0] == pytest.approx(x, abs=0.1)
