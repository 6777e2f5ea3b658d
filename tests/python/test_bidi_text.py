"""Right-to-left text read back by readers that are not ours: the words of
Hebrew and Arabic lines sit in their bidirectional order (pdftotext -bbox),
the text reads back in logical order (pdftotext), the page image has the
first word's ink at the right, the dir attribute sets the direction, the
header, footer and watermark texts take fallback faces, and the glyph
report lists only characters that no face drew."""

import os
import re
import shutil
import subprocess
import unicodedata

import pytest

import _quirevane as q
from pdf_raster_support import decode_png

DEJAVU = "/usr/share/fonts/truetype/dejavu"
LIBERATION = "/usr/share/fonts/truetype/liberation2"
NOTO = "/usr/share/fonts/truetype/noto"
PAGE = "@page { size: 300pt 200pt; margin: 20pt } body { margin: 0 } p { margin: 0 0 10pt; font-size: 14pt }"
RIGHT = 280.0  # the right edge of the page's content, in points

SHALOM = "\u05e9\u05dc\u05d5\u05dd"        # שלום
OLAM = "\u05e2\u05d5\u05dc\u05dd"          # עולם
RIKUD = "\u05e8\u05e7\u05d5\u05d3"         # רקוד
RAQM = "\u0631\u0642\u0645"                # رقم
FATURA = "\u0627\u0644\u0641\u0627\u062a\u0648\u0631\u0629"  # الفاتورة


def tool(name):
    if shutil.which(name) is None:
        pytest.skip(name + " is not installed")


@pytest.fixture(scope="module")
def fonts(tmp_path_factory):
    """DejaVu and Liberation, and the Noto Hebrew and Arabic faces when the
    machine has them (copied alone: the Noto folder is large)."""
    dirs = [DEJAVU, LIBERATION]
    folder = tmp_path_factory.mktemp("noto")
    for name in ("NotoSansHebrew-Regular.ttf", "NotoSansArabic-Regular.ttf"):
        if os.path.exists(os.path.join(NOTO, name)):
            shutil.copy(os.path.join(NOTO, name), folder / name)
    if any(folder.iterdir()):
        dirs.append(str(folder))
    return dirs


def engine(fonts, **options):
    return q.PdfEngine(font_dirs=fonts, **options)


def norm(text):
    # Arabic comes back in presentation forms, and a reader may add
    # directional marks around right-to-left lines.
    return re.sub("[\u200e\u200f\u202a-\u202e]", "", unicodedata.normalize("NFKC", text))


def shown(word):
    """A word as pdftotext -bbox gives it: characters in the order they
    are drawn, so a right-to-left word comes reversed (the peers' files
    read back the same way)."""
    return word[::-1] if re.search("[\u0590-\u08ff]", word) else word


def words(pdf, tmp_path):
    """pdftotext -bbox words as (text, xMin, xMax, yMin), in reading order."""
    tool("pdftotext")
    path = tmp_path / "doc.pdf"
    path.write_bytes(pdf)
    subprocess.run(["pdftotext", "-bbox", str(path), str(tmp_path / "doc.html")], check=True, capture_output=True)
    html = (tmp_path / "doc.html").read_text()
    found = re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>', html)
    return [(norm(t), float(a), float(c), float(b)) for a, b, c, t in found]


def plain_text(pdf, tmp_path):
    tool("pdftotext")
    path = tmp_path / "plain.pdf"
    path.write_bytes(pdf)
    out = subprocess.run(["pdftotext", str(path), "-"], check=True, capture_output=True, text=True).stdout
    return norm(" ".join(out.split()))


def left_to_right(found):
    """The words of the first line, leftmost first."""
    top = min(w[3] for w in found)
    return [w[0] for w in sorted((w for w in found if abs(w[3] - top) < 5), key=lambda w: w[1])]


HEBREW = " ".join([RIKUD, SHALOM, OLAM])
CASES = [
    # (name, html, css, the first line's words from the left, the text read back)
    ("named face", "<p>%s</p>" % HEBREW, "p { font-family: 'Noto Sans Hebrew'; text-align: right }",
     [OLAM, SHALOM, RIKUD], HEBREW),
    ("fallback face", "<p>%s</p>" % HEBREW, "p { font-family: Arial, sans-serif; text-align: right }",
     [OLAM, SHALOM, RIKUD], HEBREW),
    ("fallback face, Arabic", "<p>%s %s</p>" % (RAQM, FATURA), "p { font-family: Arial; text-align: right }",
     [FATURA, RAQM], RAQM + " " + FATURA),
    ("number and Latin word inside Arabic", "<p dir='rtl'>%s 2024 PDF %s</p>" % (RAQM, FATURA),
     "p { font-family: Arial }", [FATURA, "PDF", "2024", RAQM], None),
    # A number after Hebrew belongs to the Hebrew run's side (both peers agree).
    ("mixed faces in one line", "<p>Order %s %s 42</p>" % (SHALOM, OLAM), "p { font-family: 'Liberation Sans' }",
     ["Order", "42", OLAM, SHALOM], None),
    ("Hebrew inside English, right to left paragraph", "<p dir='rtl'>%s Hello world %s</p>" % (SHALOM, OLAM),
     "p { font-family: 'DejaVu Sans' }", [OLAM, "Hello", "world", SHALOM], None),
    ("dir on an ancestor", "<div dir='rtl'><p>%s</p></div>" % HEBREW, "p { font-family: Arial }",
     [OLAM, SHALOM, RIKUD], HEBREW),
]


@pytest.mark.parametrize("name,html,css,visual,logical", CASES, ids=[c[0] for c in CASES])
def test_words_sit_in_bidirectional_order(fonts, tmp_path, name, html, css, visual, logical):
    pdf = engine(fonts).render_pdf(html, PAGE + css)
    found = words(pdf, tmp_path)
    assert left_to_right(found) == [shown(w) for w in visual], found
    if logical is not None:
        assert logical in plain_text(pdf, tmp_path)
    # Right-aligned (explicitly or as the start of a right-to-left block).
    if "text-align: right" in css or "dir=" in html:
        assert max(w[2] for w in found) > RIGHT - 2, found


def test_a_line_break_inside_right_to_left_text(fonts, tmp_path):
    text = " ".join([RIKUD, SHALOM, OLAM, RIKUD + RIKUD])
    pdf = engine(fonts).render_pdf("<p dir='rtl'>%s</p>" % text, PAGE + "p { font-family: Arial; width: 100pt }")
    found = words(pdf, tmp_path)
    lines = sorted({round(w[3]) for w in found})
    assert len(lines) >= 2, found
    first = [w for w in found if round(w[3]) == lines[0]]
    # The first word starts the first line at its right end.
    assert max(first, key=lambda w: w[2])[0] == shown(RIKUD), found
    assert RIKUD + " " + SHALOM in plain_text(pdf, tmp_path)


@pytest.mark.parametrize("family", ["'Noto Sans Hebrew'", "Arial"])
def test_page_image_has_the_first_word_at_the_right(fonts, family):
    """A long first word and a short second one, kept apart by preserved
    spaces: in the page image the ink right of the widest gap is the long
    word."""
    html = "<p style='font-family:%s; white-space:pre'>%s      \u05d1</p>" % (family, "\u05d0" * 8)
    image = decode_png(engine(fonts).render_image_pages(html, PAGE, 96)[0])
    columns = [x for x in range(image.width) if any(max(image.pixel(x, y)) < 128 for y in range(image.height))]
    assert columns
    gap = max(zip(columns, columns[1:]), key=lambda p: p[1] - p[0])
    left = gap[0] - columns[0]
    right = columns[-1] - gap[1]
    assert right > 3 * left, (columns[0], gap, columns[-1])


DIR_CASES = [
    ("<p dir='rtl'>Hello world.</p>", "right"),
    ("<p dir='RTL'>Hello world.</p>", "right"),
    ("<p dir='auto'>%s world</p>" % SHALOM, "right"),
    ("<p dir='auto'>Hello %s</p>" % SHALOM, "left"),
    ("<p>Hello world</p>", "left"),
    ("<div dir='rtl'><p dir='ltr'>Hello world</p></div>", "left"),
    ("<table><tr><td dir='auto'>%s world</td></tr></table>" % SHALOM, "right"),
    ("<table><tr><td dir='auto'><b>%s</b> world</td></tr></table>" % SHALOM, "right"),
    ("<table><tr><td dir='auto'>Hello %s</td></tr></table>" % SHALOM, "left"),
    ("<table><tr><td dir='rtl'>Hello world</td></tr></table>", "right"),
]
TABLE = "table { width: 100%; border-spacing: 0 } td { padding: 0; font-family: 'DejaVu Sans' }"


@pytest.mark.parametrize("html,side", DIR_CASES)
def test_dir_sets_the_start_side(fonts, tmp_path, html, side):
    found = words(engine(fonts).render_pdf(html, PAGE + TABLE + "p { font-family: 'DejaVu Sans' }"), tmp_path)
    if side == "right":
        assert max(w[2] for w in found) > RIGHT - 2, found
    else:
        assert min(w[1] for w in found) < 22, found


def test_right_to_left_sentence_ends_at_the_left(fonts, tmp_path):
    found = words(engine(fonts).render_pdf("<p dir='rtl'>Hello world.</p>", PAGE + "p { font-family: Arial }"),
                  tmp_path)
    # The full stop stands left of "Hello" (as a word of its own or glued on).
    text = " ".join(w[0] for w in sorted(found, key=lambda w: w[1]))
    assert text in (". Hello world", ".Hello world"), found


def test_list_markers_follow_the_direction(fonts, tmp_path):
    found = words(engine(fonts).render_pdf("<ul dir='rtl'><li>%s</li></ul>" % SHALOM,
                                           PAGE + "li { font-family: Arial }"), tmp_path)
    bullet = [w for w in found if w[0] == "\u2022"]
    word = [w for w in found if w[0] == shown(SHALOM)]
    assert bullet and word, found
    assert bullet[0][1] > word[0][2], found
    assert bullet[0][2] > RIGHT - 2, found


REPORT_CASES = [
    # (font-family, text, the characters reported missing)
    ("Arial", "a \u2013 b \u201cc\u201d \u2022 \u00b6 " + SHALOM, []),
    ("Arial", "caf\u00e9 \u2014 \u201cq\u201d \u20ac", []),
    ("'Liberation Sans'", "Status \u2713 " + RAQM, []),
    ("'DejaVu Sans'", "\u4e2d " + SHALOM, ["\u4e2d"]),
]


@pytest.mark.parametrize("family,text,missing", REPORT_CASES)
def test_glyph_report_lists_only_what_no_face_drew(fonts, tmp_path, family, text, missing):
    pdf, glyphs = engine(fonts).render_pdf_with_glyph_report("<p>%s</p>" % text, PAGE + "p{font-family:%s}" % family)
    assert [g["char"] for g in glyphs] == missing, glyphs
    assert all(g["drawn_with"] is None for g in glyphs)
    drawn = plain_text(pdf, tmp_path).replace(" ", "")
    for c in norm(text).replace(" ", ""):
        if c not in missing:
            assert c in drawn, (c, drawn)


@pytest.mark.parametrize("option", [
    dict(header_first="Status \u2713", header_font_name="Liberation Sans"),
    dict(footer_each="Status \u2713", footer_font_name="Liberation Sans"),
    dict(watermark_text="Status \u2713"),
])
def test_bands_take_fallback_faces(fonts, tmp_path, option):
    pdf, glyphs = engine(fonts, **option).render_pdf_with_glyph_report("<p>Body</p>", PAGE)
    assert glyphs == []
    assert "Status \u2713" in plain_text(pdf, tmp_path)


def test_header_in_hebrew_is_ordered(fonts, tmp_path):
    pdf = engine(fonts, header_first=HEBREW, header_font_name="Liberation Sans").render_pdf("<p>Body</p>", PAGE)
    found = [w for w in words(pdf, tmp_path) if w[0] != "Body"]
    assert [w[0] for w in sorted(found, key=lambda w: w[1])] == [shown(w) for w in (OLAM, SHALOM, RIKUD)], found


# Levels are resolved over the whole paragraph and only then cut into
# lines: a number or punctuation that starts a line takes its direction
# from the lines before it, unless a hard break started a new paragraph.
CONTEXT_CSS = ("p, td { font-family: 'DejaVu Sans'; font-size: 14pt } .w { width: 80pt } .x { width: 90pt }"
               " table { border-spacing: 0; width: 80pt } td { padding: 0 }")
LONG = "abcdefgh"
CONTEXT_CASES = [
    # (name, html, the word the line is found by, that line's words from the left)
    ("number after a Latin word on the line before",
     "<p dir='rtl' class='w'>%s %s 123, def</p>" % (SHALOM, LONG), "def", ["123,", "def"]),
    ("the same after a hard break, which starts a new paragraph",
     "<p dir='rtl'>%s %s<br>123, def</p>" % (SHALOM, LONG), "def", ["def", ",123"]),
    ("the same in a justified line",
     "<p dir='rtl' class='w' style='text-align: justify'>%s %s 123, def %s</p>" % (SHALOM, LONG, LONG + LONG),
     "def", ["123,", "def"]),
    ("the same in a table cell",
     "<table><tr><td dir='rtl'>%s %s 123, def</td></tr></table>" % (SHALOM, LONG), "def", ["123,", "def"]),
    # European digits after an Arabic letter are Arabic numbers, whose plus
    # sign is no part of the number, on the next line too.
    ("digits after Arabic on the line before, left to right paragraph",
     "<p class='x'>abc %s 12+34 def</p>" % RAQM, "def", ["34+12", "def"]),
    ("digits after Arabic on the line before, right to left paragraph",
     "<p dir='rtl' class='x'>%s %s 12+34</p>" % (RAQM, RAQM), "34+12", ["34+12"]),
]


@pytest.mark.parametrize("name,html,key,visual", CONTEXT_CASES, ids=[c[0] for c in CONTEXT_CASES])
def test_levels_come_from_the_whole_paragraph(fonts, tmp_path, name, html, key, visual):
    found = words(engine(fonts).render_pdf(html, PAGE + CONTEXT_CSS), tmp_path)
    line = [w for w in found if w[0] == key]
    assert line, found
    same = sorted((w for w in found if abs(w[3] - line[0][3]) < 5), key=lambda w: w[1])
    assert [w[0] for w in same] == visual, found


# The pieces a line is drawn in stay in the line's visual order: words set
# beside an inline box (each with the row's levels, a word whose characters
# stand at several levels in pieces), cell lines rewritten for soft hyphens
# and tabs, the pieces between tabs that advance a length, and text in
# another language inside a tagged paragraph. The words from the left are
# Chromium's (WeasyPrint orders each line alone).
BOX = "<span style='display:inline-block; width:10pt; height:10pt; background:#c00'></span>"
PIECE_CSS = ("p, td { font-family: 'DejaVu Sans'; font-size: 14pt } table { border-spacing: 0; width: 80pt }"
             " td { padding: 0 } table.wide { width: 250pt } .pre { white-space: pre-wrap }"
             " .stop { white-space: pre-wrap; tab-size: 10pt }")
PIECE_CASES = [
    # (name, html, profile, the word the line is found by, that line's words from the left)
    ("row: number and comma after a Latin word", "<p dir='rtl'>%s abc 123, def</p>" % BOX, None, "def",
     ["abc", "123,", "def"]),
    ("row: the same after Hebrew", "<p dir='rtl'>%s %s abc 123, def</p>" % (SHALOM, BOX), None, "def",
     ["abc", "123,", "def", shown(SHALOM)]),
    ("row: a comma that leaves its number", "<p>%s %s 123, def</p>" % (BOX, SHALOM), None, "def",
     ["123", shown("," + SHALOM), "def"]),
    ("row: numbers in a right to left row", "<p dir='rtl'>%s %s 123 456</p>" % (BOX, SHALOM), None, "123",
     ["456", "123", shown(SHALOM)]),
    ("row: Hebrew and a number in a left to right row", "<p>x %s %s 12, %s ab</p>" % (BOX, SHALOM, OLAM),
     None, "ab", ["x", shown(OLAM), ",12", shown(SHALOM), "ab"]),
    ("row: wrapped", "<p dir='rtl' style='width:120pt'>%s %s abcdefgh 123, def %s</p>" % (BOX, SHALOM, OLAM),
     None, "def", [shown(OLAM), "123,", "def"]),
    ("cell: soft hyphen", "<table><tr><td dir='rtl'>%s abcdefgh 123, d&shy;ef</td></tr></table>" % SHALOM,
     None, "def", ["123,", "def"]),
    ("cell: tab widened", "<table class='wide'><tr><td dir='rtl' class='pre'>%s abcdefgh 123,\tdef</td></tr>"
     "</table>" % SHALOM, None, "def", ["def", "abcdefgh", "123,", shown(SHALOM)]),
    ("cell: tab of a length", "<table class='wide'><tr><td dir='rtl' class='stop'>%s abcdefgh 123,\tdef</td>"
     "</tr></table>" % SHALOM, None, "def", ["def", "abcdefgh", "123,", shown(SHALOM)]),
    ("paragraph: tab of a length", "<p dir='rtl' class='stop'>%s abc\t%s</p>" % (SHALOM, OLAM), None, "abc",
     [shown(OLAM), "abc", shown(SHALOM)]),
    ("language span in a right to left line", "<p dir='rtl'>%s <span lang='de'>abc def</span> %s</p>"
     % (SHALOM, OLAM), "pdfua1", "abc", [shown(OLAM), "abc", "def", shown(SHALOM)]),
    ("Hebrew span in a left to right line", "<p>abc <span lang='he'>%s</span> %s def</p>" % (SHALOM, OLAM),
     "pdfua1", "abc", ["abc", shown(OLAM), shown(SHALOM), "def"]),
]


@pytest.mark.parametrize("name,html,profile,key,visual", PIECE_CASES, ids=[c[0] for c in PIECE_CASES])
def test_pieces_of_a_line_keep_its_visual_order(fonts, tmp_path, name, html, profile, key, visual):
    options = dict(pdf_profile=profile, document_title="Pieces", document_lang="en") if profile else {}
    found = words(engine(fonts, **options).render_pdf("<html lang='en'><body>%s</body></html>" % html,
                                                      PAGE + PIECE_CSS), tmp_path)
    line = [w for w in found if w[0] == key]
    assert line, found
    same = sorted((w for w in found if abs(w[3] - line[0][3]) < 5), key=lambda w: w[1])
    assert [w[0] for w in same] == visual, found
    # Nothing drawn over anything else.
    for a, b in zip(same, same[1:]):
        assert a[2] <= b[1] + 0.5, (a, b)
