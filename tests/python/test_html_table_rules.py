"""Tables and the HTML rules around them as both peers lay them out: the
presentational attributes of tables (below every author rule), declared
column widths, table heights as minimums, nested tables' min-content, row
and row-group backgrounds, `pre` endings and wrapping, the hidden attribute
and list types. Read back with pdftotext -bbox and pdftoppm; the expected
positions are those WeasyPrint (with presentational hints) and Chromium
agree on, within 1 pt."""

import subprocess

import pytest

import _quirevane as q
from pdf_fixtures import need, words_bbox as words
from pdf_raster_support import decode_ppm

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"]
# No page margin, no body margin, and the peers' cell padding and border
# spacing taken away, so that positions compare one to one.
BASE_CSS = ("@page { size: A4; margin: 0 } body { margin: 0; font-family: 'DejaVu Sans'; font-size: 12pt }"
            " table { border-spacing: 0 } td, th { padding: 0 }")


def render(tmp_path, html, css=BASE_CSS):
    path = tmp_path / "out.pdf"
    q.PdfEngine(font_dirs=FONT_DIRS).render_pdf_to_file(html, css, str(path))
    return path


def word(found, text):
    hits = [w for w in found if w[5] == text]
    assert hits, f"{text!r} not among {[w[5] for w in found]}"
    return hits[0]


def pixels(path, tmp_path):
    need("pdftoppm")
    subprocess.run(["pdftoppm", "-r", "72", "-f", "1", "-l", "1", str(path), str(tmp_path / "page")], check=True,
                   capture_output=True)
    return decode_ppm(sorted(tmp_path.glob("page*.ppm"))[0].read_bytes())


# (html, word, expected x_min, expected y_min or None)
ATTRIBUTE_CASES = [
    # cellpadding pads every cell (20 px = 15 pt); td width is the content
    # width of its column (100 px + 2 x 20 px = 105 pt before BBB's padding).
    ("<table width=300 cellpadding=20 style='border-spacing:0'><tr><td width=100 style='padding:20px'>AAA"
     "<td style='padding:20px'>BBB</table>", "BBB", 120.0, 15.0),
    # An author rule beats the attribute: td { padding: 0 } of BASE_CSS.
    ("<table width=300 cellpadding=20><tr><td width=100>AAA<td>BBB</table>", "AAA", 0.0, 0.0),
    ("<table width=300 cellpadding=20><tr><td width=100>AAA<td>BBB</table>", "BBB", 75.0, 0.0),
    # A width attribute of the table: 300 px = 225 pt, shared by two cells,
    # the second one declared 100 px.
    ("<table width=300><tr><td>AAA<td width=100>BBB</table>", "BBB", 150.0, None),
    # Percentages; a value that does not parse is ignored.
    ("<table width='50%'><tr><td>AAA<td width=50%>BBB</table>", "BBB", 148.8, None),
    ("<table width=300><tr><td>AAA<td width=junk>BBB</table>", "AAA", 0.0, None),
    # align=center centres a table of a known width.
    ("<table width=200 align=center><tr><td>AAA</table>", "AAA", 222.6, None),
    # valign on a row, inherited by its cells; on the cell itself.
    ("<table><tr valign=bottom><td height=100>AAA<td>BBB</table>", "BBB", None, 61.0),
    ("<table><tr><td height=100>AAA<td valign=bottom>BBB</table>", "BBB", None, 61.0),
]


@pytest.mark.parametrize("html,text,x,y", ATTRIBUTE_CASES)
def test_presentational_attributes_place_cells(tmp_path, html, text, x, y):
    w = word(words(render(tmp_path, "<html><body>" + html + "</body></html>")), text)
    if x is not None:
        assert abs(w[1] - x) <= 1.0, w
    if y is not None:
        assert abs(w[2] - y) <= 1.5, w


def test_cellspacing_without_author_rule(tmp_path):
    css = "@page { size: A4; margin: 0 } body { margin: 0; font-family: 'DejaVu Sans'; font-size: 12pt }"
    # 10 px = 7.5 pt around the cell; the second cell 7.5 pt after the first.
    found = words(render(tmp_path, "<html><body><table cellspacing=10><tr><td>AAA<td>BBB</table></body></html>",
                         css))
    aaa, bbb = word(found, "AAA"), word(found, "BBB")
    assert abs(aaa[1] - 7.5) <= 1.0 and abs(aaa[2] - 7.5) <= 1.5
    assert bbb[1] >= aaa[3] + 7.5


def test_bgcolor_and_border_attributes_paint(tmp_path):
    html = ("<table width=200 bgcolor=#ff0000><tr><td height=50>A</table>"
            "<table width=200 border=4><tr><td bgcolor=00ff00 height=50>B</table>"
            "<table width=200><tr bgcolor=blue><td height=50>C</table>")
    at = pixels(render(tmp_path, "<html><body>" + html + "</body></html>"), tmp_path).pixel

    assert at(100, 20) == (255, 0, 0)
    # Inside the 4 px border of the second table and its cell's 1 px border.
    assert at(100, 37 + 20) == (0, 255, 0)
    assert at(100, 37 + 45 + 20) == (0, 0, 255)
    # The table border is drawn (grey, whatever shade the style gives).
    r, g, b = at(100, 38)
    assert (r, g, b) != (255, 255, 255)


def test_declared_columns_keep_their_width(tmp_path):
    html = ("<table style='width:100%'><tr><th style='text-align:left'>Item</th>"
            "<th style='width:50px;text-align:left'>Qty</th><th style='width:80px;text-align:left'>Price</th></tr>"
            "<tr><td>Widget</td><td>2</td><td>10.00</td></tr></table>")
    found = words(render(tmp_path, "<html><body>" + html + "</body></html>"))
    # Both peers: Qty at 497.8 pt, Price at 535.3 pt (50 px and 80 px wide).
    assert abs(word(found, "Qty")[1] - 497.8) <= 1.0
    assert abs(word(found, "2")[1] - 497.8) <= 1.0
    assert abs(word(found, "Price")[1] - 535.3) <= 1.0
    # Every column declared: they all grow, in proportion.
    html = "<table style='width:400px'><tr><td style='width:50px'>A</td><td style='width:150px'>B</td></tr></table>"
    found = words(render(tmp_path, "<html><body>" + html + "</body></html>"))
    assert abs(word(found, "B")[1] - 75.0) <= 1.0


def test_table_height_is_a_minimum(tmp_path):
    html = ("<table style='width:100%;height:30px'><tr><td style='font-size:60px;width:60px'>G<td>cell</table>"
            "<div>NEXT</div>"
            "<table style='width:100%;height:100px'><tr><td>short</table><div>AFTER</div>")
    found = words(render(tmp_path, "<html><body>" + html + "</body></html>"))
    g = word(found, "G")
    nxt = word(found, "NEXT")
    assert nxt[2] >= g[4] - 1.0, (g, nxt)
    # A table shorter than its height still takes it: 100 px = 75 pt.
    assert abs(word(found, "AFTER")[2] - (word(found, "short")[2] + 75.0)) <= 1.5


def test_nested_auto_table_keeps_words(tmp_path):
    long_text = " ".join(["lorem ipsum dolor sit amet consectetur adipiscing elit"] * 3)
    html = ("<table style='width:100%'><tr><td><table><tr><td>Invoice number</td><td>2026-0042</td></tr></table>"
            f"</td><td>{long_text}</td></tr></table>")
    found = [w[5] for w in words(render(tmp_path, "<html><body>" + html + "</body></html>"))]
    assert "Invoice" in found and "number" in found
    # Whole, or broken at its hyphen as a peer does.
    assert "2026-0042" in found or ("2026-" in found and "0042" in found), found


def test_row_and_group_backgrounds_paint(tmp_path):
    # Rows 30 pt tall: 30 pixels at 72 dpi.
    html = ("<table style='width:300px'><thead style='background:#00ff00'><tr><th style='height:30pt'>H</th></tr>"
            "</thead><tbody><tr style='background:#0000ff'><td style='height:30pt'>a</td></tr>"
            "<tr><td style='height:30pt;background:#ff0000'>b</td></tr><tr><td style='height:30pt'>c</td></tr>"
            "</tbody></table>")
    at = pixels(render(tmp_path, "<html><body>" + html + "</body></html>"), tmp_path).pixel

    assert at(150, 15) == (0, 255, 0)
    assert at(150, 30 + 15) == (0, 0, 255)
    # A cell's own background stays on top; a plain row shows none.
    assert at(150, 60 + 15) == (255, 0, 0)
    assert at(150, 90 + 15) == (255, 255, 255)


def test_pre_ends_at_its_last_line_and_wraps_as_styled(tmp_path):
    html = "<pre>\n$ objdump -p foo\n</pre><div>AFTER</div>"
    found = words(render(tmp_path, "<html><body>" + html + "</body></html>"))
    # One line of 12 pt text (line height 1.2): the next block starts 14.4 pt lower.
    assert word(found, "AFTER")[2] - word(found, "objdump")[2] <= 15.5
    long_line = " ".join(["wrapping%02d" % i for i in range(40)])
    for mode in ["pre-wrap", "pre-line", "break-spaces"]:
        found = words(render(tmp_path, f"<html><body><pre style='white-space:{mode}'>{long_line}</pre></body></html>"))
        assert max(w[3] for w in found) <= 595.3, mode
        assert len({round(w[2]) for w in found}) > 1, mode
    # pre itself keeps the line whole.
    found = words(render(tmp_path, f"<html><body><pre>{long_line}</pre></body></html>"))
    assert len({round(w[2]) for w in found}) == 1


@pytest.mark.parametrize("html,shown,gone", [
    ("<div hidden>Secret</div><p>Open</p>", ["Open"], ["Secret"]),
    ("<p>Open <span hidden>Secret</span></p>", ["Open"], ["Secret"]),
    ("<table><tr><td>Open<td hidden>Secret</table>", ["Open"], ["Secret"]),
    ("<table><tr><td>Open<tr hidden><td>Secret</table>", ["Open"], ["Secret"]),
    # An author display wins over the attribute.
    ("<div hidden style='display:block'>Shown</div>", ["Shown"], []),
])
def test_hidden_attribute(tmp_path, html, shown, gone):
    found = [w[5] for w in words(render(tmp_path, "<html><body>" + html + "<p>end</p></body></html>"))]
    for s in shown:
        assert s in found
    for g in gone:
        assert g not in found


@pytest.mark.parametrize("html,expected", [
    ('<ol type="a"><li>one<ul><li>inner</li></ul></li></ol>', ["a.", "◦"]),
    ('<ol type="A"><li>x<ol type="i"><li>y</li></ol></li></ol>', ["A.", "i."]),
    ('<ol type="i"><li>x<ol><li>y</li></ol></li></ol>', ["i.", "1."]),
    ('<ul><li>x<ul><li>y<ul><li>z</li></ul></li></ul></li></ul>', ["•", "◦", "■"]),
    ('<ol><li type="a">x</li><li>y</li></ol>', ["a.", "2."]),
    # An author list style wins over the attribute.
    ('<ol type="a" style="list-style-type:upper-roman"><li>x</li></ol>', ["I."]),
])
def test_list_markers_come_from_each_lists_own_type(tmp_path, html, expected):
    found = [w[5] for w in words(render(tmp_path, "<html><body>" + html + "</body></html>"))]
    # A bullet may run into its item's word in the extracted text.
    found = [w[0] if w[0] in "•◦■" else w for w in found]
    markers = [w for w in found if w not in ("one", "inner", "x", "y", "z")]
    assert markers == expected, found


def test_cell_align_stays_out_of_nested_tables(tmp_path):
    html = ("<table style='width:100%'><tr><td align=center>Centred"
            "<table style='width:100%'><tr><td>Nested</td></tr></table></td></tr></table>"
            "<div style='text-align:center'><table style='width:100%'><tr><td>Inherited</td></tr></table></div>")
    found = words(render(tmp_path, "<html><body>" + html + "</body></html>"))
    assert word(found, "Centred")[1] > 200
    assert word(found, "Nested")[1] <= 1.0
    # An author's alignment still reaches the cells of a table inside it.
    assert word(found, "Inherited")[1] > 200


def blue_runs(img, y):
    runs, start = [], None
    for x in range(img.width + 1):
        p = img.pixel(x, y) if x < img.width else (255, 255, 255)
        blue = p[2] > 200 and p[0] < 60 and p[1] < 60
        if blue and start is None:
            start = x
        elif not blue and start is not None:
            runs.append((start, x))
            start = None
    return runs


@pytest.mark.parametrize("html,runs", [
    # 400 px = 300 pt; half of it, once.
    ("<div style='width:400px'><span style='display:inline-block;width:50%;height:30px;background:blue'></span>"
     "</div>", [(0, 150)]),
    # Two 48% columns side by side, each 48% of the 400 px row.
    ("<div style='width:400px'><div style='display:inline-block;width:48%;height:30px;background:blue'></div>"
     "<div style='display:inline-block;width:48%;height:30px;background:blue;margin-left:2%'></div></div>",
     [(0, 144), (150, 294)]),
    # A fixed width is unchanged.
    ("<div style='width:400px'><span style='display:inline-block;width:100px;height:30px;background:blue'>"
     "</span></div>", [(0, 75)]),
])
def test_percentage_inline_block_widths(tmp_path, html, runs):
    img = pixels(render(tmp_path, "<html><body>" + html + "</body></html>"), tmp_path)
    found = blue_runs(img, 10)
    assert len(found) == len(runs), found
    for (a, b), (c, d) in zip(found, runs):
        assert abs(a - c) <= 1 and abs(b - d) <= 1, found


def blue_png(width, height):
    import struct
    import zlib
    raw = b"".join(b"\x00" + b"\x00\x00\xff" * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


@pytest.mark.parametrize("between,gaps", [(" ", True), ("\n  ", True), ("", False)])
def test_space_between_inline_images_is_kept(tmp_path, between, gaps):
    import base64
    src = "data:image/png;base64," + base64.b64encode(blue_png(40, 20)).decode()
    img = f"<img src='{src}'>"
    html = f"<html><body><p>{img}{between}{img}{between}{img}</p><div>after</div></body></html>"
    runs = blue_runs(pixels(render(tmp_path, html), tmp_path), 8)
    # 40 px images are 30 pt wide.
    if gaps:
        assert len(runs) == 3, runs
        assert all(abs((b - a) - 30) <= 1 for a, b in runs), runs
        assert all(2 <= runs[i + 1][0] - runs[i][1] <= 6 for i in range(2)), runs
    else:
        assert len(runs) == 1 and runs[0][0] == 0 and abs(runs[0][1] - 90) <= 1, runs


@pytest.mark.parametrize("before,first_page", [
    ("<p>Masthead</p>", 628),
    ("<div style='height:200pt'>Masthead</div>", 496),
])
def test_row_taller_than_a_page_is_cut_where_it_stands(tmp_path, before, first_page):
    # Seventy lines in one cell do not fit a page: moving the row to the next
    # page would leave this one empty and cut the row all the same. The words
    # on the first page are Chromium's for the same document (eleven words a
    # line, so a line more or less is within the bounds).
    lines = "".join(f"<p style='margin:0'>Paragraph {i} with some words in it to fill the line.</p>"
                    for i in range(70))
    found = words(render(tmp_path, before + "<table><tr><td>" + lines + "</td></tr></table>"))
    per_page = {}
    for w in found:
        per_page[w[0]] = per_page.get(w[0], 0) + 1
    assert sorted(per_page) == [1, 2]
    assert word(found, "Masthead")[0] == 1
    assert abs(per_page[1] - first_page) <= 11
    assert per_page[1] + per_page[2] == 1 + 70 * 11


# A fixed line height: the peers' `normal` is the font's, ours 1.2.
TOP_CSS = BASE_CSS + " td, th { vertical-align: top; line-height: 14pt }"
CV_ROWS = ("<tr><td>Name<td>Zhang Wei<td rowspan=4><div style='width:60px;height:100px'></div></tr>"
           "<tr><td>Born<td>1990</tr><tr><td>City<td>Shanghai</tr><tr><td>Mail<td>zw@example.com</tr>")


@pytest.mark.parametrize("html,tops", [
    # Four rows beside a 75 pt photo share its height: 18.75 pt each (both
    # peers put the row after it at 75 pt; Chromium spreads evenly).
    ("<table>" + CV_ROWS + "<tr><td>After<td>row</tr></table>",
     {"Name": 0, "Born": 18.75, "City": 37.5, "Mail": 56.25, "After": 75}),
    # A row of a declared height keeps it; the others take what the 150 pt
    # box lacks (Chromium's tops; the next row at 150 pt as both peers).
    ("<table><tr><td>Aaa<td rowspan=3><div style='width:60px;height:200px'></div></tr>"
     "<tr><td style='height:80px'>Bbb</tr><tr><td>Ccc</tr><tr><td>Ddd</tr></table>",
     {"Aaa": 0, "Bbb": 45, "Ccc": 105, "Ddd": 150}),
    # Rows taller than the spanning cell keep their own heights.
    ("<table><tr><td>One<td rowspan=2>S</tr><tr><td style='height:40px'>Two</tr><tr><td>Three</tr></table>",
     {"One": 0, "S": 0, "Two": 14, "Three": 44}),
])
def test_row_span_height_is_shared_over_its_rows(tmp_path, html, tops):
    found = words(render(tmp_path, "<html><body>" + html + "</body></html>", TOP_CSS))
    for text, y in tops.items():
        w = word(found, text)
        assert w[0] == 1 and abs(w[2] - y) <= 1.0, (text, w)


def test_row_span_box_is_drawn_once_over_its_rows(tmp_path):
    # The spanning cell's background covers its four rows (75 pt) and no more.
    html = CV_ROWS.replace("<td rowspan=4>", "<td rowspan=4 style='background:#0000ff'>")
    img = pixels(render(tmp_path, "<html><body><table>" + html + "<tr><td>After<td>row</tr></table></body></html>",
                        TOP_CSS), tmp_path)
    column = [y for y in range(0, 120) if blue_runs(img, y)]
    assert column and column[0] <= 1 and abs(column[-1] - 74) <= 1, column


def test_page_break_does_not_part_a_row_span(tmp_path):
    # The frame ends inside the span: its rows go on to the next page
    # together, the box whole (both peers cut the box instead).
    css = TOP_CSS.replace("size: A4", "size: 297.6pt 419.5pt")
    rows = ("<tr><td>Aaa<td>x</tr><tr><td>Bbb<td rowspan=3><div style='width:60px;height:60px'></div></tr>"
            "<tr><td>Ccc</tr><tr><td>Ddd</tr>" + "<tr><td>Eee<td>y</tr>" * 30)
    found = words(render(tmp_path, "<html><body><div style='height:500px'></div><table>" + rows +
                         "</table></body></html>", css))
    assert word(found, "Aaa")[0] == 1
    for text, y in {"Bbb": 0, "Ccc": 15, "Ddd": 30}.items():
        w = word(found, text)
        assert w[0] == 2 and abs(w[2] - y) <= 1.0, (text, w)


@pytest.mark.parametrize("cell_css", ["", "td { border: 1px solid #999 }"])
def test_wide_collapsed_outer_border_keeps_words_whole(tmp_path, cell_css):
    # An 18 cm table with 2 cm and 3 cm collapsed borders: the amount stays
    # one word, inside the right border (both peers); the first column's
    # text starts after the whole left border, as in both peers.
    css = ("@page { size: A4; margin: 1cm } body { margin: 0; font-family: 'DejaVu Sans'; font-size: 12pt }"
           " td { padding: 0 } " + cell_css)
    html = ("<html><body><table style='width:18cm;border-collapse:collapse;border:solid #ccc;"
            "border-width:2cm 3cm'><tr><td>Description of the services rendered in the period</td>"
            "<td>Qty</td><td>€10,545.00</td></tr><tr><td>Total</td><td>1</td><td>€10,545.00</td></tr>"
            "</table></body></html>")
    found = words(render(tmp_path, html, css))
    # Cells have no padding: "Qty" and the amount beside it read as one word.
    amounts = [w for w in found if w[5].endswith("€10,545.00")]
    assert len(amounts) == 2, [w[5] for w in found]
    cm = 72 / 2.54
    for w in amounts:
        assert w[3] <= cm + 18 * cm - 3 * cm + 1.0, w
    assert abs(word(found, "Description")[1] - 4 * cm) <= 1.5
    assert abs(word(found, "Description")[2] - 3 * cm) <= 1.5


def pages_of_words(path):
    return {w[5]: w[0] for w in words(path)}


BREAK_CSS = ("@page { size: 300pt 300pt; margin: 0 } body { margin: 0; font-family: 'DejaVu Sans';"
             " font-size: 12pt } p, h2 { margin: 0; font-size: 12pt; line-height: 20pt }")


def fillers(n):
    return "".join(f"<p>Filler{i}</p>" for i in range(1, n + 1))


AVOID = "<h2 style='break-after:avoid'>{}</h2>"


@pytest.mark.parametrize("html,pages", [
    # Fifteen 20 pt lines a page. A block kept whole inside a container
    # that is cut goes on whole to the next page.
    ("<div>" + fillers(12) + "<div style='break-inside:avoid'>" +
     "".join(f"<p>Keep{i}</p>" for i in range(1, 6)) + "</div><p>After</p></div>",
     {"Filler12": 1, "Keep1": 2, "Keep5": 2, "After": 2}),
    # A heading that asks to stay with the next box, inside a section.
    ("<section>" + fillers(14) + AVOID.format("Heading") + "<p>Body1</p><p>Body2</p></section>",
     {"Filler14": 1, "Heading": 2, "Body1": 2}),
    # Two such headings in a row go on together, in a section or not.
    ("<section>" + fillers(13) + AVOID.format("HeadOne") + AVOID.format("HeadTwo") + "<p>Body1</p></section>",
     {"Filler13": 1, "HeadOne": 2, "HeadTwo": 2, "Body1": 2}),
    (fillers(13) + AVOID.format("HeadOne") + AVOID.format("HeadTwo") + "<p>Body1</p>",
     {"Filler13": 1, "HeadOne": 2, "HeadTwo": 2, "Body1": 2}),
    # Two levels down, the heading still moves on with its paragraph.
    ("<div><section>" + fillers(14) + AVOID.format("Heading") + "<p>Body1</p></section></div>",
     {"Filler14": 1, "Heading": 2, "Body1": 2}),
    # A chain that fills a page of its own is cut all the same.
    ("<section>" + "".join(AVOID.format(f"H{i}") for i in range(1, 17)) + "</section>",
     {"H1": 1, "H14": 1, "H16": 2}),
])
def test_break_avoid_holds_at_any_depth(tmp_path, html, pages):
    # Pages per word as both peers give them.
    found = pages_of_words(render(tmp_path, "<html><body>" + html + "</body></html>", BREAK_CSS))
    assert {w: found.get(w) for w in pages} == pages


def css_cell(text, css=""):
    return f"<span style='display:table-cell;{css}'>{text}</span>"


def css_row(*cells):
    return "<span style='display:table-row'>" + "".join(cells) + "</span>"


# An inline table made of CSS display values, around "{}".
CSS_TABLE = "<span style='display:inline-table;border:1px solid red'>{}</span>"
CSS_CELLS = css_cell("AA") + css_cell("BB")
INLINE_FLEX = "<span style='display:inline-flex;border:1px solid red'><span>F1</span><span>F2</span></span>"


@pytest.mark.parametrize("html,before,inner,after,positions", [
    # The inline box sits in the line between the words, as wide as its
    # content (x positions as Chromium gives them; WeasyPrint agrees for
    # the inline table within 1.5 pt).
    ("<p>x <table style='display:inline-table;border:1px solid red'><tr><td>AA</td><td>BB</td></tr></table> y</p>",
     "x", "AABB", "y", (11.67, 49.46)),
    ("<div>a <div style='display:inline-flex;border:1px solid red'><span>F1</span><span>F2</span></div> b</div>",
     "a", "F1F2", "b", (11.92, 45.57)),
    ("<div>c <div style='display:inline-grid;border:1px solid red'><span>G1</span></div> d</div>",
     "c", "G1", "d", (11.17, 32.67)),
    # Tables made of CSS display values alone: cells straight in the
    # table, cells in a row, div boxes, and the table in a flex item.
    ("<p>x " + CSS_TABLE.format(CSS_CELLS) + " y</p>", "x", "AABB", "y", (11.67, 49.46)),
    ("<p>x " + CSS_TABLE.format(css_row(CSS_CELLS)) + " y</p>", "x", "AABB", "y", (11.67, 49.46)),
    ("<div>x <div style='display:inline-table;border:1px solid red'><div style='display:table-cell'>AA</div>"
     "<div style='display:table-cell'>BB</div></div> y</div>", "x", "AABB", "y", (11.67, 49.46)),
    ("<div style='display:flex'><div>x " + CSS_TABLE.format(CSS_CELLS) + " y</div></div>", "x", "AABB", "y",
     (11.67, 49.46)),
    # Inline flex and grid boxes on a span, in a table cell and in a flex
    # item.
    ("<p>a " + INLINE_FLEX + " b</p>", "a", "F1F2", "b", (11.92, 45.57)),
    ("<table><tr><td>a " + INLINE_FLEX + " b</td></tr></table>", "a", "F1F2", "b", (11.92, 45.57)),
    ("<table><tr><td>c <span style='display:inline-grid;border:1px solid red'><span>G1</span></span> d</td></tr>"
     "</table>", "c", "G1", "d", (11.17, 32.67)),
    ("<div style='display:flex'><div>a " + INLINE_FLEX + " b</div></div>", "a", "F1F2", "b", (11.92, 45.57)),
])
def test_inline_level_tables_grids_and_flex_boxes_stay_in_the_line(tmp_path, html, before, inner, after, positions):
    found = words(render(tmp_path, "<html><body>" + html + "</body></html>"))
    first, box, last = word(found, before), word(found, inner), word(found, after)
    # One line: the words share a baseline, the box's text within a line.
    assert abs(first[4] - last[4]) <= 0.5 and abs(first[2] - box[2]) <= 5, (first, box, last)
    assert abs(box[1] - positions[0]) <= 1.0, box
    assert abs(last[1] - positions[1]) <= 1.0, last



@pytest.mark.parametrize("table,lefts", [
    # Each column as wide as its widest cell, in every row.
    ("<span style='display:inline-table'>" + css_row(css_cell("a", "padding-right:6px"), css_cell("bbbbbb")) +
     css_row(css_cell("cccc", "padding-right:6px"), css_cell("d")) + "</span>",
     {"a": 10.9, "cccc": 10.9, "bbbbbb": 41.8, "d": 41.8, "y": 91.3}),
    # The table's and the cells' borders and padding count in its width.
    ("<span style='display:inline-table;border:2px solid red;padding:3px'>" + css_cell("a", "padding:0 6px") +
     css_cell("b", "border:1px solid blue") + "</span>", {"a": 19.2, "b": 31.8, "y": 47.7}),
    # A cell's declared width, with content or border box sizing.
    ("<span style='display:inline-table'>" + css_cell("AA", "width:50px") + css_cell("BB") + "</span>",
     {"AA": 10.9, "BB": 48.4, "y": 68.7}),
    ("<span style='display:inline-table'>" + css_cell("AA", "width:50px;padding:0 5px;box-sizing:border-box") +
     css_cell("BB") + "</span>", {"AA": 14.7, "BB": 48.4, "y": 68.7}),
])
def test_css_inline_table_is_as_wide_as_its_columns(tmp_path, table, lefts):
    # x positions as Chromium gives them: the table between x and y in the
    # line, its columns lined up.
    found = words(render(tmp_path, "<html><body><p>x " + table + " y</p></body></html>"))
    assert abs(word(found, "x")[1]) <= 0.5
    for text, x in lefts.items():
        assert abs(word(found, text)[1] - x) <= 1.0, (text, [(w[5], w[1]) for w in found])


@pytest.mark.parametrize("html,lefts", [
    # An empty inline box takes no room and keeps the line, with the
    # spaces on both sides of it (x positions as Chromium gives them).
    ("<p>x <span style='display:inline-block'></span> y</p>", {"x": 0.0, "y": 14.7}),
    ("<p>x <span class='mark' style='display:inline-block'></span> y</p>", {"x": 0.0, "y": 14.7}),
    ("<p>x <span style='display:inline-table'></span> y</p>", {"x": 0.0, "y": 14.7}),
    # Still an item of a flex row: the gaps on both sides of it stay.
    ("<div style='display:flex;gap:10px'><span>a</span><span style='display:inline-block'></span><span>b</span></div>",
     {"a": 0.0, "b": 22.4}),
])
def test_empty_inline_box_keeps_the_line(tmp_path, html, lefts):
    found = words(render(tmp_path, "<html><body>" + html + "</body></html>"))
    assert len({round(w[4]) for w in found}) == 1, found
    for text, x in lefts.items():
        assert abs(word(found, text)[1] - x) <= 1.0, (text, found)
