"""Hostile inputs end within bounds: each case runs in its own interpreter
under an address-space limit far below what the unbounded form needed, and
must finish with its result or a clean error naming the cap."""

import base64
import textwrap
import zlib

import pytest

from child_process import run_child
from pdf_fixtures import raw_pdf, stream

# Address space for one case: the interpreter, the module and its worker
# threads need a few hundred megabytes; the faults needed several gigabytes.
LIMIT_BYTES = 1200 << 20


def run_limited(code, tmp_path):
    """Runs `code` in a fresh interpreter with the module on its path and an
    address-space limit; returns its standard output."""
    prelude = textwrap.dedent(
        f"""
        import resource, sys
        resource.setrlimit(resource.RLIMIT_AS, ({LIMIT_BYTES}, {LIMIT_BYTES}))
        import _quirevane as q
        """
    )
    done = run_child(prelude, code, tmp_path, timeout=120)
    assert done.returncode == 0, done.stderr[-2000:]
    return done.stdout.strip()


def fan_out_svg(levels=10, width=10):
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><defs>']
    parts.append('<g id="l0"><rect width="1" height="1"/></g>')
    for i in range(1, levels + 1):
        parts.append(f'<g id="l{i}">' + f'<use href="#l{i - 1}"/>' * width + "</g>")
    parts.append(f'</defs><use href="#l{levels}"/></svg>')
    return "".join(parts)


@pytest.mark.parametrize("as_image", [False, True], ids=["inline", "data_uri"])
def test_svg_use_fan_out_stops_at_its_budget(tmp_path, as_image):
    svg = fan_out_svg()
    assert len(svg) < 3000
    if as_image:
        body = '<img width="100" height="100" src="data:image/svg+xml;base64,%s">' % base64.b64encode(
            svg.encode()
        ).decode()
    else:
        body = svg
    (tmp_path / "doc.html").write_text("<html><body>" + body + "</body></html>")
    out = run_limited(
        """
        pdf = q.PdfEngine().render_pdf(open("doc.html").read(), "")
        print(len(pdf))
        """,
        tmp_path,
    )
    # Ten to the tenth rectangles would take gigabytes; the budget keeps a
    # few tens of thousands.
    assert 1000 < int(out) < 4_000_000


def blank_png(side, bit_depth=1):
    """A blank grey PNG of side x side that compresses to almost nothing."""
    row = b"\0" * ((side * bit_depth + 7) // 8 + 1)
    co = zlib.compressobj(9)
    idat = b"".join(co.compress(row) for _ in range(side)) + co.flush()

    def chunk(kind, data):
        return (
            len(data).to_bytes(4, "big") + kind + data + (zlib.crc32(kind + data) & 0xFFFFFFFF).to_bytes(4, "big")
        )

    ihdr = side.to_bytes(4, "big") * 2 + bytes([bit_depth, 0, 0, 0, 0])
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


@pytest.mark.parametrize("method", ["render_pdf", "render_image_pages"])
def test_png_bomb_shown_small_is_refused_not_decoded(tmp_path, method):
    png = blank_png(16000)
    assert len(png) < 100_000  # 16000 x 16000 pixels: a gigabyte of RGBA
    html = '<img style="width:10px;height:10px" src="data:image/png;base64,%s">' % base64.b64encode(png).decode()
    (tmp_path / "doc.html").write_text(html)
    out = run_limited(
        f"""
        e = q.PdfEngine()
        html = open("doc.html").read()
        out = e.{method}(html, "", 72) if "{method}" == "render_image_pages" else e.{method}(html, "")
        print(len(out))
        """,
        tmp_path,
    )
    assert int(out) > 0


def one_page_pdf(content, resources=b"", extra=()):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << " + resources + b" >> /Contents 4 0 R >>",
        stream(b"/Filter /FlateDecode", zlib.compress(content, 9)),
    ]
    return raw_pdf(objects + list(extra))


def fan_out_forms_pdf(levels=10, width=10):
    # Form i (object 5 + i) draws form i - 1 ten times; the page draws the last.
    forms = []
    for i in range(levels + 1):
        if i == 0:
            forms.append(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100]", b"0 0 1 1 re f"))
        else:
            res = b"/Resources << /XObject << /X %d 0 R >> >>" % (5 + i - 1)
            forms.append(
                stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + res, b" ".join([b"/X Do"] * width))
            )
    return one_page_pdf(b"/X Do", b"/XObject << /X %d 0 R >>" % (5 + levels), forms)


def long_string_pdf(n=50_000_000):
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    return one_page_pdf(b"BT /F1 12 Tf 10 10 Td (" + b"A" * n + b") Tj ET", b"/Font << /F1 5 0 R >>", [font])


@pytest.mark.parametrize(
    "make, message",
    [
        # Each draw of a form with a box records its clip: the page's command
        # budget is spent before its form budget.
        (fan_out_forms_pdf, "pdf raster error: more than 1000000 draw commands on a page"),
        (long_string_pdf, "pdf raster error: more than 4194304 bytes of text shown on a page"),
    ],
    ids=["forms_fan_out", "long_string"],
)
def test_pdf_raster_bombs_fail_at_their_caps(tmp_path, make, message):
    (tmp_path / "bomb.pdf").write_bytes(make())
    out = run_limited(
        """
        try:
            q.PdfEngine().render_finalized_pdf_image_pages("bomb.pdf", 72)
            print("rendered")
        except ValueError as e:
            print(e)
        """,
        tmp_path,
    )
    assert out == "invalid configuration: " + message


def test_pdf_text_extraction_stops_at_the_form_cap(tmp_path):
    (tmp_path / "bomb.pdf").write_bytes(fan_out_forms_pdf())
    out = run_limited(
        """
        report = q.extract_pdf_page_texts("bomb.pdf")
        print(repr(report))
        """,
        tmp_path,
    )
    assert "more than 100000 forms drawn" in out


def inflating(total, chunk=1 << 20):
    co = zlib.compressobj(1)
    block = b"\0" * chunk
    return b"".join(co.compress(block) for _ in range(total // chunk)) + co.flush()


def stamp_inputs(tmp_path, template):
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>"
    overlay = raw_pdf(
        [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page, stream(b"", b"")]
    )
    (tmp_path / "overlay.pdf").write_bytes(overlay)
    (tmp_path / "template.pdf").write_bytes(template(page))


@pytest.mark.parametrize(
    "template, bomb_object",
    [
        # Metadata is written uncompressed, so the writer would inflate it.
        (
            lambda page: raw_pdf(
                [
                    b"<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>",
                    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    page,
                    stream(b"", b"0 0 1 1 re f"),
                    stream(b"/Type /Metadata /Subtype /XML /Filter /FlateDecode", inflating(300 << 20)),
                ]
            ),
            5,
        ),
        # Two filters are decoded to be compressed again as one.
        (
            lambda page: raw_pdf(
                [
                    b"<< /Type /Catalog /Pages 2 0 R >>",
                    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    page,
                    stream(b"/Filter [/FlateDecode /FlateDecode]", zlib.compress(inflating(2 << 30), 9)),
                ]
            ),
            4,
        ),
    ],
    ids=["metadata", "double_flate"],
)
def test_stamp_template_bombs_fail_before_the_writer_inflates_them(tmp_path, template, bomb_object):
    stamp_inputs(tmp_path, template)
    out = run_limited(
        """
        try:
            q.finalize_stamp_pdf("template.pdf", "overlay.pdf", "out.pdf")
            print("written")
        except ValueError as e:
            print(e)
        """,
        tmp_path,
    )
    assert out == (
        "invalid configuration: pdf compose error: stream %d 0 decodes to more than 268435456 bytes" % bomb_object
    )
    assert not (tmp_path / "out.pdf").exists()


def test_running_out_of_memory_raises_memory_error(tmp_path):
    # A page whose content (within the caps) cannot be held under a tight
    # address-space limit: each reader reports MemoryError, not a broken file.
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>"
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page]
    (tmp_path / "big.pdf").write_bytes(raw_pdf(objects + [stream(b"/Filter /FlateDecode", inflating(200 << 20))]))
    (tmp_path / "small.pdf").write_bytes(raw_pdf(objects + [stream(b"", b"0 0 1 1 re f")]))
    out = run_limited(
        """
        resource.setrlimit(resource.RLIMIT_AS, (280 << 20, 280 << 20))
        for call in [
            lambda: q.extract_pdf_page_texts("big.pdf"),
            lambda: q.PdfEngine().render_finalized_pdf_image_pages("big.pdf", 10),
            lambda: q.finalize_stamp_pdf("small.pdf", "big.pdf", "out.pdf"),
        ]:
            try:
                call()
                print("done")
            except MemoryError:
                print("MemoryError")
        """,
        tmp_path,
    )
    assert out.split() == ["MemoryError"] * 3


@pytest.mark.parametrize("prop,tag", [("box-shadow", "div"), ("text-shadow", "p")])
def test_ten_thousand_shadows_on_thirty_boxes_render_and_page_images_end_cleanly(tmp_path, prop, tag):
    # Each box draws the first thousand shadows of its list; the rest cost
    # nothing, and running short of memory inside the shadow painters (which
    # restore the canvas state from destructors) ends cleanly, not in abort.
    css = "%s{%s:%s}" % (tag, prop, ",".join(["1px 1px 5px red"] * 10_000))
    (tmp_path / "doc.css").write_text(css)
    (tmp_path / "doc.html").write_text("<%s>shadowed</%s>" % (tag, tag) * 30)
    out = run_limited(
        """
        html, css = open("doc.html").read(), open("doc.css").read()
        pdf = q.PdfEngine().render_pdf(html, css)
        print(len(pdf))
        resource.setrlimit(resource.RLIMIT_AS, (400 << 20, 400 << 20))
        try:
            q.PdfEngine().render_image_pages(html * 20, css, 72)
            print("done")
        except MemoryError:
            print("MemoryError")
        """,
        tmp_path,
    )
    size, second = out.split()
    assert 1000 < int(size) < 200_000_000
    assert second in ("done", "MemoryError")
