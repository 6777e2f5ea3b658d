"""Module functions over existing PDF files: inspection, template catalogs,
page texts, the reading-order and structure traces, the PDF/UA seed check,
and PDF assets judged by inspection."""

import os
import re
import subprocess
import zlib

import pytest

import _quirevane as q
from pdf_fixtures import (
    HELVETICA,
    encrypt,
    need,
    pageless_pdf,
    pages_pdf,
    pdftotext,
    raw_pdf,
    render,
    stream,
    tagged_pdf,
    text_content,
    words,
    write,
)

PROFILE_KEYS = [
    "claims", "metadata_present", "output_intent_present", "struct_tree_root_present", "mark_info_present",
    "lang_present", "embedded_font_count", "embedded_files_present", "pdf_declaration_present",
    "dpart_root_present", "dpart_present", "page_dpart_present", "pdfvt_dpart_root_node_valid",
    "pdfvt_dpart_parent_valid", "pdfvt_dpart_node_name_list_valid", "pdfvt_dpart_leaf_valid",
    "pdfvt_dpart_page_range_valid", "pdfvt_dpart_graph_valid", "pdfvt_mod_date_matches_xmp", "seed_blockers",
]


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """Shared fixtures: a plain one-page PDF, a three-page one and a tagged one."""
    d = tmp_path_factory.mktemp("pdfs")
    return {
        "one": pages_pdf(d, "one.pdf", ["Hello world"]),
        "three": pages_pdf(d, "three.pdf", ["alpha one", "beta two", "gamma three"]),
        "tagged": tagged_pdf(d),
        "dir": d,
    }


def single_page(content, resources=b"/Font << /F1 4 0 R >>", catalog_extra=b"", extra=(), trailer_extra=b""):
    """A one-page raw PDF: 1 catalog, 2 pages, 3 page, 4 Helvetica, 5 content, then `extra`."""
    return raw_pdf(
        [
            b"<< /Type /Catalog /Pages 2 0 R " + catalog_extra + b" >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << " + resources
            + b" >> /Contents 5 0 R >>",
            HELVETICA,
            stream(b"", content),
            *extra,
        ],
        trailer_extra=trailer_extra,
    )


# --- signatures --------------------------------------------------------------


@pytest.mark.parametrize(
    "fn, signature",
    [
        (q.inspect_pdf, "(path)"),
        (q.inspect_template_catalog, "(templates)"),
        (q.extract_pdf_page_texts, "(pdf_path)"),
        (q.export_pdf_reading_order_trace, "(pdf_path)"),
        (q.export_pdf_structure_trace, "(pdf_path)"),
        (q.verify_pdf_ua_seed, '(pdf_path, mode="error")'),
    ],
)
def test_signatures_and_argument_errors(fn, signature):
    assert fn.__text_signature__ == signature
    assert fn.__doc__ is None and fn.__module__ == "_quirevane"
    first = signature[1:].split(",")[0].rstrip(")")
    target = "Sequence" if first == "templates" else "str"
    with pytest.raises(TypeError, match="^argument '%s': 'int' object cannot be converted to '%s'$" % (first, target)):
        fn(7)
    with pytest.raises(TypeError, match=re.escape(fn.__name__ + "() missing 1 required positional argument")):
        fn()


# --- inspect_pdf ---------------------------------------------------------------


def test_inspect_report_of_an_ordinary_pdf(files):
    r = q.inspect_pdf(files["three"])
    assert list(r) == [
        "path", "pdf_version", "page_count", "encrypted", "file_size_bytes", "warnings", "profile", "composition", "ok"
    ]
    assert list(r["profile"]) == PROFILE_KEYS
    assert r["path"] == files["three"] and r["pdf_version"] == "1.7" and r["page_count"] == 3
    assert r["encrypted"] is False and r["warnings"] == [] and r["ok"] is True
    assert r["file_size_bytes"] == os.path.getsize(files["three"])
    assert r["composition"] == {"supported": True, "issues": []}
    assert r["profile"]["claims"] == [] and r["profile"]["seed_blockers"] == []
    assert r["profile"]["pdfvt_mod_date_matches_xmp"] is None


def test_inspect_report_of_a_tagged_pdf(files):
    p = q.inspect_pdf(files["tagged"])["profile"]
    assert p["claims"] == ["pdfua1"]  # a UA claim keeps "tagged" out
    assert p["struct_tree_root_present"] and p["mark_info_present"] and p["lang_present"] and p["metadata_present"]
    assert p["embedded_font_count"] == 1 and p["seed_blockers"] == []


def test_inspect_encrypted_and_pageless_files_are_composition_issues(files, tmp_path):
    enc = q.inspect_pdf(encrypt(files["one"], tmp_path / "enc.pdf"))
    assert enc["encrypted"] is True and enc["page_count"] == 1
    assert enc["composition"] == {"supported": False, "issues": ["PDF_ENCRYPTED_UNSUPPORTED"]}
    empty = q.inspect_pdf(pageless_pdf(tmp_path))
    assert empty["page_count"] == 0 and empty["ok"] is True
    assert empty["composition"] == {"supported": False, "issues": ["PDF_EMPTY_OR_NO_PAGES"]}
    assert not any(v for k, v in empty["profile"].items() if k.startswith(("dpart", "page_dpart", "pdfvt_dpart")))


def test_inspect_failures_raise_with_their_codes(tmp_path):
    missing = str(tmp_path / "missing.pdf")
    with pytest.raises(ValueError, match=r"^PDF_IO_ERROR: No such file or directory"):
        q.inspect_pdf(missing)
    with pytest.raises(ValueError, match=r"^PDF_IO_ERROR: "):
        q.inspect_pdf(str(tmp_path))  # a directory
    for name, data in [("empty.pdf", b""), ("text.pdf", b"just some words\n")]:
        with pytest.raises(ValueError, match=r"^PDF_PARSE_FAILED: \S"):
            q.inspect_pdf(write(tmp_path, name, data))


def test_inspect_reads_regular_files_only(tmp_path):
    # A FIFO with no writer, or an endless device, must be refused, not read.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    for path in [str(fifo), "/dev/zero"]:
        with pytest.raises(ValueError, match=r"^PDF_IO_ERROR: "):
            q.inspect_pdf(path)


def test_inspect_path_is_taken_unchanged(files):
    with pytest.raises(ValueError, match="^PDF_IO_ERROR: "):
        q.inspect_pdf(" " + files["one"])


# --- inspect_template_catalog ---------------------------------------------------


def test_catalog_metrics_count_incompatible_pages(files, tmp_path):
    two = pages_pdf(tmp_path, "two.pdf", ["a", "b"])
    enc = encrypt(two, tmp_path / "enc.pdf")
    r = q.inspect_template_catalog([("one", files["one"]), (" three ", " " + files["three"] + " "), ("enc", enc)])
    assert list(r) == ["ok", "templates", "metrics"] and r["ok"] is True
    assert r["metrics"] == {
        "templates": 3, "compatible_templates": 2, "incompatible_templates": 1, "total_template_pages": 6
    }
    assert list(r["metrics"]) == ["templates", "compatible_templates", "incompatible_templates", "total_template_pages"]
    t = r["templates"]
    assert list(t[0]) == [
        "template_id", "path", "pdf_version", "page_count", "encrypted", "file_size_bytes", "warnings", "composition"
    ]
    assert (t[1]["template_id"], t[1]["path"], t[1]["page_count"]) == ("three", files["three"], 3)
    assert t[2]["encrypted"] is True and t[2]["page_count"] == 2
    assert t[2]["composition"] == {"supported": False, "issues": ["PDF_ENCRYPTED_UNSUPPORTED"]}
    assert t[0]["composition"] == {"supported": True, "issues": []} and t[0]["warnings"] == []


@pytest.mark.parametrize(
    "items, message",
    [
        ([], "template catalog cannot be empty"),
        ([(" \t", "x.pdf")], "template catalog item 0 has empty template_id"),
        ([("a", "ONE"), (" a ", "ONE")], "duplicate template_id in template catalog: a"),
        ([("a", "ONE"), ("b", " ")], "template catalog item 1 has empty pdf_path"),
        # The first item's missing file is found before the second's blank path.
        ([("a", "MISSING"), ("b", " ")], "PDF_IO_ERROR: No such file or directory"),
        ([("a", "TEXT")], "PDF_PARSE_FAILED: "),
        ([("a", "ONE", "x")], "expected tuple of length 2, but got tuple of length 3"),
    ],
)
def test_catalog_errors(files, tmp_path, items, message):
    paths = {"ONE": files["one"], "MISSING": str(tmp_path / "nope.pdf"), "TEXT": write(tmp_path, "t.pdf", b"text")}
    items = [tuple(paths.get(v, v) for v in item) for item in items]
    with pytest.raises(ValueError) as info:
        q.inspect_template_catalog(items)
    assert str(info.value).startswith(message)


def test_catalog_ids_differing_in_case_are_distinct(files):
    r = q.inspect_template_catalog((("A", files["one"]), ("a", files["one"])))
    assert [t["template_id"] for t in r["templates"]] == ["A", "a"]


@pytest.mark.parametrize(
    "templates, detail",
    [("ab", "a 'str' cannot be taken"), ([["a", "b"]], "'list' object cannot be converted"),
     ([("a", 1)], "'int' object cannot be converted to 'str'"), (5, "'int' object cannot be converted to 'Sequence'")],
)
def test_catalog_type_errors_name_the_argument(templates, detail):
    with pytest.raises(TypeError, match="^argument 'templates': " + re.escape(detail)):
        q.inspect_template_catalog(templates)


# --- extract_pdf_page_texts ------------------------------------------------------


def test_page_texts_report(files):
    r = q.extract_pdf_page_texts(files["three"])
    assert list(r) == [
        "schema", "schema_version", "pdf_path", "extractor", "generated_at_unix_ms", "ok", "pages", "summary",
        "warnings",
    ]
    assert r["schema"] == "quirevane.pdf.page_text_extract.v1" and r["schema_version"] == 1
    assert r["ok"] is True and r["warnings"] == [] and r["extractor"]
    assert r["generated_at_unix_ms"] > 1_600_000_000_000
    assert list(r["pages"][0]) == ["page_index", "page", "text", "char_count", "chunk_count", "non_empty_chunk_count"]
    assert [(p["page_index"], p["page"], p["text"]) for p in r["pages"]] == [
        (0, 1, "alpha one"), (1, 2, "beta two"), (2, 3, "gamma three")
    ]
    assert r["summary"] == {"page_count": 3, "non_empty_pages": 3, "total_chars": 28}
    assert list(r["summary"]) == ["page_count", "non_empty_pages", "total_chars"]


def test_page_text_chunks_are_trimmed_joined_and_counted_in_bytes(tmp_path):
    content = text_content("  Hello  ", " ", "  world  ") + b"\n" + text_content("Gr\xfc\xdfe", y=600)
    r = q.extract_pdf_page_texts(write(tmp_path, "c.pdf", single_page(content)))
    page = r["pages"][0]
    assert page["text"] == "Hello\nworld\nGrüße"
    assert page["char_count"] == len(page["text"].encode()) == 19
    assert (page["chunk_count"], page["non_empty_chunk_count"]) == (4, 3)


def test_page_text_errors_become_warnings(tmp_path):
    missing = q.extract_pdf_page_texts(str(tmp_path / "missing.pdf"))
    assert missing["ok"] is False and missing["pages"] == []
    assert missing["summary"] == {"page_count": 0, "non_empty_pages": 0, "total_chars": 0}
    assert [w["code"] for w in missing["warnings"]] == ["PDF_PARSE_ERROR"]
    assert list(missing["warnings"][0]) == ["code", "message"]
    # A form whose stream cannot be decoded is one failed chunk of page 1.
    r = q.extract_pdf_page_texts(write(tmp_path, "bad.pdf", broken_form_pdf()))
    assert r["ok"] is True
    assert r["warnings"] == [{"code": "PAGE_TEXT_CHUNK_ERROR", "page": 1, "message": r["warnings"][0]["message"]}]
    assert list(r["warnings"][0]) == ["code", "page", "message"]
    assert r["pages"][0]["text"] == "Hello" and r["pages"][0]["chunk_count"] == 3


def test_pages_without_text(tmp_path):
    r = q.extract_pdf_page_texts(write(tmp_path, "blank.pdf", single_page(b"0 0 m 10 10 l S")))
    assert r["ok"] is True and r["pages"][0]["text"] == "" and r["pages"][0]["char_count"] == 0
    assert r["summary"]["non_empty_pages"] == 0


def broken_form_pdf():
    """Page 1: a blank show, a form that cannot be decoded, then ' Hello '."""
    content = (
        b"BT /F1 12 Tf 1 0 0 1 72 300 Tm (   ) Tj ET /Fm Do BT /F1 12 Tf 1 0 0 1 72 260 Tm (  Hello  ) Tj ET"
    )
    return single_page(
        content,
        resources=b"/Font << /F1 4 0 R >> /XObject << /Fm 6 0 R >>",
        extra=[stream(b"/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Filter /FlateDecode", b"junk")],
    )


# The words of each page, against an independent extractor.
SCRIPTS = [
    ("latin", "Quick brown fox jumps over the lazy dog, déjà vu", {}),
    ("greek", "Καλημέρα κόσμε και πάλι", {"font_files": ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"]}),
    ("cyrillic", "Съешь же ещё этих мягких булок", {"font_files": ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"]}),
]


@pytest.mark.parametrize("name, text, options", SCRIPTS, ids=[s[0] for s in SCRIPTS])
def test_page_words_match_pdftotext(tmp_path, name, text, options):
    css = "body{font-family:'DejaVu Sans'}" if options else ""
    texts = [text, text.upper() + " 2", "end " + text[:10]]
    html = "".join("<div style='break-after:page'>%s</div>" % t for t in texts[:-1]) + "<p>%s</p>" % texts[-1]
    path = render(tmp_path, name + ".pdf", html, css, **options)
    ours = q.extract_pdf_page_texts(path)["pages"]
    assert len(ours) == 3
    for i, page in enumerate(ours, start=1):
        assert words(page["text"]) == words(pdftotext(path, i)), i


def test_page_words_match_pdftotext_after_a_rewrite(files, tmp_path):
    need("pdftocairo")
    out = str(tmp_path / "cairo.pdf")
    subprocess.run(["pdftocairo", "-pdf", files["three"], out], check=True)
    ours = q.extract_pdf_page_texts(out)["pages"]
    assert [words(p["text"]) for p in ours] == [words(pdftotext(out, i)) for i in (1, 2, 3)]


PS_SOURCE = b"""%!PS
/Helvetica findfont 14 scalefont setfont
72 700 moveto (Ghost script words here) show
72 680 moveto (second line of text) show
showpage
/Times-Roman findfont 12 scalefont setfont
72 700 moveto (page two text) show
showpage
"""
MUTOOL_SOURCE = b"""%%MediaBox 0 0 300 300
%%Font F1 Helvetica
BT /F1 12 Tf 20 200 Td (Made by another writer) Tj 0 -20 Td (with two lines) Tj ET
"""


@pytest.mark.parametrize("tool", ["ps2pdf", "mutool"])
def test_page_words_of_other_writers_match_pdftotext(tmp_path, tool):
    need(tool)
    out = str(tmp_path / "other.pdf")
    if tool == "ps2pdf":
        subprocess.run(["ps2pdf", write(tmp_path, "a.ps", PS_SOURCE), out], check=True)
    else:
        subprocess.run(["mutool", "create", "-o", out, write(tmp_path, "m.txt", MUTOOL_SOURCE)], check=True)
    ours = q.extract_pdf_page_texts(out)["pages"]
    assert ours and all(p["text"] for p in ours)
    assert [words(p["text"]) for p in ours] == [words(pdftotext(out, i)) for i in range(1, len(ours) + 1)]


def shared_font_pdf(pages, program_bytes):
    """`pages` pages that all use one font whose embedded program decodes to
    `program_bytes` bytes (zeros, a few kilobytes compressed)."""
    program = zlib.compress(b"\0" * program_bytes, 9)
    kids = b" ".join(b"%d 0 R" % (6 + 2 * i) for i in range(pages))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages,
        b"<< /Type /Font /Subtype /TrueType /BaseFont /Shared /Encoding /WinAnsiEncoding /FontDescriptor 4 0 R >>",
        b"<< /Type /FontDescriptor /FontName /Shared /Flags 32 /FontFile2 5 0 R >>",
        stream(b"/Filter /FlateDecode", program),
    ]
    for i in range(pages):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> >> "
                       b"/Contents %d 0 R >>" % (7 + 2 * i))
        objects.append(stream(b"", text_content("page %d" % (i + 1))))
    return raw_pdf(objects)


def test_text_readers_load_a_font_shared_by_every_page_once(tmp_path):
    # 300 pages over one 4 MB font program: loading it again for each page
    # would pass the document's decoding budget (1 GB) near page 256 and
    # report the later pages as unreadable.
    path = write(tmp_path, "shared.pdf", shared_font_pdf(300, 4 << 20))
    texts = q.extract_pdf_page_texts(path)
    assert texts["ok"] is True and texts["warnings"] == []
    assert [p["text"] for p in texts["pages"]] == ["page %d" % (i + 1) for i in range(300)]
    trace = q.export_pdf_reading_order_trace(path)
    assert trace["ok"] is True and trace["warnings"] == []
    assert trace["summary"]["total_blocks"] == 300


# --- export_pdf_reading_order_trace ------------------------------------------------


def test_reading_order_trace(files, tmp_path):
    r = q.export_pdf_reading_order_trace(files["three"])
    assert list(r) == [
        "schema", "schema_version", "seed_only", "pdf_path", "generated_at_unix_ms", "extractor", "ok", "pages",
        "summary", "warnings",
    ]
    assert r["schema"] == "quirevane.pdf.reading_order_trace.v1" and r["seed_only"] is True and r["ok"] is True
    assert r["pages"][1] == {
        "page_index": 1, "page": 2, "width": None, "height": None, "block_count": 1,
        "blocks": [{"index": 0, "text": "beta two"}],
    }
    assert r["summary"] == {"page_count": 3, "total_blocks": 3, "non_empty_pages": 3}
    assert list(r["summary"]) == ["page_count", "total_blocks", "non_empty_pages"]
    # Blank text, an error, then a word: the block keeps the chunk's index 2.
    b = q.export_pdf_reading_order_trace(write(tmp_path, "bad.pdf", broken_form_pdf()))
    assert b["ok"] is True and b["pages"][0]["blocks"] == [{"index": 2, "text": "Hello"}]
    assert b["pages"][0]["block_count"] == 1
    assert [w["code"] for w in b["warnings"]] == ["READING_TRACE_CHUNK_ERROR"]
    assert b["warnings"][0]["message"].startswith("page 1: ")


def test_reading_order_trace_of_a_missing_file(tmp_path):
    r = q.export_pdf_reading_order_trace(str(tmp_path / "missing.pdf"))
    assert r["ok"] is False and r["pages"] == [] and r["extractor"]
    assert r["summary"] == {"page_count": 0, "total_blocks": 0, "non_empty_pages": 0}
    assert [w["code"] for w in r["warnings"]] == ["PDF_PARSE_ERROR"]


# --- export_pdf_structure_trace -------------------------------------------------------

TOKENS = ["StructTreeRoot", "StructElem", "MarkInfo", "Marked", "MCID", "Alt", "ActualText", "Figure", "Table",
          "TH", "TD", "TR"]


def test_structure_trace_of_a_tagged_pdf(files):
    r = q.export_pdf_structure_trace(files["tagged"])
    assert list(r) == [
        "schema", "schema_version", "seed_only", "pdf_path", "extractor", "generated_at_unix_ms", "ok", "summary",
        "token_counts", "warnings",
    ]
    assert r["schema"] == "quirevane.pdf.structure_trace.v1" and r["ok"] is True and r["warnings"] == []
    assert r["summary"] == {
        "bytes_len": os.path.getsize(files["tagged"]), "struct_tree_root_present": True, "mark_info_present": True,
        "marked_true_present": True, "lang_token_present": True, "title_token_present": True,
    }
    assert list(r["summary"])[0] == "bytes_len"
    assert list(r["token_counts"]) == TOKENS
    assert r["token_counts"]["StructTreeRoot"] >= 1 and r["token_counts"]["MarkInfo"] >= 1


def test_structure_trace_of_a_text_file(tmp_path):
    r = q.export_pdf_structure_trace(write(tmp_path, "t.txt", b"/StructTreeRoot/StructElem /TRx /TR"))
    assert r["ok"] is False and [w["code"] for w in r["warnings"]] == ["PDF_PARSE_ERROR"]
    counts = r["token_counts"]
    assert (counts["StructTreeRoot"], counts["StructElem"], counts["TR"]) == (1, 1, 2)
    assert r["summary"]["bytes_len"] == 35
    assert not any(v for k, v in r["summary"].items() if k != "bytes_len")


@pytest.mark.parametrize(
    "catalog_extra, extra, trailer_extra, expected",
    [
        # Marked as an indirect reference to true does not count.
        (b"/MarkInfo << /Marked 6 0 R >>", [b"true"], b"", {"mark_info_present": True, "marked_true_present": False}),
        (b"/MarkInfo 6 0 R", [b"<< /Marked true >>"], b"", {"mark_info_present": True, "marked_true_present": True}),
        (b"/StructTreeRoot null", [], b"", {"struct_tree_root_present": True}),
        (b"/Lang (de)", [b"<< /Title (T) >>"], b"/Info 6 0 R", {"lang_token_present": True,
                                                                "title_token_present": True}),
        (b"", [b"<< /Author (A) >>"], b"/Info 6 0 R", {}),
    ],
)
def test_structure_catalog_flags(tmp_path, catalog_extra, extra, trailer_extra, expected):
    data = single_page(text_content("x"), catalog_extra=catalog_extra, extra=extra, trailer_extra=trailer_extra)
    r = q.export_pdf_structure_trace(write(tmp_path, "f.pdf", data))
    assert r["ok"] is True and r["warnings"] == []
    flags = {k: v for k, v in r["summary"].items() if k != "bytes_len"}
    assert flags == {k: expected.get(k, False) for k in flags}


@pytest.mark.parametrize("extra", [[b"6 0 R"], [b"7 0 R", b"6 0 R"]], ids=["self", "pair"])
def test_structure_trace_reference_loops_end(tmp_path, extra):
    # The catalog's MarkInfo names a chain of references that loops.
    data = single_page(text_content("x"), catalog_extra=b"/MarkInfo 6 0 R", extra=extra)
    r = q.export_pdf_structure_trace(write(tmp_path, "loop.pdf", data))
    assert r["summary"]["mark_info_present"] is True and r["summary"]["marked_true_present"] is False


def test_structure_trace_unreadable_files_raise(tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    for path in [str(tmp_path / "missing.pdf"), str(fifo), "/dev/zero"]:
        with pytest.raises(ValueError, match="^failed to read pdf: "):
            q.export_pdf_structure_trace(path)


# --- verify_pdf_ua_seed ------------------------------------------------------------

CHECK_IDS = [
    "pdf.mark_info.present", "pdf.mark_info.marked_true", "pdf.structure_root.present",
    "pdf.catalog.lang.present_seed", "pdf.metadata.title.present_seed", "pdf.trace.reading_order.emitted",
    "pdf.trace.structure.emitted", "pdf.content.tagged_or_artifact", "pdf.structure.figure_alt",
    "pdf.metadata.ua_title", "pdf.optional_content.ua_config", "pdf.content.mcid_not_nested",
    "pdf.content.no_notdef_glyph", "pdf.structure.table_rows", "pdf.structure.namespaces",
    "pdf.content.mcid_outside_artifact", "pdf.structure.mcid_referenced", "pdf.catalog.lang.valid",
    "pdf.structure.list_shapes", "pdf.structure.table_shapes", "pdf.content.unicode_mapping",
]


def verdicts(r):
    return [c["verdict"] for c in r["checks"]]


def test_ua_seed_of_a_tagged_pdf_passes(files):
    fingerprints = set()
    for mode in ["error", "warn", "off"]:
        r = q.verify_pdf_ua_seed(files["tagged"], mode)
        assert verdicts(r) == ["pass"] * len(CHECK_IDS) and r["ok"] is True and r["mode"] == mode
        assert r["gate"] == {"ok": True, "critical_fail_count": 0, "nonpass_count": 0, "mode": mode}
        fingerprints.add(r["tooling"]["audit_contract_fingerprint"])
    assert list(r) == [
        "schema", "schema_version", "seed_only", "pdf_path", "mode", "ok", "gate", "checks", "warnings",
        "generated_at_unix_ms", "tooling",
    ]
    assert r["schema"] == "quirevane.pdf.ua_seed_verify.v1" and r["seed_only"] is True
    assert [c["id"] for c in r["checks"]] == CHECK_IDS
    assert list(r["checks"][0]) == ["id", "verdict", "severity", "critical", "message"]
    reading, structure = r["checks"][5], r["checks"][6]
    assert list(reading) == ["id", "verdict", "severity", "critical", "message", "evidence"]
    assert list(reading["evidence"]) == ["extractor", "total_blocks"] and reading["evidence"]["total_blocks"] >= 1
    assert structure["evidence"] == {
        "extractor": structure["evidence"]["extractor"], "struct_tree_root_present": True,
        "marked_true_present": True,
    }
    assert r["checks"][7]["evidence"] == {
        "extractor": structure["evidence"]["extractor"], "unmarked_operator_count": 0,
    }
    # The checks that count faults show their count, 0 here.
    counts = {c["id"]: c["evidence"] for c in r["checks"][15:]}
    assert counts == {
        "pdf.content.mcid_outside_artifact": {"extractor": structure["evidence"]["extractor"],
                                              "mcid_in_artifact_count": 0},
        "pdf.structure.mcid_referenced": {"extractor": structure["evidence"]["extractor"],
                                          "unreferenced_mcid_count": 0},
        "pdf.catalog.lang.valid": {"extractor": structure["evidence"]["extractor"], "lang_fault_count": 0},
        "pdf.structure.list_shapes": {"extractor": structure["evidence"]["extractor"],
                                      "invalid_list_element_count": 0},
        "pdf.structure.table_shapes": {"extractor": structure["evidence"]["extractor"],
                                       "invalid_table_element_count": 0},
        "pdf.content.unicode_mapping": {"extractor": structure["evidence"]["extractor"], "unmapped_glyph_count": 0},
    }
    assert list(r["tooling"]) == ["audit_contract_id", "audit_contract_version", "audit_contract_fingerprint"]
    (fp,) = fingerprints
    assert re.fullmatch("[0-9a-f]{64}", fp)


def test_ua_seed_of_a_text_file(tmp_path):
    path = write(tmp_path, "t.txt", b"not a pdf")
    r = q.verify_pdf_ua_seed(path)
    assert verdicts(r) == ["fail"] * 3 + ["warn"] * 2 + ["manual_needed"] * 16
    assert r["gate"] == {"ok": False, "critical_fail_count": 3, "nonpass_count": 21, "mode": "error"}
    assert r["ok"] is False
    assert [w["code"] for w in r["warnings"]] == ["PDF_PARSE_ERROR", "PDF_PARSE_ERROR"]
    assert r["checks"][5]["evidence"]["total_blocks"] == 0
    assert [c["message"] for c in r["checks"][:3]] == [
        "PDF MarkInfo token not found", "PDF /Marked true not found", "PDF StructTreeRoot not found"
    ]
    assert [(c["severity"], c["critical"]) for c in r["checks"]] == (
        [("error", True)] * 3 + [("warn", False)] * 4 + [("error", True)] * 14
    )
    lenient = q.verify_pdf_ua_seed(path, mode="warn")
    assert lenient["ok"] is True and lenient["gate"]["critical_fail_count"] == 3


def test_ua_seed_without_lang_warns_once(tmp_path):
    r = q.verify_pdf_ua_seed(tagged_pdf(tmp_path, lang=None))
    assert verdicts(r).count("warn") == 1 and r["checks"][3]["verdict"] == "warn"
    assert r["checks"][3]["message"] == "PDF /Lang not found"
    assert r["gate"]["nonpass_count"] == 1 and r["gate"]["critical_fail_count"] == 0 and r["ok"] is True


def test_ua_seed_gate_modes_with_marked_false(tmp_path):
    # The hand-made page's text is neither tagged nor an artifact: a second blocker.
    data = single_page(text_content("x"), catalog_extra=b"/MarkInfo << /Marked false >> /StructTreeRoot 6 0 R",
                       extra=[b"<< /Type /StructTreeRoot >>"])
    path = write(tmp_path, "m.pdf", data)
    strict = q.verify_pdf_ua_seed(path, "ERROR")
    assert strict["gate"]["critical_fail_count"] == 2 and strict["ok"] is False and strict["mode"] == "ERROR"
    content = strict["checks"][7]
    assert content["verdict"] == "fail" and content["message"] == (
        "Page content found that is neither tagged nor an artifact"
    )
    assert content["evidence"]["unmarked_operator_count"] == 1 and content["evidence"]["first_unmarked_page"] == 1
    assert q.verify_pdf_ua_seed(path, "warn")["ok"] is True


def test_ua_seed_structure_without_text_needs_manual_reading_check(tmp_path):
    data = single_page(b"0 0 m 1 1 l S", catalog_extra=b"/MarkInfo << /Marked true >> /StructTreeRoot 6 0 R",
                       extra=[b"<< /Type /StructTreeRoot >>"])
    r = q.verify_pdf_ua_seed(write(tmp_path, "s.pdf", data))
    assert r["checks"][6]["verdict"] == "pass"
    assert r["checks"][5]["verdict"] == "manual_needed" and r["checks"][5]["evidence"]["total_blocks"] == 0


def test_ua_seed_errors(tmp_path):
    with pytest.raises(ValueError, match="^failed to read pdf: "):
        q.verify_pdf_ua_seed(str(tmp_path / "missing.pdf"))
    with pytest.raises(TypeError, match="^argument 'mode': "):
        q.verify_pdf_ua_seed("x.pdf", None)


# --- PDF assets ------------------------------------------------------------------


def test_pdf_asset_checks(files, tmp_path):
    cases = [
        (write(tmp_path, "t.pdf", b"text"), "^invalid pdf data: \\S"),
        (encrypt(files["one"], tmp_path / "enc.pdf"), "^encrypted pdf assets are not supported$"),
        (pageless_pdf(tmp_path), "^invalid pdf data: pdf has no pages$"),
        (str(tmp_path / "missing.pdf"), "No such file or directory"),
    ]
    bundle = q.AssetBundle()
    for path, message in cases:
        with pytest.raises(ValueError, match=message):
            q.vendored_asset(path, "pdf")
        with pytest.raises(ValueError, match=message):
            bundle.add_file(path, "pdf")
    assert bundle.assets_info() == []
    # Other kinds are not inspected.
    assert q.vendored_asset(cases[0][0], "other").info()["bytes"] == 4


def test_pdf_asset_info(files):
    info = q.vendored_asset(files["tagged"], "PDF", name="t").info()
    assert list(info) == [
        "name", "kind", "bytes", "trusted", "source", "pdf_version", "page_count", "encrypted", "profile",
        "composition_supported", "composition_issues",
    ]
    assert (info["kind"], info["page_count"], info["encrypted"]) == ("pdf", 1, False)
    assert info["composition_supported"] is True and info["composition_issues"] == []
    profile_keys = ["claims", "metadata_present", "output_intent_present", "embedded_files_present",
                    "pdf_declaration_present"] + PROFILE_KEYS[9:18] + ["seed_blockers"]
    assert list(info["profile"]) == profile_keys
    assert info["profile"]["claims"] == ["pdfua1"]


# --- hostile files end fast ----------------------------------------------------------


def hostile_files():
    kids_cycle = raw_pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          b"<< /Type /Pages /Kids [2 0 R] /Count 1 /Parent 2 0 R >>"])
    deep_array = single_page(b"BT /F1 12 Tf " + b"[" * 1_000_000 + b"]" * 1_000_000 + b" TJ ET")
    length_lie = single_page(text_content("lying")).replace(b"/Length ", b"/Length 9", 1)
    truncated = single_page(text_content("cut"))[:200]
    self_root = raw_pdf([b"1 0 R"])
    return {"kids": kids_cycle, "deep": deep_array, "length": length_lie, "truncated": truncated, "root": self_root}


@pytest.mark.parametrize("name", sorted(hostile_files()))
def test_hostile_files_end_with_reports(tmp_path, name):
    # Each call must come back (bounded walks and nesting) with a report.
    path = write(tmp_path, name + ".pdf", hostile_files()[name])
    assert q.extract_pdf_page_texts(path)["schema"]
    assert q.export_pdf_reading_order_trace(path)["schema"]
    assert q.export_pdf_structure_trace(path)["schema"]
    seed = q.verify_pdf_ua_seed(path)
    assert seed["gate"]["critical_fail_count"] == 3 or name in ("length", "truncated")


# --- budgets in proportion to the file ---------------------------------------------


def dense_map_pdf():
    """A page of 300,000 line segments (600,000 operations, 5.8 MB) with a legend."""
    segments = b"".join(b"%d %d m %d %d l\n" % (i % 500, (i * 7) % 700, (i * 3) % 500, (i * 11) % 700)
                        for i in range(300_000))
    return single_page(text_content("Legend of the map") + b"\n0.1 w\n" + segments + b"S\n")


def test_a_dense_ordinary_page_is_read_and_drawn(tmp_path):
    path = write(tmp_path, "map.pdf", dense_map_pdf())
    r = q.extract_pdf_page_texts(path)
    assert r["ok"] is True and r["warnings"] == [] and r["pages"][0]["text"] == "Legend of the map"
    images = q.PdfEngine().render_finalized_pdf_image_pages(path, 10)
    assert len(images) == 1


def test_a_page_whose_text_cannot_be_read_is_not_a_success(tmp_path):
    r = q.extract_pdf_page_texts(write(tmp_path, "f.pdf", single_page(b"BT /F9 9 Tf (x) Tj ET",
                                                                       resources=b"/Font << /F9 77 0 R >>")))
    assert r["ok"] is False and r["pages"][0]["text"] == ""
    assert [w["code"] for w in r["warnings"]] == ["PAGE_TEXT_CHUNK_ERROR"]


def form_fan_pdf(levels, fan=10):
    """Tagged page drawing form 1, each form drawing the next `fan` times,
    the last one painting a rectangle: fan ** levels draws from 2 KB."""
    forms = []
    for level in range(levels):
        body = (b"q /Fx Do Q " * fan) if level + 1 < levels else b"0 0 1 1 re f"
        res = b"/Resources << /XObject << /Fx %d 0 R >> >>" % (8 + level + 1) if level + 1 < levels else b""
        forms.append(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 1 1] " + res, body))
    return raw_pdf([
        b"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> /Lang (en) >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font << /F1 4 0 R >> "
        b"/XObject << /Fx 8 0 R >> >> /Contents 5 0 R >>",
        HELVETICA,
        stream(b"", b"/P <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (Fan) Tj ET EMC q /Fx Do Q"),
        b"<< /Type /StructTreeRoot >>",
        b"<< /Title (Fan) >>",
        *forms,
    ], trailer_extra=b"/Info 7 0 R ")


def test_the_seed_check_judges_each_form_once_and_bounds_form_draws(tmp_path):
    content = lambda r: next(c for c in r["checks"] if c["id"] == "pdf.content.tagged_or_artifact")
    # 10,000 draws: judged, the rectangle counted at each draw.
    small = content(q.verify_pdf_ua_seed(write(tmp_path, "f4.pdf", form_fan_pdf(5))))
    assert small["verdict"] == "fail" and small["evidence"]["unmarked_operator_count"] == 10_000
    # Ten levels would be ten thousand million draws: past the bound it is left to a person.
    big_path = write(tmp_path, "f10.pdf", form_fan_pdf(11))
    assert os.path.getsize(big_path) < 4096
    big = q.verify_pdf_ua_seed(big_path)
    check = content(big)
    assert check["verdict"] == "manual_needed"
    assert check["message"] == "More than 100000 forms drawn on a page; manual verification required"
    for c in big["checks"]:
        if c["id"] in ("pdf.content.mcid_not_nested", "pdf.content.no_notdef_glyph"):
            assert c["verdict"] == "manual_needed"
