"""Readers of existing PDF files on hostile input: each case runs in its own
interpreter under an address-space limit well below what the unbounded
forms took, and ends with its result or a clean error naming the bound."""

import os
import subprocess
import textwrap
import zlib

import pytest

from child_process import run_child
from pdf_fixtures import raw_pdf, stream

# The interpreter, the module and its worker threads fit in a few hundred
# megabytes; the faults took one to several gigabytes.
LIMIT_BYTES = 600 << 20


def run_limited(code, tmp_path):
    prelude = textwrap.dedent(
        f"""
        import resource
        resource.setrlimit(resource.RLIMIT_AS, ({LIMIT_BYTES}, {LIMIT_BYTES}))
        import _quirevane as q

        def outcome(call):
            try:
                call()
                return "ok"
            except Exception as e:
                return type(e).__name__ + ": " + str(e)
        """
    )
    done = run_child(prelude, code, tmp_path, timeout=300)
    assert done.returncode == 0, done.stderr[-2000:]
    return done.stdout.strip().splitlines()


def page_chain_pdf(levels):
    """A chain of `levels` /Pages nodes (objects 2 ..) above one page."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>"]
    for i in range(levels):
        parent = b" /Parent %d 0 R" % (i + 1) if i else b""
        objects.append(b"<< /Type /Pages /Kids [%d 0 R] /Count 1%s >>" % (i + 3, parent))
    page = levels + 2
    objects.append(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 200 200] /Contents %d 0 R >>" % (page - 1, page + 1))
    objects.append(stream(b"", b"0 0 1 1 re f"))
    return raw_pdf(objects)


# Every path that walks the pages of an input, on "in.pdf".
READERS = """
calls = [
    ("inspect", lambda: q.inspect_pdf("in.pdf")),
    ("text", lambda: q.extract_pdf_page_texts("in.pdf")),
    ("raster", lambda: q.PdfEngine().render_finalized_pdf_image_pages("in.pdf", 10)),
    ("stamp", lambda: q.finalize_stamp_pdf("in.pdf", "in.pdf", "stamped.pdf")),
    ("compose", lambda: q.finalize_compose_pdf([("t", "in.pdf")], [("t", 0, 0, 0, 0)], "in.pdf", "composed.pdf")),
]
for name, call in calls:
    if name == "text":
        report = call()
        print(name, report["ok"], " ".join(w["message"] for w in report["warnings"]))
    else:
        print(name, outcome(call))
"""


def test_deep_page_tree_is_refused_by_every_reader(tmp_path):
    # 35,000 levels in 3.5 MB: the object model's recursive page walk (run
    # when objects are copied out of the file) overflowed the stack.
    (tmp_path / "in.pdf").write_bytes(page_chain_pdf(35_000))
    lines = run_limited(READERS, tmp_path)
    bound = "page tree is deeper than the limit of 1000 levels"
    assert lines == [
        "inspect ValueError: PDF_PARSE_FAILED: " + bound,
        "text False " + bound,
        "raster ValueError: invalid configuration: pdf raster error: " + bound,
        "stamp ValueError: invalid configuration: pdf compose error: " + bound,
        "compose ValueError: invalid configuration: pdf compose error: " + bound,
    ]
    assert not (tmp_path / "stamped.pdf").exists()
    assert not (tmp_path / "composed.pdf").exists()


def test_page_tree_within_the_depth_bound_is_read(tmp_path):
    (tmp_path / "in.pdf").write_bytes(page_chain_pdf(900))
    lines = run_limited(READERS, tmp_path)
    assert lines == ["inspect ok", "text True ", "raster ok", "stamp ok", "compose ok"]
    done = subprocess.run(["qpdf", "--check", str(tmp_path / "composed.pdf")], capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr


def one_page_pdf(content, resources=b"", extra=()):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << " + resources + b" >> /Contents 4 0 R >>",
        stream(b"/Filter /FlateDecode", zlib.compress(content, 9)),
    ]
    return raw_pdf(objects + list(extra))


HELVETICA = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def shown_text_pdf(pages=6, length=3_500_000):
    """20 MB of text shown in a 5 KB file: pages sharing one content stream."""
    content = zlib.compress(b"BT /F1 12 Tf 10 10 Td (" + b"A" * length + b") Tj ET", 9)
    kids = b" ".join(b"%d 0 R" % (5 + i) for i in range(pages))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages),
        stream(b"/Filter /FlateDecode", content),
        HELVETICA,
    ]
    page = (
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R >> >>"
        b" /Contents 3 0 R >>"
    )
    return raw_pdf(objects + [page] * pages)


def empty_forms_fan_out_pdf(levels=10, width=10):
    forms = []
    for i in range(levels + 1):
        if i == 0:
            forms.append(stream(b"/Type /XObject /Subtype /Form", b""))
        else:
            res = b"/Resources << /XObject << /X %d 0 R >> >>" % (5 + i - 1)
            forms.append(stream(b"/Type /XObject /Subtype /Form " + res, b" ".join([b"/X Do"] * width)))
    return one_page_pdf(b"/X Do", b"/XObject << /X %d 0 R >>" % (5 + levels), forms)


@pytest.mark.parametrize(
    "make, message",
    [
        # Eight million segments of one path in 70 KB.
        (
            lambda: one_page_pdf(b"0 0 m\n" + b"1 1 l\n" * 8_000_000 + b"f\n"),
            "content stream: operations take more than 134217728 bytes",
        ),
        (shown_text_pdf, "more than 1048576 glyphs shown on a page"),
        # A font without a program draws a command per character.
        (
            lambda: one_page_pdf(
                b"BT /F1 12 Tf 10 10 Td (" + b"A" * 1_000_000 + b") Tj ET", b"/Font << /F1 5 0 R >>", [HELVETICA]
            ),
            "more than 1000000 draw commands on a page",
        ),
        # Ten levels of forms each drawing the next ten times, recording
        # nothing: 10^10 draws stop at the form budget.
        (empty_forms_fan_out_pdf, "more than 100000 forms drawn on a page"),
    ],
    ids=["path_segments", "shown_text", "commands", "forms"],
)
def test_pdf_raster_budgets_stop_at_what_they_cost(tmp_path, make, message):
    pdf = make()
    assert len(pdf) < 100_000
    (tmp_path / "bomb.pdf").write_bytes(pdf)
    code = 'print(outcome(lambda: q.PdfEngine().render_finalized_pdf_image_pages("bomb.pdf", 72)))'
    lines = run_limited(code, tmp_path)
    assert lines == ["ValueError: invalid configuration: pdf raster error: " + message]


def test_text_extraction_counts_what_operands_hold(tmp_path):
    # Five million operands in 10 KB held nearly a gigabyte.
    pdf = one_page_pdf(b"BT /F1 12 Tf " + b"1 " * 5_000_000 + b"Td ET", b"/Font << /F1 5 0 R >>", [HELVETICA])
    assert len(pdf) < 20_000
    (tmp_path / "bomb.pdf").write_bytes(pdf)
    lines = run_limited(
        """
        report = q.extract_pdf_page_texts("bomb.pdf")
        print([w["message"] for w in report["warnings"]])
        """,
        tmp_path,
    )
    assert lines == ["['content stream: operations take more than 134217728 bytes']"]


def blank_png(side):
    """A black 1-bit grey PNG of side x side in a few hundred kilobytes."""
    row = b"\0" * ((side + 7) // 8 + 1)
    co = zlib.compressobj(9)
    idat = b"".join(co.compress(row) for _ in range(side)) + co.flush()

    def chunk(kind, data):
        return len(data).to_bytes(4, "big") + kind + data + (zlib.crc32(kind + data) & 0xFFFFFFFF).to_bytes(4, "big")

    ihdr = side.to_bytes(4, "big") * 2 + bytes([1, 0, 0, 0, 0])
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


def test_sparse_page_pair_refuses_pixels_out_of_proportion(tmp_path):
    (tmp_path / "big.png").write_bytes(blank_png(40_000))
    (tmp_path / "small.png").write_bytes(blank_png(3_000))
    assert os.path.getsize(tmp_path / "big.png") < 1 << 20
    lines = run_limited(
        """
        print(outcome(lambda: q.audit_sparse_page_visual_pair("big.png", "small.png")))
        print(q.audit_sparse_page_visual_pair("small.png", "small.png")["verdict"])
        """,
        tmp_path,
    )
    assert lines[0].startswith("ValueError: failed to decode preview image: ")
    assert lines[1] == "not_applicable"


@pytest.mark.parametrize(
    "css, page",
    [("@page{size:1px 1px}", "0.75x0.75pt"), ("@page{margin:600px}", "595.28x841.89pt")],
    ids=["tiny_page", "wide_margins"],
)
def test_empty_page_area_is_named(css, page):
    import _quirevane as q

    with pytest.raises(ValueError) as err:
        q.PdfEngine().render_pdf("<p>Hello</p>", css)
    assert str(err.value).endswith(
        "frame=0x0pt break_inside=Auto break_before=Auto break_after=Auto; "
        "the page area of Page1 is empty: its margins leave no room on the %s page" % page
    )
