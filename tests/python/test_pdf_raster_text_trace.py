"""The raster-text trace lines of existing PDF files drawn with system
fonts. The fallback faces are cached for the life of a process, so every
case runs in a fresh interpreter with its own environment."""

import os
import subprocess
import sys

import pytest

import _quirevane as q
from pdf_raster_support import pages_pdf

LIBERATION = "/usr/share/fonts/truetype/liberation2"
DEJAVU = "/usr/share/fonts/truetype/dejavu"
MODULE_DIR = os.path.dirname(q.__file__)

pytestmark = pytest.mark.skipif(
    not os.path.exists(os.path.join(LIBERATION, "LiberationSans-Regular.ttf")), reason="Liberation fonts missing"
)

# F1 gives H a width of 722 and i one of 222 (codes 72 and 105).
WIDTHS = b"[722" + b" 0" * 32 + b" 222]"
RESOURCES = (
    b"<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 72 /Widths " + WIDTHS + b" >>"
    b" /F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >>"
    b" /F3 << /Type /Font /Subtype /Type1 /BaseFont /Times-Italic >> >>"
    b" /ExtGState << /Half << /ca 0.5 >> >> >>"
)


def draw_line(font, size, x, y, text, opacity="1.00", clip="false"):
    return (
        "[raster-text] draw font='%s' fallback=true size=%s fill_opacity=%s clip=%s glyphs=1 at=(%s,%s) "
        "first=(%s,%s) text='%s'" % (font, size, opacity, clip, x, y, x, y, text)
    )


def trace(tmp_path, content, env, resources=RESOURCES, pdf=None):
    """The standard error lines of rasterising a one-page file in a new
    process with the given environment."""
    path = tmp_path / "page.pdf"
    path.write_bytes(pdf if pdf is not None else pages_pdf([(b"0 0 612 792", content)], resources=resources))
    script = "import _quirevane as q, sys; q.PdfEngine().render_finalized_pdf_image_pages(sys.argv[1], 36)"
    full_env = {k: v for k, v in os.environ.items() if not k.startswith("QUIREVANE_")}
    full_env.update(env)
    full_env["PYTHONPATH"] = MODULE_DIR
    done = subprocess.run(
        [sys.executable, "-c", script, str(path)], env=full_env, capture_output=True, text=True, timeout=120
    )
    assert done.returncode == 0, done.stderr
    return done.stderr.splitlines()


TRACED = {"QUIREVANE_FONT_DIR": LIBERATION, "QUIREVANE_RASTER_DEBUG_TEXT": "1"}


@pytest.mark.parametrize(
    "content, lines",
    [
        # Code by code at the widths of the font: H is 722/1000 of 12 pt wide.
        (
            b"BT /F1 12 Tf 1 0 0 1 72 700 Tm (Hi) Tj ET",
            [draw_line("Helvetica", "12.00", "72.00", "700.00", "H"),
             draw_line("Helvetica", "12.00", "80.66", "700.00", "i")],
        ),
        # A halving CTM halves the position and the size.
        (
            b"0.5 0 0 0.5 0 0 cm BT /F1 24 Tf 1 0 0 1 100 100 Tm (H) Tj ET",
            [draw_line("Helvetica", "12.00", "50.00", "50.00", "H")],
        ),
        # A font without widths advances by half its size; the rise lifts it.
        (
            b"BT /F2 10 Tf 2 Ts 1 0 0 1 72 500 Tm (CC) Tj ET",
            [draw_line("Courier-Bold", "10.00", "72.00", "502.00", "C"),
             draw_line("Courier-Bold", "10.00", "77.00", "502.00", "C")],
        ),
        (
            b"/Half gs BT /F2 10 Tf 1 0 0 1 72 500 Tm (C) Tj ET",
            [draw_line("Courier-Bold", "10.00", "72.00", "500.00", "C", opacity="0.50")],
        ),
        (
            b"0 0 300 300 re W n BT /F3 10 Tf 1 0 0 1 72 200 Tm (T) Tj ET",
            [draw_line("Times-Italic", "10.00", "72.00", "200.00", "T", clip="true")],
        ),
        # A space has no outline in the fallback face either.
        (
            b"BT /F2 10 Tf 1 0 0 1 72 500 Tm ( ) Tj ET",
            ["[raster-text] skip: no_outlines font='Courier-Bold' text=' '"],
        ),
        # A resource name missing from the fonts is drawn under its own name,
        # which no system font matches, so sans-serif is used.
        (
            b"BT /F9 10 Tf 1 0 0 1 72 500 Tm (x) Tj ET",
            [draw_line("F9", "10.00", "72.00", "500.00", "x")],
        ),
        # Invisible and rotated text write no lines.
        (b"BT 3 Tr /F1 12 Tf 1 0 0 1 72 100 Tm (H) Tj ET", []),
        (b"BT /F1 12 Tf 0 1 -1 0 300 300 Tm (H) Tj ET", []),
    ],
)
def test_draw_and_skip_lines(tmp_path, content, lines):
    assert trace(tmp_path, content, TRACED) == lines


def test_without_font_dir_every_code_is_unresolved(tmp_path):
    lines = trace(tmp_path, b"BT /F1 12 Tf 1 0 0 1 72 700 Tm (Hi) Tj ET", {"QUIREVANE_RASTER_DEBUG_TEXT": "1"})
    if any("draw" in line for line in lines):
        pytest.skip("a system font folder of this host holds the fallback faces")
    assert lines == [
        "[raster-text] skip: unresolved font='Helvetica' text='H'",
        "[raster-text] skip: unresolved font='Helvetica' text='i'",
    ]


@pytest.mark.parametrize("value, on", [("1", True), ("yes", True), ("0 ", True), ("no", True),
                                       ("", False), ("0", False), ("false", False), ("FALSE", False),
                                       ("False", False), (None, False)])
def test_the_switch(tmp_path, value, on):
    env = {"QUIREVANE_FONT_DIR": LIBERATION}
    if value is not None:
        env["QUIREVANE_RASTER_DEBUG_TEXT"] = value
    lines = trace(tmp_path, b"BT /F1 12 Tf 1 0 0 1 72 700 Tm (H) Tj ET", env)
    assert lines == ([draw_line("Helvetica", "12.00", "72.00", "700.00", "H")] if on else [])


def test_embedded_programs_draw_glyph_runs_without_fallback(tmp_path):
    # Our writer embeds the registered face; no system font is needed.
    engine = q.PdfEngine(font_dirs=[DEJAVU])
    pdf = engine.render_pdf("<p>Hi</p>", "p { font-family: 'DejaVu Sans'; font-size: 12pt }")
    lines = trace(tmp_path, None, {"QUIREVANE_RASTER_DEBUG_TEXT": "1"}, pdf=pdf)
    assert lines, "glyph runs are traced"
    assert all(line.startswith("[raster-glyph] draw font='DejaVuSans' fallback=false size=12.00 clip=false")
               for line in lines), lines
