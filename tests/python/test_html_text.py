"""HTML text as authors write it, read back by independent readers: br as a
line break, hidden inline children, characters the standard fonts cannot
encode, and the true widths of the standard fonts."""

import os
import re
import shutil
import subprocess

import pytest

import _quirevane as q

DEJAVU_DIR = "/usr/share/fonts/truetype/dejavu"
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def need(tool):
    if shutil.which(tool) is None:
        pytest.skip(tool + " is not installed")


def render(tmp_path, html, css="", name="doc.pdf", **options):
    path = tmp_path / name
    path.write_bytes(q.PdfEngine(**options).render_pdf(html, css))
    return str(path)


def words_with_boxes(pdf):
    """(word, x_min, y_min, x_max, y_max) of every word, page 1, in points."""
    need("pdftotext")
    out = subprocess.run(
        ["pdftotext", "-q", "-f", "1", "-l", "1", "-bbox", pdf, "-"], capture_output=True, text=True, check=True
    ).stdout
    pattern = r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>'
    return [(w, float(a), float(b), float(c), float(d)) for a, b, c, d, w in re.findall(pattern, out)]


def lines_of(pdf):
    """The words of page 1 grouped by their top, top to bottom."""
    lines = {}
    for word, x0, y0, x1, y1 in words_with_boxes(pdf):
        lines.setdefault(round(y0, 1), []).append((x0, x1, word))
    return [(top, sorted(ws)) for top, ws in sorted(lines.items())]


def text_of(pdf):
    need("pdftotext")
    return subprocess.run(["pdftotext", "-q", pdf, "-"], capture_output=True, text=True, check=True).stdout


def test_br_breaks_lines_at_the_line_height(tmp_path):
    pdf = render(tmp_path, "<div>A<br>B<br>C</div>", "div { font: 12pt Helvetica; line-height: 14pt }")
    lines = lines_of(pdf)
    assert [[w for _, _, w in ws] for _, ws in lines] == [["A"], ["B"], ["C"]]
    tops = [top for top, _ in lines]
    assert tops[1] - tops[0] == pytest.approx(14, abs=0.2)
    assert tops[2] - tops[1] == pytest.approx(14, abs=0.2)


def test_invoice_address_has_no_gaps(tmp_path):
    with open(os.path.join(ROOT, "examples", "invoice.html")) as f:
        html = f.read()
    with open(os.path.join(ROOT, "examples", "invoice.css")) as f:
        css = f.read()
    pdf = render(tmp_path, html, css)
    lines = lines_of(pdf)
    texts = [" ".join(w for _, _, w in ws) for _, ws in lines]
    first = next(i for i, t in enumerate(texts) if "Northwind Paper Mill" in t)
    street = next(i for i, t in enumerate(texts) if "12 Harbour Road" in t)
    city = next(i for i, t in enumerate(texts) if "Bristol BS1 4QA" in t)
    assert (street, city) == (first + 1, first + 2)
    step = lines[street][0] - lines[first][0]
    assert lines[city][0] - lines[street][0] == pytest.approx(step, abs=0.2)
    # One line step apart, not two: at most the 14.4 pt of a 12 pt line.
    assert 0 < step < 20


@pytest.mark.parametrize(
    "html, expected",
    [
        ("<p>Paragraph with a line break<br>and <b>bold</b> after it.</p>",
         [["Paragraph", "with", "a", "line", "break"], ["and", "bold", "after", "it."]]),
        ('<p>before <span style="display:none">X</span> after</p>', [["before", "after"]]),
    ],
)
def test_hidden_and_line_breaking_children_keep_one_paragraph(tmp_path, html, expected):
    pdf = render(tmp_path, html, "p { font: 12pt Helvetica; line-height: 14pt }")
    lines = lines_of(pdf)
    assert [[w for _, _, w in ws] for _, ws in lines] == expected
    if len(lines) == 2:
        assert lines[1][0] - lines[0][0] == pytest.approx(14, abs=0.2)


SAMPLE = "→ ► ✓ Ωμέγα Жизнь"


def test_characters_outside_winansi_fall_back_to_a_registered_font(tmp_path):
    if not os.path.isdir(DEJAVU_DIR):
        pytest.skip("DejaVu fonts are not installed")
    pdf = render(tmp_path, "<p>Arrows " + SAMPLE + "</p>", "p { font-family: sans-serif }", font_dirs=[DEJAVU_DIR])
    assert SAMPLE in text_of(pdf)
    need("pdffonts")
    fonts = subprocess.run(["pdffonts", pdf], capture_output=True, text=True, check=True).stdout
    embedded = [line for line in fonts.splitlines() if "DejaVu" in line]
    assert embedded and all(" yes " in line for line in embedded), fonts
    # The Latin text stays in the standard font.
    assert "Helvetica" in fonts
    need("qpdf")
    check = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    assert check.returncode == 0, check.stdout + check.stderr


def test_without_a_registered_font_question_marks_and_one_record(tmp_path):
    log = tmp_path / "debug.log"
    pdf = render(tmp_path, "<p>" + SAMPLE + "</p><p>→ again</p>", "p { font-family: sans-serif }",
                 debug=True, debug_out=str(log))
    assert "? ? ? ????? ?????" in text_of(pdf)
    records = [line for line in log.read_text(encoding="utf-8").splitlines() if '"type":"pdf.winansi.lossy"' in line]
    assert len(records) == 1, records
    # Each character once, in code point order, and every replacement counted.
    assert records[0] == ('{"type":"pdf.winansi.lossy","font":"Helvetica","replaced":14,'
                          '"characters":"ΩέαγμЖзинь→►✓"}')


def test_helvetica_lines_fill_the_box(tmp_path):
    words = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore "
             "et dolore magna aliqua ut enim ad minim veniam quis nostrud exercitation ullamco laboris nisi ")
    html = "<p>" + words * 3 + "</p>"
    pdf = render(tmp_path, html, "@page { size: 600pt 800pt; margin: 50pt } "
                 "p { width: 400pt; font: 12pt Helvetica; margin: 0 }")
    lines = lines_of(pdf)
    assert len(lines) >= 4
    for _, ws in lines[:-1]:
        width = ws[-1][1] - ws[0][0]
        assert 0.9 * 400 <= width <= 400.5, (width, [w for _, _, w in ws])
