"""A tiny input cannot ask for unbounded output: used lengths stop at a
browser's layout range, and a document past the page limit is refused with
a clear error."""

import pytest

import _quirevane as q


def page_count(tmp_path, html, css):
    out = tmp_path / "out.pdf"
    q.PdfEngine().render_pdf_to_file(html, css, str(out))
    return q.inspect_pdf(str(out))["page_count"]


def test_huge_heights_give_the_pages_of_the_clamped_length(tmp_path):
    # 2^25 px on A4 pages: some 32,700 pages, whatever the declared height
    # beyond it (1e9px alone would be almost a million pages).
    counts = [page_count(tmp_path, "<div>x</div>", "div{height:%s}" % h) for h in ("1e9px", "1e30px", "9e37pt")]
    assert counts[0] == counts[1] == counts[2]
    assert 30_000 < counts[0] < 35_000


def test_document_past_the_page_limit_is_refused():
    css = "@page { size: 100px 100px; margin: 0 } div { height: 1e9px }"
    with pytest.raises(ValueError, match=r"^document exceeds the page limit of 100000 pages$"):
        q.PdfEngine().render_pdf("<div>x</div>", css)
