"""Hostile documents through the Python API: each renders or fails cleanly,
in time and memory in proportion to its size."""

import pytest

import _quirevane as q

FONT_DIR = "/usr/share/fonts/truetype/dejavu"


@pytest.fixture
def engine():
    return q.PdfEngine(font_dirs=[FONT_DIR])


def flat_calc(terms, term="1px"):
    return "calc(" + " + ".join([term] * terms) + ")"


@pytest.mark.parametrize(
    "html,css",
    [
        # 50,000 terms (300 KB) used to overflow the stack while folding.
        ("<p style='width: %s'>x</p>" % flat_calc(50000), ""),
        ("<p>x</p>", "p { margin-left: %s }" % flat_calc(50000)),
        ("<p style='font-size: %s'>x</p>" % flat_calc(50000), ""),
        ("<p style='--w: 1px; width: calc(%s)'>x</p>" % " + ".join(["var(--w)"] * 50000), ""),
    ],
)
def test_huge_calc_renders(engine, html, css):
    pdf = engine.render_pdf(html, css, None)
    assert pdf.startswith(b"%PDF")


def test_calc_at_the_term_cap_still_applies(engine):
    def page(terms):
        return engine.render_pdf("<p style='margin-left: %s'>x</p>" % flat_calc(terms, "0.1px"), "", None)

    assert page(1024) == engine.render_pdf("<p style='margin-left: 102.4px'>x</p>", "", None)
    assert page(1025) == engine.render_pdf("<p>x</p>", "", None)


def test_attributes_past_the_cap_are_dropped_with_one_warning(engine, capfd):
    attrs = " ".join("data-a%d=v" % i for i in range(200000))
    html = "<p style='color: red' %s style='color: blue'>x</p>" % attrs
    pdf = engine.render_pdf(html, "", None)
    err = capfd.readouterr().err
    lines = [line for line in err.splitlines() if "attributes" in line]
    assert len(lines) == 1
    assert lines[0].startswith("[quirevane][html] doc 0: ")
    assert "1024" in lines[0] and "198978" in lines[0]
    # The first style attribute is kept; the same text without the extras
    # gives the same page.
    assert pdf == engine.render_pdf("<p style='color: red'>x</p>", "", None)
    engine.render_pdf("<p a b c>x</p>", "", None)
    assert "attributes" not in capfd.readouterr().err
