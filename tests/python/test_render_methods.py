"""PdfEngine render methods: in-memory and file renders, the result
converters, hash files and page images."""

import hashlib
import os
import struct
import threading

import pytest

import _quirevane as q

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
HTML = "<h1>Title</h1><p>Some text in a paragraph.</p>"
TWO_PAGES = "<div style='height:700pt'>one</div><div style='height:700pt'>two</div>"


@pytest.fixture
def engine():
    return q.PdfEngine(font_dirs=[FONT_DIR])


def png_size(png):
    assert png.startswith(PNG_SIGNATURE)
    return struct.unpack(">II", png[16:24])


# --- render_pdf and hash files ---


def test_render_pdf_bytes_and_hash_file(engine, tmp_path):
    hash_path = tmp_path / "out.sha256"
    pdf = engine.render_pdf(HTML, "p { color: red }", str(hash_path))
    assert isinstance(pdf, bytes) and pdf.startswith(b"%PDF")
    content = hash_path.read_bytes()
    assert content == hashlib.sha256(pdf).hexdigest().encode("ascii")
    assert len(content) == 64
    # Equal input, equal bytes; None means no hash file.
    assert engine.render_pdf(HTML, "p { color: red }", None) == pdf
    assert engine.render_pdf(HTML, "p { color: red }") == pdf


def test_hash_file_replaces_a_longer_file(engine, tmp_path):
    hash_path = tmp_path / "h"
    hash_path.write_bytes(b"x" * 500)
    pdf = engine.render_pdf(HTML, "", deterministic_hash=str(hash_path))
    assert hash_path.read_bytes() == hashlib.sha256(pdf).hexdigest().encode()


@pytest.mark.parametrize("where", ["missing/dir/h.txt", ""])
def test_unwritable_hash_path_raises_and_returns_nothing(engine, tmp_path, where):
    target = str(tmp_path / where) if where else ""
    with pytest.raises(ValueError, match="^failed to write deterministic hash file: "):
        engine.render_pdf(HTML, "", target)
    assert os.listdir(tmp_path) == []


def test_failed_hash_write_leaves_no_partial_file(engine, tmp_path):
    # The target is a directory: nothing half-written may appear beside it.
    (tmp_path / "d").mkdir()
    with pytest.raises(ValueError, match="^failed to write deterministic hash file: "):
        engine.render_pdf(HTML, "", str(tmp_path / "d"))
    assert sorted(os.listdir(tmp_path)) == ["d"]
    assert os.listdir(tmp_path / "d") == []


@pytest.mark.parametrize(
    "kwargs, prefix",
    [
        ({"html": 1, "css": ""}, "argument 'html': "),
        ({"html": "", "css": b""}, "argument 'css': "),
        ({"html": "", "css": "", "deterministic_hash": 5}, "argument 'deterministic_hash': "),
    ],
)
def test_argument_type_errors_name_the_parameter(engine, kwargs, prefix):
    with pytest.raises(TypeError) as info:
        engine.render_pdf(**kwargs)
    assert str(info.value).startswith(prefix)


def test_lone_surrogate_is_a_unicode_error(engine):
    with pytest.raises(UnicodeEncodeError):
        engine.render_pdf("<p>x</p>", "p{}\udc80")


def test_text_signatures_and_empty_docs(engine):
    assert q.PdfEngine.render_pdf.__text_signature__ == "($self, html, css, deterministic_hash=None)"
    assert q.PdfEngine.render_image_pages_to_dir.__text_signature__ == (
        "($self, html, css, out_dir, dpi=150, stem=None)"
    )
    assert q.PdfEngine.document_metadata.__text_signature__ == "($self)"
    assert q.PdfEngine.render_pdf.__doc__ in (None, "")


@pytest.mark.parametrize(
    "html",
    [
        "",
        "<" * 5000,
        "<div>" * 3000,
        "<table><tr><td colspan=99999 rowspan=99999>x</td></tr></table>",
        "<p style='font-size:1e308px; width:-1e309px; margin:nan'>x</p>",
        "<svg width='1e30' height='1e30'><circle r='1e30'/></svg>",
        "<img src='/dev/zero'><img src='data:image/png;base64,AAAA'>",
        "\x00\ufffd<p>\u202e\u0301</p>",
    ],
)
def test_generated_html_never_crashes(engine, html):
    try:
        pdf = engine.render_pdf(html, "")
    except ValueError:
        return
    assert pdf.startswith(b"%PDF")


# --- converters ---


def test_page_data_dict_and_sum_formatting():
    e = q.PdfEngine(paginated_context={"amount": "sum", "tiny": "sum:3", "n": "count", "name": "every"})
    html = (
        "<p data-qv='amount=100.05;tiny=-0.005;n=1;name=a'>x</p>"
        "<p style='break-before: page' data-qv='amount=23.40;n=1;name=b'>y</p>"
    )
    pdf, data = e.render_pdf_with_page_data(html, "")
    assert pdf.startswith(b"%PDF")
    assert list(data) == ["page_count", "pages", "totals"]
    assert data["page_count"] == len(data["pages"]) == 2
    assert [list(p)[0] for p in data["pages"]] == ["page", "page"]
    assert [p["page"] for p in data["pages"]] == [1, 2]
    totals = data["totals"]
    assert totals["amount"] == {"op": "sum", "scale": 2, "value": 12345, "formatted": "123.45"}
    assert list(totals["amount"]) == ["op", "scale", "value", "formatted"]
    assert totals["tiny"] == {"op": "sum", "scale": 3, "value": -5, "formatted": "-0.005"}
    assert totals["n"] == {"op": "count", "value": 2} and list(totals["n"]) == ["op", "value"]
    assert totals["name"] == {"op": "every", "value": ["a", "b"]}
    assert data["pages"][1]["amount"]["formatted"] == "23.40"


def test_results_without_page_data_or_bindings(engine):
    pdf, data = engine.render_pdf_with_page_data(HTML, "")
    assert pdf.startswith(b"%PDF") and data is None
    pdf, data, bindings = engine.render_pdf_with_page_data_and_template_bindings(HTML, "")
    assert data is None and bindings is None
    pdf, data, bindings, glyphs = engine.render_pdf_with_page_data_and_template_bindings_and_glyph_report(
        HTML, ""
    )
    assert (data, bindings, glyphs) == (None, None, [])
    pdf, data, glyphs = engine.render_pdf_with_page_data_and_glyph_report(HTML, "")
    assert glyphs == []


def test_glyph_report_in_code_point_order_with_counts(engine):
    # Thai and CJK are not in DejaVu Sans; "\u4e2d" comes twice.
    pdf, glyphs = engine.render_pdf_with_glyph_report(
        "<p>\u4e2d \u0e01 \u4e2d</p>", "p { font-family: 'DejaVu Sans' }"
    )
    assert pdf.startswith(b"%PDF")
    assert [g["codepoint"] for g in glyphs] == [0x0E01, 0x4E2D]
    first = glyphs[0]
    assert list(first) == ["codepoint", "char", "fonts_tried", "count", "drawn_with"]
    assert first["drawn_with"] is None
    assert first["char"] == "\u0e01" and first["count"] == 1
    assert glyphs[1]["count"] == 2
    assert all(isinstance(f, str) for f in first["fonts_tried"]) and first["fonts_tried"]


def test_template_bindings_list_shape():
    e = q.PdfEngine(template_binding={"default_template_id": "base"})
    pdf, data, bindings = e.render_pdf_with_page_data_and_template_bindings(TWO_PAGES, "")
    assert [b["page"] for b in bindings] == [1, 2]
    assert list(bindings[0]) == ["page_index", "page", "page_template_name", "feature_hits", "template_id", "source"]
    assert bindings[0]["page_index"] == 0 and bindings[0]["template_id"] == "base"
    assert bindings[0]["source"] in ("feature", "page_template", "default")


# A page whose margins leave no frame: nothing can be placed.
NO_ROOM = "@page { size: 1pt 1pt; margin: 10pt }"


def test_engine_error_raises_value_error_not_a_tuple(engine):
    with pytest.raises(ValueError, match="^flowable cannot fit on any page: "):
        engine.render_pdf_with_page_data("<p>x</p>", NO_ROOM)


# --- render_pdf_to_file ---


def test_file_render_returns_size_and_hashes_the_file(engine, tmp_path):
    out = tmp_path / "doc.pdf"
    hash_path = tmp_path / "doc.sha"
    big = "<p>" + "Lorem ipsum dolor sit amet. " * 2000 + "</p>"
    n = engine.render_pdf_to_file(big, "", str(out), str(hash_path))
    data = out.read_bytes()
    assert n == len(data) > 8192 and data.startswith(b"%PDF")
    assert hash_path.read_text() == hashlib.sha256(data).hexdigest()
    assert sorted(os.listdir(tmp_path)) == ["doc.pdf", "doc.sha"]


def test_file_render_errors(engine, tmp_path):
    with pytest.raises(ValueError, match="^io error: "):
        engine.render_pdf_to_file(HTML, "", str(tmp_path / "no" / "x.pdf"), str(tmp_path / "h"))
    assert os.listdir(tmp_path) == []
    # A render that fails leaves no output file.
    with pytest.raises(ValueError, match="^flowable cannot fit"):
        engine.render_pdf_to_file(HTML, NO_ROOM, str(tmp_path / "x.pdf"), str(tmp_path / "h"))
    assert os.listdir(tmp_path) == []
    # A hash file that cannot be written is found before the output is
    # replaced: an earlier file at the output path stays as it was.
    (tmp_path / "ok.pdf").write_bytes(b"earlier")
    with pytest.raises(ValueError, match="^failed to write deterministic hash file: "):
        engine.render_pdf_to_file(HTML, "", str(tmp_path / "ok.pdf"), str(tmp_path / "no" / "h"))
    assert (tmp_path / "ok.pdf").read_bytes() == b"earlier"
    assert os.listdir(tmp_path) == ["ok.pdf"]


@pytest.mark.parametrize(
    "call",
    [
        lambda e, out, h: e.render_pdf_to_file(HTML, "", out, h),
        lambda e, out, h: e.render_pdf_batch_to_file([HTML], "", out, h),
        lambda e, out, h: e.render_pdf_batch_to_file_parallel([HTML, HTML], "", out, h),
        lambda e, out, h: e.render_pdf_batch_with_css_to_file([(HTML, "")], out, h),
    ],
)
def test_hash_path_that_names_the_output_is_refused(engine, tmp_path, call):
    out = tmp_path / "doc.pdf"
    out.write_bytes(b"earlier")
    os.symlink("doc.pdf", tmp_path / "link.pdf")
    for hash_path in [out, tmp_path / "link.pdf", tmp_path / "." / "doc.pdf"]:
        with pytest.raises(ValueError, match="^failed to write deterministic hash file: the hash path names the output"):
            call(engine, str(out), str(hash_path))
        assert out.read_bytes() == b"earlier"
    assert sorted(os.listdir(tmp_path)) == ["doc.pdf", "link.pdf"]


# --- images ---


def test_image_pages_default_and_zero_dpi(engine):
    default = engine.render_image_pages(TWO_PAGES, "")
    assert len(default) == 2
    # A4 at 150 dpi.
    assert png_size(default[0]) == (1240, 1754)
    assert engine.render_image_pages(TWO_PAGES, "", 0) == default
    assert png_size(engine.render_image_pages(HTML, "", dpi=72)[0]) == (595, 842)
    # A resolution whose pages cannot be held is an engine error, not a crash.
    with pytest.raises(ValueError, match="^invalid configuration: "):
        engine.render_image_pages(HTML, "", 2**32 - 1)


@pytest.mark.parametrize(
    "dpi, error, message",
    [
        (None, TypeError, "argument 'dpi': "),
        (-1, OverflowError, None),
        (2**32, OverflowError, "out of range integral type conversion attempted"),
        ("150", TypeError, "argument 'dpi': "),
    ],
)
def test_bad_dpi(engine, dpi, error, message):
    with pytest.raises(error) as info:
        engine.render_image_pages(HTML, "", dpi)
    assert type(info.value) is error
    if message is not None:
        assert str(info.value).startswith(message)


def test_image_pages_to_dir_names_and_stems(engine, tmp_path):
    out = tmp_path / "a" / "b"
    paths = engine.render_image_pages_to_dir(TWO_PAGES, "", str(out), dpi=20)
    assert paths == [str(out / "render_page1.png"), str(out / "render_page2.png")]
    assert all(open(p, "rb").read().startswith(PNG_SIGNATURE) for p in paths)
    assert engine.render_image_pages_to_dir(HTML, "", str(out), 20, "   ") == [str(out / "render_page1.png")]
    assert engine.render_image_pages_to_dir(HTML, "", str(out), 20, " s ") == [str(out / " s _page1.png")]
    # A second, shorter render leaves the extra page of the first.
    assert sorted(os.listdir(out)) == [" s _page1.png", "render_page1.png", "render_page2.png"]
    with pytest.raises(ValueError, match="^io error: "):
        engine.render_image_pages_to_dir(HTML, "", str(out), 20, "sub/x")


@pytest.mark.parametrize("stem", ["../x", "..", "sub/x", "a\\b", "/abs"])
def test_image_stems_cannot_leave_the_directory(engine, tmp_path, stem):
    out = tmp_path / "pages"
    pdf = str(tmp_path / "doc.pdf")
    engine.render_pdf_to_file(HTML, "", pdf)
    for call in [
        lambda: engine.render_image_pages_to_dir(HTML, "", str(out), 20, stem),
        lambda: engine.render_finalized_pdf_image_pages_to_dir(pdf, str(out), 20, stem),
    ]:
        with pytest.raises(ValueError, match=r'^io error: image stem must not contain a path separator or "\.\."'):
            call()
    assert sorted(os.listdir(tmp_path)) == ["doc.pdf"]


# --- threads ---


def test_setter_during_render_is_refused_while_another_render_proceeds(engine):
    # Rendering releases the interpreter lock with a shared borrow open.
    big = "<p>" + "word " * 40000 + "</p>"
    started = threading.Event()
    errors = []
    results = []

    def render():
        started.set()
        results.append(engine.render_pdf(big, ""))

    t = threading.Thread(target=render)
    t.start()
    started.wait()
    refused = 0
    other = None
    while t.is_alive():
        try:
            engine.document_lang = "de"
        except RuntimeError as e:
            errors.append(str(e))
            refused += 1
            if other is None:
                other = engine.render_pdf("<p>x</p>", "")
    t.join()
    assert results and results[0].startswith(b"%PDF")
    assert refused > 0
    assert set(errors) == {"Already borrowed"}
    assert other.startswith(b"%PDF")
    engine.document_lang = "de"
    assert engine.document_lang == "de"
