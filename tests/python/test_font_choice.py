"""Which face draws a text, read back with poppler (pdffonts, pdftotext):
common family names keep their class, profiles that embed every font draw
the standard faces with registered ones, characters the family list lacks
come from the first registered face that has them, weights follow CSS font
matching, and a font file changed under a live engine changes nothing."""

import os
import re
import shutil
import subprocess

import pytest

import _quirevane as q
from child_process import run_child

DEJAVU = "/usr/share/fonts/truetype/dejavu"
LIBERATION = "/usr/share/fonts/truetype/liberation2"
BOTH = [DEJAVU, LIBERATION]
SRGB = "/usr/share/color/icc/sRGB.icc"


def tool(name):
    if shutil.which(name) is None:
        pytest.skip(name + " is not installed")


def engine(profile="none", font_dirs=BOTH, **options):
    if profile.startswith("pdfa"):
        options.setdefault("output_intent_icc", SRGB)
        options.setdefault("output_intent_identifier", "sRGB IEC61966-2.1")
    if profile != "none":
        options["pdf_profile"] = profile
    return q.PdfEngine(font_dirs=font_dirs, document_lang="en", document_title="Fonts", **options)


def pdf_fonts(pdf, tmp_path):
    """pdffonts' rows as (name without subset tag, embedded)."""
    tool("pdffonts")
    path = tmp_path / "fonts.pdf"
    path.write_bytes(pdf)
    out = subprocess.run(["pdffonts", str(path)], check=True, capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines()[2:]:
        parts = line.split()
        name = re.sub(r"^[A-Z]{6}\+", "", parts[0])
        emb = [p for p in parts if p in ("yes", "no")][0]
        rows.append((name, emb == "yes"))
    return rows


def pdf_text(pdf, tmp_path):
    tool("pdftotext")
    path = tmp_path / "text.pdf"
    path.write_bytes(pdf)
    return subprocess.run(["pdftotext", str(path), "-"], check=True, capture_output=True, text=True).stdout


# --- Family names a document uses ------------------------------------------------

FAMILIES = [
    # css, profile, font dirs, the fonts pdffonts lists
    ("'Courier New'", "none", BOTH, [("Courier", False)]),
    ("Consolas", "none", BOTH, [("Courier", False)]),
    ("Menlo; font-weight: bold", "none", BOTH, [("Courier-Bold", False)]),
    ("'Times New Roman'", "none", BOTH, [("Times-Roman", False)]),
    ("Georgia", "none", BOTH, [("Times-Roman", False)]),
    ("Arial", "none", BOTH, [("Helvetica", False)]),
    ("serif", "tagged", BOTH, [("Times-Roman", False)]),
    ("'Courier New'", "pdfa2b", BOTH, [("LiberationMono", True)]),
    ("monospace", "pdfa2b", BOTH, [("LiberationMono", True)]),
    ("serif; font-style: italic", "pdfa2b", BOTH, [("LiberationSerif-Italic", True)]),
    ("Arial; font-weight: bold", "pdfua1", BOTH, [("LiberationSans-Bold", True)]),
    ("sans-serif", "pdfa2b", [DEJAVU], [("DejaVuSans", True)]),
    ("Menlo", "pdfa2b", [DEJAVU], [("DejaVuSansMono", True)]),
    ("Georgia", "pdfa2b", [DEJAVU], [("DejaVuSerif", True)]),
]


@pytest.mark.parametrize("css,profile,dirs,fonts", FAMILIES)
def test_family_names_keep_their_class(tmp_path, css, profile, dirs, fonts):
    pdf = engine(profile, dirs).render_pdf("<p>Hello fonts</p>", "p { font-family: %s }" % css)
    assert pdf_fonts(pdf, tmp_path) == fonts


def test_a_profile_embedding_fonts_refuses_only_when_no_face_of_the_class_is_registered(tmp_path):
    mono = os.path.join(LIBERATION, "LiberationMono-Regular.ttf")
    e = engine("pdfa2b", [], font_files=[mono])
    with pytest.raises(ValueError, match="pdfa2b requires embedded fonts; unresolved font 'Helvetica'"):
        e.render_pdf("<p>Hello</p>", "")
    assert pdf_fonts(e.render_pdf("<p>Hello</p>", "p{font-family:Consolas}"), tmp_path) == [("LiberationMono", True)]


# --- Characters no listed font has --------------------------------------------------

SYMBOLS = "\u2708 \u2605 \u2713 \u2192"


@pytest.mark.parametrize("family", ['"Barlow Condensed", sans-serif', '"Liberation Sans"', "serif"])
def test_characters_come_from_a_registered_face_that_has_them(tmp_path, family):
    e = engine()
    html = "<p>Go %s</p>" % SYMBOLS
    css = "p { font-family: %s }" % family
    text = pdf_text(e.render_pdf(html, css), tmp_path)
    for c in SYMBOLS.split():
        assert c in text
    _, glyphs = e.render_pdf_with_glyph_report(html, css)
    # Liberation has the arrow itself; the others come from DejaVu Sans.
    assert {"\u2708", "\u2605", "\u2713"} <= {g["char"] for g in glyphs} <= set(SYMBOLS.split())
    assert all(g["drawn_with"] == "DejaVuSans" for g in glyphs), glyphs
    names = [n for n, _ in pdf_fonts(e.render_pdf(html, css), tmp_path)]
    assert "DejaVuSans" in names


def test_the_fallback_face_keeps_the_weight(tmp_path):
    pdf = engine().render_pdf("<p>Go \u2605</p>", "p { font-family: 'Liberation Sans'; font-weight: bold }")
    names = [n for n, _ in pdf_fonts(pdf, tmp_path)]
    assert sorted(names) == ["DejaVuSans-Bold", "LiberationSans-Bold"]


def test_a_character_no_face_has_is_reported_missing_and_refused_under_strict_profiles(tmp_path):
    html = "<p>One</p><p style='break-before:page'>Two \u4e2d</p>"
    _, glyphs = engine().render_pdf_with_glyph_report(html, "")
    assert [(g["char"], g["drawn_with"]) for g in glyphs] == [("\u4e2d", None)]
    assert "Two" in pdf_text(engine().render_pdf(html, ""), tmp_path)
    for profile in ("pdfa2b", "pdfua1", "wtpdf1a"):
        with pytest.raises(ValueError, match=re.escape(
                profile + " requires a glyph for every character; the character '\u4e2d' (U+4E2D) on page 2 "
                "has none in any registered font")):
            engine(profile).render_pdf(html, "")
    # Profiles that claim nothing about glyphs leave it out, as without a profile.
    assert engine("tagged").render_pdf(html, "").startswith(b"%PDF")


@pytest.mark.skipif(shutil.which("java") is None, reason="Java is not installed")
def test_a_fallback_character_passes_preflight(tmp_path):
    jars = ":".join("/usr/share/java/%s.jar" % j for j in
                    ["preflight", "pdfbox2", "fontbox2", "xmpbox", "commons-logging", "javax.activation", "jaxb-api"])
    path = tmp_path / "a1b.pdf"
    path.write_bytes(engine("pdfa1b").render_pdf("<p>Done \u2713 \u2605</p>", "p{font-family:'Liberation Sans'}"))
    r = subprocess.run(["java", "-cp", jars, "org.apache.pdfbox.preflight.Validator_A1b", str(path)],
                       capture_output=True, text=True, timeout=300)
    assert "is a valid PDF/A-1b file" in r.stdout + r.stderr, r.stdout + r.stderr


# --- Weights ------------------------------------------------------------------------------

WEIGHTS = [
    # weight, style, the face pdffonts lists
    (100, "normal", "DejaVuSans-ExtraLight"),  # nothing lighter: the nearest heavier
    (200, "normal", "DejaVuSans-ExtraLight"),
    (300, "normal", "DejaVuSans-ExtraLight"),  # below 400: lighter first
    (400, "normal", "DejaVuSans"),
    (500, "normal", "DejaVuSans"),  # 500: 400 before anything lighter
    (600, "normal", "DejaVuSans-Bold"),
    (900, "normal", "DejaVuSans-Bold"),  # nothing heavier: the nearest lighter
    (300, "italic", "DejaVuSans-Oblique"),
    (700, "italic", "DejaVuSans-BoldOblique"),
]


@pytest.mark.parametrize("weight,style,face", WEIGHTS)
def test_weights_follow_font_matching(tmp_path, weight, style, face):
    css = "p { font-family: 'DejaVu Sans'; font-weight: %d; font-style: %s }" % (weight, style)
    assert pdf_fonts(engine().render_pdf("<p>Weights</p>", css), tmp_path) == [(face, True)]


# --- Font files changed under a live engine ---------------------------------------------


def test_a_font_file_changed_in_place_does_not_end_the_process(tmp_path):
    code = """
        import os, shutil, _quirevane as q
        d = %r
        shutil.copyfile(%r, os.path.join(d, "f.ttf"))
        e = q.PdfEngine(font_dirs=[d])
        css = "p{font-family:'DejaVu Sans'}"
        first = e.render_pdf("<p>Hello</p>", css)
        shutil.copyfile(%r, os.path.join(d, "f.ttf"))
        assert e.render_pdf("<p>Hello</p>", css) == first
        with open(os.path.join(d, "f.ttf"), "r+b") as f:
            f.truncate(100)
        assert e.render_pdf("<p>Hello</p>", css) == first
        e.render_image_pages("<p>Hello</p>", css, dpi=30)
        os.remove(os.path.join(d, "f.ttf"))
        assert e.render_pdf("<p>Hello</p>", css) == first
        print("ok")
    """ % (str(tmp_path), os.path.join(DEJAVU, "DejaVuSans.ttf"), os.path.join(LIBERATION, "LiberationMono-Bold.ttf"))
    r = run_child("", code, str(tmp_path), 120)
    assert r.returncode == 0 and r.stdout.strip() == "ok", r.stderr


# A font file is read whole on its first use. Changed, cut short or removed
# between registration and then, it is refused with a clear error (and a line
# on standard error) instead of being drawn from other bytes; page images
# still draw, with a fallback face.
CHANGED_BEFORE_FIRST_USE = [
    ("replaced", "shutil.copyfile(other, f)", "changed since it was registered"),
    ("truncated", "open(f, 'r+b').truncate(100)", "changed since it was registered"),
    ("removed", "os.remove(f)", "cannot be read since it was registered"),
]


@pytest.mark.parametrize("case,change,why", CHANGED_BEFORE_FIRST_USE)
def test_a_font_file_changed_before_first_use_is_refused_cleanly(tmp_path, case, change, why):
    code = """
        import os, shutil, _quirevane as q
        d = %r
        other = %r
        f = os.path.join(d, "f.ttf")
        shutil.copyfile(%r, f)
        e = q.PdfEngine(font_dirs=[d])
        %s
        css = "p{font-family:'DejaVu Sans'}"
        try:
            e.render_pdf("<p>Hello</p>", css)
            print("rendered")
        except ValueError as err:
            print("refused:", err)
        assert e.render_image_pages("<p>Hello</p>", css, dpi=30)
        try:
            e.render_pdf("<p>Hello</p>", css)
            print("rendered")
        except ValueError as err:
            print("refused:", err)
    """ % (str(tmp_path), os.path.join(LIBERATION, "LiberationMono-Bold.ttf"), os.path.join(DEJAVU, "DejaVuSans.ttf"),
           change)
    r = run_child("", code, str(tmp_path), 120)
    assert r.returncode == 0, r.stderr
    lines = r.stdout.strip().splitlines()
    assert len(lines) == 2 and lines[0] == lines[1], r.stdout
    assert lines[0].startswith("refused: io error: font file ") and why in lines[0], lines[0]
    # Said once, when the file was refused.
    assert r.stderr.count("[quirevane][fonts] font file ") == 1 and why in r.stderr, r.stderr
