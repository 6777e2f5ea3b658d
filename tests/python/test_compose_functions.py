"""finalize_stamp_pdf and finalize_compose_pdf: overlays stamped onto a
template, pages composed from a catalog and a plan, their errors, and what
independent readers see in the outputs."""

import os
import re
import subprocess

import pytest
from pypdf import PdfReader

import _quirevane as q
from pdf_fixtures import (
    HELVETICA,
    encrypt,
    need,
    pageless_pdf,
    pages_pdf,
    pdftotext,
    qpdf_check,
    raw_pdf,
    stream,
    text_content,
    words,
    write,
)


LOWER = "div{padding-top:200pt}"


@pytest.fixture(scope="module")
def docs(tmp_path_factory):
    d = tmp_path_factory.mktemp("compose")
    return {
        "tpl2": pages_pdf(d, "tpl2.pdf", ["TEMPLATE ONE", "TEMPLATE TWO"]),
        "tpl3": pages_pdf(d, "tpl3.pdf", ["T1", "T2", "T3"]),
        # Overlay text sits lower than template text, so readers keep them apart.
        "ovl2": pages_pdf(d, "ovl2.pdf", ["OVERLAY ONE", "OVERLAY TWO"], LOWER),
        "ovl3": pages_pdf(d, "ovl3.pdf", ["O1", "O2", "O3"], LOWER),
        "tpl20": pages_pdf(d, "tpl20.pdf", ["VERSION TWO"], pdf_version="2.0"),
    }


def contents(page):
    """The decoded content streams of a page, in order."""
    c = page.get("/Contents")
    c = c.get_object() if c is not None else None
    items = list(c) if isinstance(c, list) else [c]
    return [item.get_object().get_data().decode("latin-1") for item in items]


def xobjects(page):
    return page["/Resources"].get_object().get("/XObject", {})


def run_stamp(tmp_path, template, overlay, **kw):
    out = str(tmp_path / "out.pdf")
    return q.finalize_stamp_pdf(template, overlay, out, **kw), out


# --- stamping ------------------------------------------------------------------


def test_stamp_pages_one_onto_one(docs, tmp_path):
    r, out = run_stamp(tmp_path, docs["tpl2"], docs["ovl2"])
    assert r == {"ok": True, "pages_written": 2} and list(r) == ["ok", "pages_written"]
    qpdf_check(out)
    for page, (t, o) in enumerate([("TEMPLATE ONE", "OVERLAY ONE"), ("TEMPLATE TWO", "OVERLAY TWO")], start=1):
        text = pdftotext(out, page)
        assert t in text and o in text
    pages = PdfReader(out).pages
    assert [list(xobjects(p)) for p in pages] == [["/QV_OVL_1"], ["/QV_OVL_2"]]
    assert contents(pages[0])[-1] == "q 1 0 0 1 0 0 cm /QV_OVL_1 Do Q\n"


def test_stamp_keeps_the_template_version(docs, tmp_path):
    _, out = run_stamp(tmp_path, docs["tpl20"], docs["tpl20"])
    assert PdfReader(out).pdf_header == "%PDF-2.0"


def test_stamp_map_applies_pairs_in_order(docs, tmp_path):
    r, out = run_stamp(tmp_path, docs["tpl2"], docs["ovl2"], page_map=[(0, 1), (0, 0)])
    assert r["pages_written"] == 2
    qpdf_check(out)
    page0, page1 = PdfReader(out).pages
    assert contents(page0)[-2:] == ["q 1 0 0 1 0 0 cm /QV_OVL_1 Do Q\n", "q 1 0 0 1 0 0 cm /QV_OVL_2 Do Q\n"]
    # QV_OVL_1 is overlay page 1, QV_OVL_2 overlay page 0.
    overlay = PdfReader(docs["ovl2"]).pages
    forms = xobjects(page0)
    assert forms["/QV_OVL_1"].get_object().get_data() == overlay[1].get_contents().get_data()
    assert forms["/QV_OVL_2"].get_object().get_data() == overlay[0].get_contents().get_data()
    assert "/QV_OVL_1" not in xobjects(page1)
    # Both overlays draw at one spot; the reader sees the words of both.
    assert {"TEMPLATE", "OVERLAY", "ONE", "TWO"} <= set(words(pdftotext(out, 1)))
    assert "OVERLAY" not in pdftotext(out, 2)


@pytest.mark.parametrize(
    "dx, dy, line",
    [
        (10, -5.5, "q 1 0 0 1 10 -5.5 cm /QV_OVL_1 Do Q\n"),
        (0.1, 1e-7, "q 1 0 0 1 0.1 0.0000001 cm /QV_OVL_1 Do Q\n"),
        (-0.0, -2, "q 1 0 0 1 -0 -2 cm /QV_OVL_1 Do Q\n"),
        # Two shortest texts: the one nearer the float's value.
        (1.5, 123456789, "q 1 0 0 1 1.5 123456792 cm /QV_OVL_1 Do Q\n"),
    ],
)
def test_stamp_offsets_in_the_content_line(docs, tmp_path, dx, dy, line):
    _, out = run_stamp(tmp_path, docs["tpl2"], docs["ovl2"], page_map=[(0, 0)], dx=dx, dy=dy)
    assert contents(PdfReader(out).pages[0])[-1] == line


def test_stamp_with_an_empty_map_rewrites_the_template(docs, tmp_path):
    r, out = run_stamp(tmp_path, docs["tpl2"], docs["ovl3"], page_map=[])
    assert r["pages_written"] == 0
    qpdf_check(out)
    assert len(PdfReader(out).pages) == 2 and "OVERLAY" not in pdftotext(out)


@pytest.mark.parametrize(
    "template, overlay, kw, message",
    [
        ("tpl2", "ovl3", {}, "template/overlay page count mismatch without explicit page map (template=2, overlay=3)"),
        ("tpl3", "ovl2", {"page_map": [(5, 0)]}, "page_map item 0 template index out of range: 5 (allowed 0..2)"),
        ("tpl3", "ovl2", {"page_map": [(9, 9)]}, "page_map item 0 template index out of range: 9 (allowed 0..2)"),
        ("tpl3", "ovl2", {"page_map": [(0, 0), (1, 2)]},
         "page_map item 1 overlay index out of range: 2 (allowed 0..1)"),
        ("tpl2", "ovl2", {"dx": float("nan")}, "dx and dy must be finite numbers"),
        ("tpl2", "ovl2", {"dy": float("-inf")}, "dx and dy must be finite numbers"),
        ("tpl2", "ovl2", {"dx": 1e300}, "dx and dy must be finite numbers"),  # infinite as a 32-bit float
        ("missing", "ovl2", {}, "pdf compose error: No such file or directory"),
        ("text", "ovl2", {}, "pdf compose error: "),
        ("pageless", "ovl2", {}, "pdf compose error: template PDF has no pages"),
        ("tpl2", "pageless", {}, "pdf compose error: overlay PDF has no pages"),
        ("tpl2", "encrypted", {}, "overlay PDF is encrypted"),
    ],
)
def test_stamp_errors_leave_no_output(docs, tmp_path, template, overlay, kw, message):
    paths = dict(docs)
    paths["missing"] = str(tmp_path / "missing.pdf")
    paths["text"] = write(tmp_path, "text.pdf", b"plain text")
    paths["pageless"] = pageless_pdf(tmp_path)
    if "encrypted" in (template, overlay):
        paths["encrypted"] = encrypt(docs["ovl2"], tmp_path / "enc.pdf")
    before = sorted(os.listdir(tmp_path))
    with pytest.raises(ValueError) as info:
        run_stamp(tmp_path, paths[template], paths[overlay], **kw)
    assert str(info.value).startswith("invalid configuration: " + message)
    assert sorted(os.listdir(tmp_path)) == before


@pytest.mark.parametrize(
    "kw, error, message",
    [
        ({"page_map": "ab"}, TypeError, "argument 'page_map': a 'str' cannot be taken"),
        ({"page_map": [[0, 0]]}, TypeError, "argument 'page_map': 'list' object cannot be converted"),
        ({"page_map": [(0, "0")]}, TypeError, "argument 'page_map': "),
        ({"page_map": [(0, 0, 0)]}, ValueError, "expected tuple of length 2, but got tuple of length 3"),
        ({"page_map": [(-1, 0)]}, OverflowError, ""),
        ({"dx": None}, TypeError, "argument 'dx': "),
        ({"dy": "1"}, TypeError, "argument 'dy': "),
        ({"out": 3}, TypeError, "argument 'out': 'int' object cannot be converted to 'str'"),
    ],
)
def test_stamp_argument_errors(docs, tmp_path, kw, error, message):
    args = {"template": docs["tpl2"], "overlay": docs["ovl2"], "out": str(tmp_path / "o.pdf"), **kw}
    with pytest.raises(error) as info:
        q.finalize_stamp_pdf(**args)
    assert str(info.value).startswith(message)
    assert not (tmp_path / "o.pdf").exists()


def test_stamp_signature():
    assert q.finalize_stamp_pdf.__text_signature__ == "(template, overlay, out, page_map=None, dx=0.0, dy=0.0)"
    assert q.finalize_compose_pdf.__text_signature__ == "(templates, plan, overlay, out, annotation_mode=None)"
    assert q.finalize_stamp_pdf.__doc__ is None and q.finalize_compose_pdf.__doc__ is None


def shared_resources_template(tmp_path):
    """Two pages sharing one indirect resource dictionary (object 5)."""
    return write(tmp_path, "shared.pdf", raw_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources 5 0 R /Contents 6 0 R >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources 5 0 R /Contents 7 0 R >>",
        b"<< /Font << /F1 8 0 R >> >>",
        stream(b"", text_content("SHARED ONE", y=300)),
        stream(b"", text_content("SHARED TWO", y=300)),
        HELVETICA,
    ]))


def test_stamp_leaves_a_shared_resource_dictionary_alone(docs, tmp_path):
    _, out = run_stamp(tmp_path, shared_resources_template(tmp_path), docs["ovl2"], page_map=[(0, 0)])
    qpdf_check(out)
    page0, page1 = PdfReader(out).pages
    assert not page0.get_object().raw_get("/Resources").__class__.__name__ == "IndirectObject"
    assert sorted(page0["/Resources"]) == ["/Font", "/XObject"] and list(xobjects(page0)) == ["/QV_OVL_1"]
    assert page1.get_object().raw_get("/Resources").__class__.__name__ == "IndirectObject"
    assert list(page1["/Resources"]) == ["/Font"]
    assert "SHARED TWO" in pdftotext(out, 2) and "SHARED ONE" in pdftotext(out, 1)


def inherited_template(tmp_path):
    """Resources, MediaBox and Rotate given on the page-tree node only."""
    return write(tmp_path, "inherited.pdf", raw_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R >> >> "
        b"/MediaBox [0 0 300 400] /Rotate 90 >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
        stream(b"", text_content("INHERITED TEXT", x=20, y=300)),
        HELVETICA,
    ]))


def test_inherited_resources_keep_their_text(docs, tmp_path):
    tpl = inherited_template(tmp_path)
    overlay = write(tmp_path, "small_overlay.pdf", raw_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font << /F1 5 0 R >> >> "
        b"/Contents 4 0 R >>",
        stream(b"", text_content("SMALL OVERLAY", x=20, y=100)),
        HELVETICA,
    ]))
    _, stamped = run_stamp(tmp_path, tpl, overlay)
    qpdf_check(stamped)
    assert words(pdftotext(stamped)) == ["INHERITED", "TEXT", "SMALL", "OVERLAY"]
    composed = str(tmp_path / "composed.pdf")
    q.finalize_compose_pdf([("t", tpl)], [("t", 0, 0, 0, 0)], overlay, composed)
    qpdf_check(composed)
    assert words(pdftotext(composed)) == ["INHERITED", "TEXT", "SMALL", "OVERLAY"]
    page = PdfReader(composed).pages[0]
    assert [float(v) for v in page["/MediaBox"]] == [0, 0, 300, 400]
    assert page.get("/Rotate") == 90


def test_restamping_keeps_both_stamps(docs, tmp_path):
    first = str(tmp_path / "first.pdf")
    second = str(tmp_path / "second.pdf")
    q.finalize_stamp_pdf(docs["tpl2"], docs["ovl2"], first, page_map=[(0, 0)])
    q.finalize_stamp_pdf(first, docs["ovl3"], second, page_map=[(0, 2)])
    qpdf_check(second)
    page = PdfReader(second).pages[0]
    assert sorted(xobjects(page)) == ["/QV_OVL_1", "/QV_OVL_2"]
    assert contents(page)[-2:] == ["q 1 0 0 1 0 0 cm /QV_OVL_1 Do Q\n", "q 1 0 0 1 0 0 cm /QV_OVL_2 Do Q\n"]
    assert {"TEMPLATE", "OVERLAY", "ONE", "O3"} <= set(words(pdftotext(second, 1)))


def test_stamp_in_place_and_failed_saves(docs, tmp_path):
    tpl = str(tmp_path / "in_place.pdf")
    with open(docs["tpl2"], "rb") as f:
        original = f.read()
    write(tmp_path, "in_place.pdf", original)
    assert q.finalize_stamp_pdf(tpl, docs["ovl2"], tpl)["pages_written"] == 2
    qpdf_check(tpl)
    assert "OVERLAY TWO" in pdftotext(tpl, 2)
    # A target that cannot be replaced: the error, and no temporary left over.
    (tmp_path / "dir.pdf").mkdir()
    before = sorted(os.listdir(tmp_path))
    with pytest.raises(ValueError, match="^io error: "):
        q.finalize_stamp_pdf(docs["tpl2"], docs["ovl2"], str(tmp_path / "dir.pdf"))
    with pytest.raises(ValueError, match="^io error: "):
        q.finalize_stamp_pdf(docs["tpl2"], docs["ovl2"], str(tmp_path / "no" / "such" / "dir.pdf"))
    assert sorted(os.listdir(tmp_path)) == before


def gray_pixels(pdf, tmp_path):
    """Page 1 at 72 dpi as (width, height, bytes) of an 8-bit grey image."""
    need("pdftoppm")
    data = subprocess.run(["pdftoppm", "-r", "72", "-gray", "-f", "1", "-l", "1", pdf], capture_output=True,
                          check=True).stdout
    m = re.match(rb"P5\s+(\d+)\s+(\d+)\s+255\s", data)
    w, h = int(m.group(1)), int(m.group(2))
    return w, h, data[m.end():]


def dark_box(pdf, tmp_path):
    w, h, px = gray_pixels(pdf, tmp_path)
    dark = [(i % w, i // w) for i, v in enumerate(px) if v < 128]
    xs, ys = [x for x, _ in dark], [y for _, y in dark]
    return min(xs), min(ys), max(xs), max(ys)


def square_pdf(tmp_path, name, content):
    return write(tmp_path, name, raw_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>",
        stream(b"", content),
    ]))


def test_pixels_show_the_overlay_moved_by_its_offset(tmp_path):
    blank = square_pdf(tmp_path, "blank.pdf", b"")
    box = square_pdf(tmp_path, "box.pdf", b"0 0 0 rg 100 100 50 50 re f")
    x0, y0, x1, y1 = dark_box(box, tmp_path)
    stamped = str(tmp_path / "stamped.pdf")
    q.finalize_stamp_pdf(blank, box, stamped, dx=40, dy=-30)
    assert dark_box(stamped, tmp_path) == (x0 + 40, y0 + 30, x1 + 40, y1 + 30)
    composed = str(tmp_path / "composed.pdf")
    q.finalize_compose_pdf([("b", blank)], [("b", 0, 0, -20, 10)], box, composed)
    assert dark_box(composed, tmp_path) == (x0 - 20, y0 - 10, x1 - 20, y1 - 10)


# --- composition ------------------------------------------------------------------


def test_compose_two_items(docs, tmp_path):
    out = str(tmp_path / "c.pdf")
    r = q.finalize_compose_pdf([("t", docs["tpl20"])], [("t", 0, 0, 0, 0), ("t", 0, 1, 12, -3)], docs["ovl2"], out)
    assert r == {"ok": True, "pages_written": 2, "annotation_mode": "link_only"}
    assert list(r) == ["ok", "pages_written", "annotation_mode"]
    qpdf_check(out)
    reader = PdfReader(out)
    assert reader.pdf_header == "%PDF-1.7" and len(reader.pages) == 2
    assert contents(reader.pages[0]) == ["q 1 0 0 1 0 0 cm /QV_TPL_1 Do Q\nq 1 0 0 1 0 0 cm /QV_OVL_1 Do Q\n"]
    assert contents(reader.pages[1]) == ["q 1 0 0 1 0 0 cm /QV_TPL_2 Do Q\nq 1 0 0 1 12 -3 cm /QV_OVL_2 Do Q\n"]
    # The writer keeps dictionary keys sorted; their order means nothing in a PDF.
    assert sorted(xobjects(reader.pages[1])) == ["/QV_OVL_2", "/QV_TPL_2"]
    assert list(reader.pages[1]["/Resources"]) == ["/XObject"]
    for page, overlay in [(1, "OVERLAY ONE"), (2, "OVERLAY TWO")]:
        text = pdftotext(out, page)
        assert "VERSION TWO" in text and overlay in text


def test_compose_only_reaches_the_templates_it_uses(docs, tmp_path):
    out = str(tmp_path / "c.pdf")
    q.finalize_compose_pdf([("a", docs["tpl2"]), ("b", docs["tpl3"])], [("b", 2, 0, 0, 0)], docs["ovl2"], out)
    assert "T3" in pdftotext(out) and "TEMPLATE" not in open(out, "rb").read().decode("latin-1")
    assert len(PdfReader(out).pages) == 1


@pytest.mark.parametrize(
    "templates, plan, message",
    [
        ([], [], "compose plan cannot be empty"),
        ([("t", "TPL2")], [], "compose plan cannot be empty"),
        ([], [("t", 0, 0, 0, 0)], "template catalog cannot be empty"),
        ([(" \u2003", "TPL2")], [("t", 0, 0, 0, 0)], "template_id cannot be empty"),
        ([("a", "TPL2"), ("b", "TPL2"), ("a", "MISSING")], [("a", 0, 0, 0, 0)], "duplicate template_id in catalog: a"),
        # Ids are exact here: " a" is not "a".
        ([(" a", "TPL2")], [("a", 0, 0, 0, 0)], "plan item 0 references unknown template_id: a"),
        ([("t", "TPL2")], [("t", 0, 0, 0, 0), ("x", 9, 9, 0, 0), ("t", 5, 0, 0, 0)],
         "plan item 1 references unknown template_id: x"),
        ([("t", "TPL2")], [("t", 2, 0, 0, 0)], "plan item 0 template_page out of range: 2 (allowed 0..1)"),
        ([("t", "TPL2")], [("t", 0, 0, 0, 0), ("t", 1, 7, 0, 0)],
         "plan item 1 overlay_page out of range: 7 (allowed 0..1)"),
        ([("t", "TPL2")], [("t", 0, 0, float("nan"), 0)], "dx and dy must be finite numbers"),
        ([("t", "MISSING")], [("t", 0, 0, 0, 0)], "pdf compose error: No such file or directory"),
        ([("t", "")], [("t", 0, 0, 0, 0)], "pdf compose error: "),
        ([("t", "ENCRYPTED")], [("t", 0, 0, 0, 0)], "template PDF is encrypted"),
        ([("t", "PAGELESS")], [("t", 0, 0, 0, 0)], "pdf compose error: template PDF has no pages"),
    ],
)
def test_compose_errors_in_order(docs, tmp_path, templates, plan, message):
    paths = {"TPL2": docs["tpl2"], "MISSING": str(tmp_path / "missing.pdf"), "PAGELESS": pageless_pdf(tmp_path)}
    if any(p == "ENCRYPTED" for _, p in templates):
        paths["ENCRYPTED"] = encrypt(docs["tpl2"], tmp_path / "enc.pdf")
    templates = [(i, paths.get(p, p)) for i, p in templates]
    out = tmp_path / "out.pdf"
    with pytest.raises(ValueError) as info:
        q.finalize_compose_pdf(templates, plan, docs["ovl2"], str(out))
    assert str(info.value).startswith("invalid configuration: " + message)
    assert not out.exists()


def test_compose_overlay_errors(docs, tmp_path):
    for overlay, message in [(str(tmp_path / "none.pdf"), "pdf compose error: No such file or directory"),
                             (encrypt(docs["ovl2"], tmp_path / "e.pdf"), "overlay PDF is encrypted")]:
        with pytest.raises(ValueError, match="^invalid configuration: " + re.escape(message)):
            q.finalize_compose_pdf([("t", docs["tpl2"])], [("t", 0, 0, 0, 0)], overlay, str(tmp_path / "o.pdf"))


@pytest.mark.parametrize(
    "mode, name",
    [(None, "link_only"), (" Link_And_Widgets ", "carry_widgets"), ("OFF", "none"), ("none", "none"),
     ("\tLink-Only ", "link_only"), ("Default", "link_only"), ("widgets", "carry_widgets"),
     ("carry-widgets", "carry_widgets"), ("carry_widgets", "carry_widgets"), ("link_only", "link_only")],
)
def test_annotation_mode_names(docs, tmp_path, mode, name):
    r = q.finalize_compose_pdf([("t", docs["tpl2"])], [("t", 0, 0, 0, 0)], docs["ovl2"], str(tmp_path / "o.pdf"),
                               annotation_mode=mode)
    assert r["annotation_mode"] == name


@pytest.mark.parametrize("mode", ["links", "link_only_", "", "widget"])
def test_unknown_annotation_modes_are_refused_first(docs, tmp_path, mode):
    # Refused before the (empty) plan and catalog are looked at.
    with pytest.raises(ValueError) as info:
        q.finalize_compose_pdf([], [], docs["ovl2"], str(tmp_path / "o.pdf"), mode)
    assert str(info.value) == "annotation_mode must be one of: link_only, none, carry_widgets"


def annotated_template(tmp_path):
    """Two pages; page 1 has a Link to page 2 (by /Dest), a GoTo link to
    page 2, a Widget, a Text note and a Link whose subtype is written /Link
    inside the name bytes. Page 2 carries a CropBox."""
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 5 0 R >> >> "
        b"/Contents 6 0 R /Annots 8 0 R >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /CropBox [10 20 200 250] /Contents 7 0 R >>",
        HELVETICA,
        stream(b"", text_content("PAGE ONE", x=20, y=200)),
        stream(b"", b""),
        b"[9 0 R 10 0 R 11 0 R 12 0 R 13 0 R]",
        b"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [4 0 R /Fit] >>",
        b"<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /FT /Tx /T (f) >>",
        b"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>",
        b"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /GoTo /D [4 0 R /XYZ 0 0 0] >> >>",
        b"<< /Type /Annot /Subtype /#2FLink /Rect [0 0 10 10] >>",
    ]
    return write(tmp_path, "annots.pdf", raw_pdf(objects))


def composed_annotations(tmp_path, tpl, overlay, plan, mode):
    out = str(tmp_path / ("c_%s.pdf" % mode))
    q.finalize_compose_pdf([("t", tpl)], plan, overlay, out, mode)
    qpdf_check(out)
    return PdfReader(out)


@pytest.mark.parametrize(
    "mode, subtypes",
    [("none", None), ("link_only", ["/Link", "/Link", "//Link"]),
     ("carry_widgets", ["/Link", "/Widget", "/Link", "//Link"])],
)
def test_annotation_modes_carry(docs, tmp_path, mode, subtypes):
    tpl = annotated_template(tmp_path)
    reader = composed_annotations(tmp_path, tpl, docs["ovl2"], [("t", 0, 0, 0, 0), ("t", 1, 1, 0, 0)], mode)
    first = reader.pages[0]
    if subtypes is None:
        assert "/Annots" not in first
        return
    annots = [a.get_object() for a in first["/Annots"]]
    assert [a["/Subtype"] for a in annots] == subtypes
    assert all(a.raw_get("/P").idnum == first.indirect_reference.idnum for a in annots)
    # The links named template page 2: they now name composed page 2.
    second = reader.pages[1].indirect_reference.idnum
    assert annots[0]["/Dest"][0].idnum == second
    goto = [a for a in annots if "/A" in a][0]
    assert goto["/A"]["/D"][0].idnum == second


def test_link_destinations_outside_the_plan_are_dropped(docs, tmp_path):
    tpl = annotated_template(tmp_path)
    reader = composed_annotations(tmp_path, tpl, docs["ovl2"], [("t", 0, 0, 0, 0)], "link_only")
    annots = [a.get_object() for a in reader.pages[0]["/Annots"]]
    assert len(annots) == 3 and all("/Dest" not in a and "/A" not in a for a in annots)
    # Nothing reaches template page 2 any more (its CropBox would show).
    assert len(reader.pages) == 1
    with open(tmp_path / "c_link_only.pdf", "rb") as f:
        assert b"/CropBox" not in f.read()


def test_composed_media_boxes(docs, tmp_path):
    tpl = annotated_template(tmp_path)
    boxless = write(tmp_path, "boxless.pdf", raw_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
        stream(b"", b""),
    ]))
    out = str(tmp_path / "boxes.pdf")
    q.finalize_compose_pdf([("t", tpl), ("n", boxless)], [("t", 1, 0, 0, 0), ("n", 0, 0, 0, 0), ("t", 0, 0, 0, 0)],
                           docs["ovl2"], out)
    qpdf_check(out)
    boxes = [[float(v) for v in p["/MediaBox"]] for p in PdfReader(out).pages]
    assert boxes == [[10, 20, 200, 250], [0, 0, 612, 792], [0, 0, 300, 300]]


@pytest.mark.parametrize(
    "templates, plan, error, message",
    [
        ("ab", [], TypeError, "argument 'templates': "),
        ([("t", "p")], "ab", TypeError, "argument 'plan': "),
        ([("t", "p")], [("t", 0, 0, 0)], ValueError, "expected tuple of length 5, but got tuple of length 4"),
        ([("t", "p")], [("t", -1, 0, 0, 0)], OverflowError, ""),
        ([("t", "p")], [("t", 0, 0, None, 0)], TypeError, "argument 'plan': "),
        ([("t", "p")], [(1, 0, 0, 0, 0)], TypeError, "argument 'plan': 'int' object cannot be converted to 'str'"),
        ([("t", 2)], [("t", 0, 0, 0, 0)], TypeError, "argument 'templates': "),
    ],
)
def test_compose_argument_errors(docs, tmp_path, templates, plan, error, message):
    with pytest.raises(error) as info:
        q.finalize_compose_pdf(templates, plan, docs["ovl2"], str(tmp_path / "o.pdf"))
    assert str(info.value).startswith(message)


def test_equal_inputs_give_equal_bytes(docs, tmp_path):
    outs = []
    for i in range(2):
        out = str(tmp_path / ("s%d.pdf" % i))
        q.finalize_stamp_pdf(docs["tpl2"], docs["ovl2"], out, dx=3)
        c = str(tmp_path / ("c%d.pdf" % i))
        q.finalize_compose_pdf([("t", docs["tpl2"])], [("t", 1, 0, 2, 2)], docs["ovl2"], c)
        outs.append((open(out, "rb").read(), open(c, "rb").read()))
    assert outs[0] == outs[1]


def test_stamp_keeps_template_annotations_and_boxes_the_forms(tmp_path):
    tpl = annotated_template(tmp_path)
    boxless = write(tmp_path, "boxless.pdf", raw_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
        stream(b"", b"0 0 m 5 5 l S"),
    ]))
    # The annotated file as overlay: its annotations are not carried.
    _, out = run_stamp(tmp_path, tpl, tpl, page_map=[(1, 0), (0, 0)])
    qpdf_check(out)
    page0, page1 = PdfReader(out).pages
    assert len(page0["/Annots"]) == 5 and "/Annots" not in page1
    _, out = run_stamp(tmp_path, tpl, boxless, page_map=[(0, 0)])
    form = xobjects(PdfReader(out).pages[0])["/QV_OVL_1"].get_object()
    assert [float(v) for v in form["/BBox"]] == [0, 0, 612, 792]
    assert (form["/Type"], form["/Subtype"], form["/FormType"]) == ("/XObject", "/Form", 1)


# --- a page used many times is written once ---------------------------------------


def test_a_page_used_many_times_is_one_form(docs, tmp_path):
    # Stamping: one overlay page under every page of the template.
    r, out = run_stamp(tmp_path, docs["tpl3"], docs["ovl2"], page_map=[(0, 1), (1, 1), (2, 1), (2, 0)])
    assert r["pages_written"] == 4
    qpdf_check(out)
    reader = PdfReader(out)
    forms = [xobjects(p).raw_get("/QV_OVL_%d" % n).idnum for p, n in zip(reader.pages, [1, 2, 3])]
    assert len(set(forms)) == 1 and xobjects(reader.pages[2]).raw_get("/QV_OVL_4").idnum != forms[0]
    assert words(pdftotext(out, 1)) == ["T1", "OVERLAY", "TWO"]
    assert {"T3", "ONE", "TWO"} <= set(words(pdftotext(out, 3)))
    # One template page receiving every overlay page, in pair order.
    r, out = run_stamp(tmp_path, docs["tpl2"], docs["ovl3"], page_map=[(0, 2), (0, 0), (0, 1), (0, 2)])
    qpdf_check(out)
    page = PdfReader(out).pages[0]
    assert [c.strip() for c in contents(page)[1:]] == ["q 1 0 0 1 0 0 cm /QV_OVL_%d Do Q" % n for n in (1, 2, 3, 4)]
    assert xobjects(page).raw_get("/QV_OVL_1").idnum == xobjects(page).raw_get("/QV_OVL_4").idnum
    assert {"O1", "O2", "O3"} <= set(words(pdftotext(out, 1)))
    # Composition: each page of the plan refers to the one form of its template page and overlay page.
    sizes = {}
    for n in (10, 110):
        out = str(tmp_path / ("c%d.pdf" % n))
        plan = [("t", 0, i % 2, 0.0, 0.0) for i in range(n)]
        assert q.finalize_compose_pdf([("t", docs["tpl2"])], plan, docs["ovl2"], out)["pages_written"] == n
        qpdf_check(out)
        reader = PdfReader(out)
        assert len({xobjects(p).raw_get("/QV_TPL_%d" % (i + 1)).idnum for i, p in enumerate(reader.pages)}) == 1
        assert len({xobjects(p).raw_get("/QV_OVL_%d" % (i + 1)).idnum for i, p in enumerate(reader.pages)}) == 2
        sizes[n] = os.path.getsize(out)
    assert words(pdftotext(out, 110)) == ["TEMPLATE", "ONE", "OVERLAY", "TWO"]
    # A repeat costs its page dictionary and a small content stream.
    assert (sizes[110] - sizes[10]) / 100 < 400
