"""Paths holding a NUL character are refused: the system would cut the name
at the NUL and write or read another file."""

import os

import pytest

import _quirevane as q

HTML = "<p>text</p>"


def calls(tmp_path):
    engine = q.PdfEngine()
    bad = str(tmp_path / "out\0.pdf")
    return [
        lambda: engine.render_pdf_to_file(HTML, "", bad),
        lambda: engine.render_pdf(HTML, "", deterministic_hash=str(tmp_path / "h\0.txt")),
        lambda: engine.render_pdf_batch_to_file([HTML], "", bad),
        lambda: engine.render_pdf_batch_to_file_parallel([HTML], "", bad),
        lambda: engine.render_image_pages_to_dir(HTML, "", str(tmp_path / "dir\0x"), dpi=10),
    ]


def test_writes_to_a_path_with_nul_are_refused(tmp_path):
    for call in calls(tmp_path):
        with pytest.raises(ValueError, match="path contains a NUL byte"):
            call()
    # Nothing was written under the shortened names.
    assert sorted(os.listdir(tmp_path)) == []


def test_reads_from_a_path_with_nul_are_refused(tmp_path):
    real = tmp_path / "doc.pdf"
    q.PdfEngine().render_pdf_to_file(HTML, "", str(real))
    cut = str(real) + "\0ignored"
    with pytest.raises(ValueError, match="path contains a NUL byte"):
        q.PdfEngine().render_finalized_pdf_image_pages(cut, dpi=10)
    with pytest.raises(ValueError, match="NUL byte"):
        q.inspect_pdf(cut)


def test_png_audits_refuse_a_path_with_nul(tmp_path):
    png = tmp_path / "page.png"
    png.write_bytes(q.PdfEngine().render_image_pages(HTML, "", dpi=10)[0])
    cut = str(png) + "\0ignored"
    with pytest.raises(ValueError, match="^failed to open render preview PNG: path contains a NUL byte$"):
        q.audit_contrast_render_png(cut)
    for pair in [(cut, str(png)), (str(png), cut)]:
        with pytest.raises(ValueError, match="^failed to open preview PNG: path contains a NUL byte$"):
            q.audit_sparse_page_visual_pair(*pair)
