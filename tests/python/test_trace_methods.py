"""PdfEngine render-time trace methods: the delegated traces end to end,
the structure, asset-resolution, typography-drift and region-alignment
reports, and the PDF with glyph report and reading-order trace."""

import base64
import math
import struct
import zlib

import pytest

import _quirevane as q

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
DEJAVU = 'body { font-family: "DejaVu Sans" }'
NO_ROOM = "@page { size: 1pt 1pt; margin: 10pt }"
HTML = "<h1>Title</h1><p>Some text in a paragraph.</p>"

TRACE_METHODS = [
    "export_render_time_reading_order_trace",
    "export_render_time_structure_trace",
    "export_render_time_font_resolution_trace",
    "export_render_time_asset_resolution_trace",
    "export_render_time_pagination_trace",
    "export_render_time_typography_drift_trace",
    "export_render_time_region_text_alignment_trace",
]
ALL_METHODS = TRACE_METHODS + ["render_pdf_with_glyph_report_and_render_time_reading_order_trace"]


@pytest.fixture
def engine():
    return q.PdfEngine(font_dirs=[FONT_DIR])


def without_clock(report):
    return {k: v for k, v in report.items() if k != "generated_at_unix_ms"}


def png_data_uri():
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00"))
        + chunk(b"IEND", b"")
    )
    return "data:image/png;base64," + base64.b64encode(png).decode()


def svg_data_uri(svg):
    return "data:image/svg+xml;base64," + base64.b64encode(svg.encode()).decode()


# --- the frame, shared by all eight ---


@pytest.mark.parametrize("name", ALL_METHODS)
def test_frame_signature_arguments_and_render_errors(engine, name):
    method = getattr(engine, name)
    assert getattr(q.PdfEngine, name).__text_signature__ == "($self, html, css)"
    with pytest.raises(TypeError) as info:
        method(1, "")
    assert str(info.value).startswith("argument 'html': ")
    with pytest.raises(TypeError) as info:
        method(html="", css=b"")
    assert str(info.value).startswith("argument 'css': ")
    with pytest.raises(TypeError, match="missing 1 required positional argument"):
        method("<p>x</p>")
    with pytest.raises(UnicodeEncodeError):
        method("<p>x</p>", "p{}\udc80")
    # A failed render reports the engine error and nothing else, even for the
    # asset trace, which does not read the document.
    with pytest.raises(ValueError, match="^flowable cannot fit on any page: "):
        method("<p>x</p>", NO_ROOM)


@pytest.mark.parametrize("name", TRACE_METHODS)
def test_equal_input_gives_equal_reports(engine, name):
    html = f"<table><tr><td>a</td><td>b c</td></tr></table><p>text</p><img src='{png_data_uri()}'><img src=''>"
    first = getattr(engine, name)(html, DEJAVU)
    assert first["schema_version"] == 1
    assert without_clock(getattr(engine, name)(html=html, css=DEJAVU)) == without_clock(first)


def test_delegated_traces_return_the_builders_reports(engine):
    schemas = {
        "export_render_time_reading_order_trace": "quirevane.pdf.reading_order_trace.v1",
        "export_render_time_font_resolution_trace": "quirevane.font_resolution_trace.v1",
        "export_render_time_pagination_trace": "quirevane.pagination_trace.v1",
    }
    html = "<div style='height:760pt'>one</div><p>two</p>"
    for name, schema in schemas.items():
        report = getattr(engine, name)(html, DEJAVU)
        assert report["schema"] == schema
        assert report["schema_version"] == 1
        # Equal input, equal report (apart from the clock).
        assert without_clock(getattr(engine, name)(html, DEJAVU)) == without_clock(report)
    order = engine.export_render_time_reading_order_trace(html, DEJAVU)
    assert order["summary"]["page_count"] == 2
    assert [b["text"] for p in order["pages"] for b in p["blocks"]] == ["one", "two"]
    fonts = engine.export_render_time_font_resolution_trace(html, DEJAVU)
    assert list(fonts)[:4] == ["schema", "schema_version", "extractor", "source"]


def test_pdf_glyph_report_and_reading_order_trace_of_one_render(engine):
    html = "<p>b\u4e00a\u4e01\u4e00</p>"
    result = engine.render_pdf_with_glyph_report_and_render_time_reading_order_trace(html, DEJAVU)
    assert isinstance(result, tuple) and len(result) == 3
    pdf, glyphs, trace = result
    assert pdf == engine.render_pdf(html, DEJAVU)
    assert glyphs == engine.render_pdf_with_glyph_report(html, DEJAVU)[1]
    assert [g["char"] for g in glyphs] == ["\u4e00", "\u4e01"]
    assert glyphs[0]["count"] == 2
    assert without_clock(trace) == without_clock(engine.export_render_time_reading_order_trace(html, DEJAVU))
    # Covered text: an empty list, not None.
    assert engine.render_pdf_with_glyph_report_and_render_time_reading_order_trace("<p>ab</p>", DEJAVU)[1] == []


def test_reading_order_blocks_own_their_containers(engine):
    # Blocks of one owner and one tag state must not share a mutable object.
    html = "<p id='x'>" + "alpha beta gamma delta " * 12 + "</p>"
    css = DEJAVU + " p { text-align: justify }"
    order = engine.export_render_time_reading_order_trace(html, css)
    blocks = [b for p in order["pages"] for b in p["blocks"]]
    assert len(blocks) >= 8
    first, second = blocks[0], blocks[1]
    assert first["owner"] == second["owner"] and first["owner"]["id"] == "x"
    assert first["tag_path"] == second["tag_path"] == ["P"]
    before = [dict(b, owner=dict(b["owner"] or {}), tag_path=list(b["tag_path"]), bbox=dict(b["bbox"])) for b in blocks]
    first["owner"]["tag"] = "changed"
    first["tag_path"].append("Changed")
    first["bbox"]["x"] = -1.0
    for b, was in list(zip(blocks, before))[1:]:
        assert dict(b, owner=dict(b["owner"] or {})) == was
    # A second report is made afresh.
    again = engine.export_render_time_reading_order_trace(html, css)
    assert without_clock(again)["pages"][0]["blocks"][0] == before[0]


# --- structure trace ---


def test_structure_trace_shape_of_a_table(engine):
    cells = "".join("<tr>" + "<td>c</td>" * 3 + "</tr>" for _ in range(3))
    t = engine.export_render_time_structure_trace(f"<table>{cells}</table><p>after</p>", "")
    assert list(t) == [
        "schema", "schema_version", "seed_only", "extractor", "source", "ok", "summary", "token_counts", "pages",
        "warnings", "generated_at_unix_ms",
    ]
    assert (t["schema"], t["seed_only"], t["extractor"], t["source"], t["ok"]) == (
        "quirevane.pdf.structure_trace.v1", True, "render_time_commands", "engine_render_time", True)
    assert t["warnings"] == [] and t["generated_at_unix_ms"] > 0
    s = t["summary"]
    assert list(s) == [
        "page_count", "struct_tree_root_present", "mark_info_present", "marked_true_present", "lang_token_present",
        "title_token_present", "begin_tag_count", "end_tag_count", "begin_artifact_count", "end_marked_content_count",
        "tagged_text_draw_count", "untagged_text_draw_count", "artifact_text_draw_count", "tagged_pages",
        "tag_balance_underflow_count", "tag_balance_ok",
    ]
    assert s["struct_tree_root_present"] and s["mark_info_present"] and s["marked_true_present"]
    assert s["lang_token_present"] is None and s["title_token_present"] is None
    # First appearance fixes the order of the roles.
    assert list(t["token_counts"].items()) == [("Table", 1), ("TBody", 1), ("TR", 3), ("TD", 9), ("P", 1)]
    assert s["begin_tag_count"] == s["end_tag_count"] == 15
    assert (s["tagged_text_draw_count"], s["untagged_text_draw_count"], s["tagged_pages"]) == (10, 0, 1)
    assert s["tag_balance_ok"] is True
    page = t["pages"][0]
    assert list(page) == ["page_index", "page", "begin_tag_count", "text_draw_count", "tagged_text_draw_count",
                          "sample_events"]
    assert (page["page_index"], page["page"], page["text_draw_count"]) == (0, 1, 10)
    first, cell = page["sample_events"][0], page["sample_events"][3]
    assert list(first) == ["command_index", "kind", "role", "mcid", "alt_present", "scope"]
    assert (first["kind"], first["role"], first["mcid"]) == ("begin_tag", "Table", None)
    assert (cell["role"], cell["mcid"], cell["alt_present"]) == ("TD", 0, False)
    indexes = [e["command_index"] for e in page["sample_events"]]
    assert indexes == sorted(indexes) and len(set(indexes)) == len(indexes)


def test_structure_trace_samples_at_most_32_events_a_page(engine):
    t = engine.export_render_time_structure_trace("".join(f"<p>p{i}</p>" for i in range(40)), "")
    page = t["pages"][0]
    assert page["begin_tag_count"] == 40
    assert len(page["sample_events"]) == 32
    assert t["token_counts"] == {"P": 40}


@pytest.mark.parametrize(
    "semantics, artifacts, ends, untagged, artifact_text",
    [
        ("visual", 0, 0, 1, 0),
        ("artifact", 1, 1, 0, 1),
        # Optional content around the artifact: two ends, and the text stays artifact text.
        ("ocg", 1, 2, 0, 1),
    ],
)
def test_structure_trace_watermark_artifacts(semantics, artifacts, ends, untagged, artifact_text):
    eng = q.PdfEngine(font_dirs=[FONT_DIR], watermark_text="DRAFT", watermark_semantics=semantics)
    t = eng.export_render_time_structure_trace("<p>x</p>", "")
    s = t["summary"]
    assert (s["begin_artifact_count"], s["end_marked_content_count"]) == (artifacts, ends)
    assert (s["untagged_text_draw_count"], s["artifact_text_draw_count"]) == (untagged, artifact_text)
    assert s["tagged_text_draw_count"] == 1
    assert t["pages"][0]["text_draw_count"] == 2
    events = [e for e in t["pages"][0]["sample_events"] if e["kind"] == "begin_artifact"]
    assert [(list(e), e["subtype"]) for e in events] == [(["command_index", "kind", "subtype"], "Watermark")] * artifacts


def test_structure_trace_of_untagged_pages(engine):
    # A page break with no content after it still gives an untagged page.
    t = engine.export_render_time_structure_trace("<div style='height:700pt'></div><div style='height:700pt'></div>",
                                                  "")
    s = t["summary"]
    assert s["page_count"] == len(t["pages"]) >= 1
    assert s["begin_tag_count"] == s["tagged_pages"] == 0
    assert not (s["struct_tree_root_present"] or s["mark_info_present"] or s["marked_true_present"])
    assert t["token_counts"] == {} and s["tag_balance_ok"] is True


# --- asset-resolution trace ---

ASSET_SUMMARY_KEYS = [
    "image_reference_count", "unique_image_source_count", "resolved_count", "unresolved_count", "unsupported_count",
    "raster_image_count", "vector_svg_count", "rasterized_svg_count", "bundle_resolved_count",
    "file_uri_resolved_count", "local_path_resolved_count", "data_uri_resolved_count",
]


def test_asset_trace_counts_references_of_one_source(engine):
    uri = png_data_uri()
    t = engine.export_render_time_asset_resolution_trace(f"<img src='{uri}'><p><img src='{uri}'></p><img src='{uri}'>",
                                                         "")
    assert list(t) == ["schema", "schema_version", "extractor", "source", "summary", "assets", "warnings"]
    assert (t["schema"], t["schema_version"], t["extractor"], t["source"]) == (
        "quirevane.asset_resolution_trace.v1", 1, "html_image_sources", "engine_render_time")
    assert list(t["summary"]) == ASSET_SUMMARY_KEYS
    [entry] = t["assets"]
    assert list(entry) == ["source_uri", "normalized_uri", "resolver", "success", "mime", "content_kind",
                           "render_outcome", "asset_name", "message", "reference_count"]
    assert (entry["resolver"], entry["success"], entry["content_kind"], entry["render_outcome"]) == (
        "data_uri", True, "raster_image", "raster_image")
    assert entry["reference_count"] == 3 and entry["asset_name"] is None and entry["message"] is None
    s = t["summary"]
    assert (s["image_reference_count"], s["unique_image_source_count"], s["resolved_count"]) == (3, 1, 1)
    assert (s["raster_image_count"], s["data_uri_resolved_count"], s["unresolved_count"]) == (1, 1, 0)
    assert t["warnings"] == []


def test_asset_trace_empty_and_missing_sources(engine):
    t = engine.export_render_time_asset_resolution_trace("<img src=''><img src='/no/such/file.png'><img>", "")
    empty, missing = t["assets"]  # "" sorts first
    assert (empty["resolver"], empty["success"], empty["normalized_uri"]) == ("empty", False, "")
    assert (missing["resolver"], missing["success"]) == ("local_path", False)
    assert t["summary"]["unresolved_count"] == 2 and t["summary"]["resolved_count"] == 0
    # The img without src is not a reference.
    assert t["summary"]["image_reference_count"] == 2
    assert t["warnings"] == [
        "unresolved image source: " + empty["source_uri"],
        "unresolved image source: " + missing["source_uri"],
    ]


def test_asset_trace_keeps_sources_as_written(engine, tmp_path):
    path = tmp_path / "dot.png"
    path.write_bytes(base64.b64decode(png_data_uri().split(",", 1)[1]))
    t = engine.export_render_time_asset_resolution_trace(f"<img src='{path}'><img src='  {path} '><img src='{path}'>",
                                                         "")
    padded, plain = t["assets"]  # a leading space sorts before "/"
    assert (padded["reference_count"], plain["reference_count"]) == (1, 2)
    assert padded["source_uri"] == plain["source_uri"] == str(path)
    assert plain["resolver"] == "local_path" and plain["success"]
    s = t["summary"]
    assert (s["unique_image_source_count"], s["local_path_resolved_count"], s["image_reference_count"]) == (2, 2, 3)


def test_asset_trace_finds_image_tags_in_any_case(engine):
    # The parser makes an img of IMAGE too.
    t = engine.export_render_time_asset_resolution_trace("<IMG SRC='a.png'><Image src='b.png'><p>im</p>", "")
    assert [a["source_uri"] for a in t["assets"]] == ["a.png", "b.png"]
    assert t["summary"]["image_reference_count"] == 2


def test_asset_trace_of_html_without_images(engine):
    for html in ["<p>no images</p>", "<img><img alt='x'>"]:
        t = engine.export_render_time_asset_resolution_trace(html, "")
        assert t["assets"] == [] and t["warnings"] == []
        assert set(t["summary"].values()) == {0}


NEEDS_RASTER = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><text y='9'>Hi</text></svg>"
VECTOR_ONLY = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><rect width='5' height='5'/></svg>"


@pytest.mark.parametrize(
    "svg, fallback, outcome",
    [
        (NEEDS_RASTER, True, "rasterized_svg"),
        (NEEDS_RASTER, False, "vector_svg"),
        (VECTOR_ONLY, True, "vector_svg"),
        (VECTOR_ONLY, False, "vector_svg"),
    ],
)
def test_asset_trace_svg_outcome_follows_the_fallback_setting(svg, fallback, outcome):
    eng = q.PdfEngine(font_dirs=[FONT_DIR], svg_raster_fallback=fallback)
    t = eng.export_render_time_asset_resolution_trace(f"<img src='{svg_data_uri(svg)}'>", "")
    [entry] = t["assets"]
    assert (entry["content_kind"], entry["render_outcome"]) == ("svg", outcome)
    s = t["summary"]
    assert (s["vector_svg_count"], s["rasterized_svg_count"]) == (
        (outcome == "vector_svg") * 1, (outcome == "rasterized_svg") * 1)


def test_asset_trace_bundle_and_unsupported_payloads(tmp_path):
    eng = q.PdfEngine(font_dirs=[FONT_DIR])
    png = tmp_path / "dot.png"
    png.write_bytes(base64.b64decode(png_data_uri().split(",", 1)[1]))
    bundle = q.AssetBundle()
    bundle.add_file(str(png), "image", "logo.png")
    eng.register_bundle(bundle)
    junk = "data:application/octet-stream;base64," + base64.b64encode(b"not an image").decode()
    t = eng.export_render_time_asset_resolution_trace(f"<img src='logo.png'><img src='{junk}'>", "")
    by_resolver = {e["resolver"]: e for e in t["assets"]}
    assert by_resolver["bundle"]["asset_name"] == "logo.png" and by_resolver["bundle"]["success"]
    assert by_resolver["bundle"]["normalized_uri"] == "bundle://logo.png"
    junk_entry = by_resolver["data_uri"]
    assert (junk_entry["success"], junk_entry["content_kind"], junk_entry["render_outcome"]) == (
        True, "unknown", "unsupported")
    s = t["summary"]
    assert (s["resolved_count"], s["bundle_resolved_count"], s["data_uri_resolved_count"]) == (2, 1, 1)
    assert (s["raster_image_count"], s["unsupported_count"]) == (1, 1)
    # Data URI payloads are redacted in what the report shows.
    assert t["warnings"] == ["unsupported image payload for source: data:application/octet-stream;base64,<payload>"]


# --- typography drift trace ---


def drift_blocks(eng, html, css=DEJAVU):
    t = eng.export_render_time_typography_drift_trace(html, css)
    return t, [b for p in t["pages"] for b in p["flagged_blocks"]]


def test_drift_clean_document_has_no_flags(engine):
    t, blocks = drift_blocks(engine, "<h1>Heading</h1><p>Plain words in a short sentence.</p><p>Another one.</p>")
    assert list(t) == ["schema", "schema_version", "extractor", "source", "pages", "summary", "warnings",
                       "generated_at_unix_ms"]
    assert (t["schema"], t["schema_version"], t["extractor"], t["source"]) == (
        "quirevane.typography_drift_trace.v1", 1, "render_time_commands", "engine_render_time")
    assert blocks == [] and t["warnings"] == []
    assert t["summary"]["block_count"] == t["pages"][0]["block_count"] == 3
    assert list(t["pages"][0]) == ["page_index", "page", "block_count", "flagged_block_count", "flagged_blocks"]


def test_drift_token_fragmentation(engine):
    t, blocks = drift_blocks(engine, "<p>a b c d</p><p>a b c</p><p>x y z w v</p>")
    assert [b["text"] for b in blocks] == ["a b c d", "x y z w v"]
    block = blocks[0]
    assert list(block) == [
        "page", "index", "command_index", "kind", "text", "bbox", "font_size", "resolved_font_name",
        "requested_font_name", "fallback_reason", "owner", "token_count", "single_char_token_count", "char_count",
        "alpha_char_count", "uppercase_ratio", "whitespace_ratio", "avg_char_width", "char_width_ratio", "risk_codes",
    ]
    assert block["risk_codes"] == ["token_fragmentation"]
    assert (block["token_count"], block["single_char_token_count"], block["char_count"]) == (4, 4, 7)
    assert block["whitespace_ratio"] == pytest.approx(3 / 7)
    assert block["avg_char_width"] == pytest.approx(block["bbox"]["w"] / 4, rel=1e-6)
    assert block["char_width_ratio"] == pytest.approx(block["avg_char_width"] / 12.0, rel=1e-6)
    assert (block["page"], block["index"], block["kind"]) == (1, 0, "draw_string")
    assert t["warnings"] == [{"code": "TOKEN_FRAGMENTATION_DETECTED", "count": 2}]
    assert t["summary"]["token_fragmentation_block_count"] == 2


LONG_LINE = "one two three four five six seven eighteen"


@pytest.mark.parametrize("ratio, flagged", [(0.7205, True), (0.72, True), (0.71, False)])
def test_drift_wrap_risk_at_72_percent_of_the_page(engine, ratio, flagged):
    html = f"<p style='white-space:nowrap'>{LONG_LINE}</p>"
    width = engine.export_render_time_reading_order_trace(html, DEJAVU)["pages"][0]["blocks"][0]["w"]
    # Page widths are kept in thousandths of a point: rounding down keeps the
    # ratio at or above the one asked for.
    page_width = math.floor(width / ratio * 1000) / 1000
    eng = q.PdfEngine(font_dirs=[FONT_DIR], page_width=page_width, page_height=400, margin=0)
    t, blocks = drift_blocks(eng, html)
    assert [("wrap_drift_risk" in b["risk_codes"]) for b in blocks] == ([True] if flagged else [])
    assert t["summary"]["wrap_drift_block_count"] == int(flagged)
    codes = [w["code"] for w in t["warnings"]]
    assert ("TYPOGRAPHY_WRAP_DRIFT_DETECTED" in codes) is flagged


def test_drift_fallback_label_lockup(engine):
    t, blocks = drift_blocks(engine, "<button style='font-family: NoSuchFont'>SUBMIT</button><p>Plain words.</p>",
                             "")
    [block] = blocks
    assert block["text"] == "SUBMIT"
    assert block["risk_codes"] == ["fallback_sensitive", "short_label_lockup_risk"]
    assert block["requested_font_name"] == "NoSuchFont" and block["fallback_reason"] is not None
    assert block["uppercase_ratio"] == 1.0
    s = t["summary"]
    assert (s["fallback_sensitive_block_count"], s["short_label_lockup_block_count"], s["flagged_block_count"]) == (
        1, 1, 1)


@pytest.mark.parametrize("text, flagged", [("DRAFT", True), ("AB", False)])
def test_drift_font_size_zero(text, flagged):
    # The watermark is the one text drawn at the size it is given.
    eng = q.PdfEngine(font_dirs=[FONT_DIR], watermark_text=text, watermark_font_size=0, watermark_semantics="visual")
    _, blocks = drift_blocks(eng, "<p>Plain words.</p>")
    zero = [b for b in blocks if b["text"] == text]
    if flagged:
        assert zero[0]["font_size"] == 0.0 and zero[0]["char_width_ratio"] == 0.0
        assert zero[0]["risk_codes"] == ["suspicious_char_width"]
    else:
        assert zero == []


def test_drift_skips_artifact_text():
    eng = q.PdfEngine(font_dirs=[FONT_DIR], watermark_text="a b c d", watermark_semantics="artifact")
    t, blocks = drift_blocks(eng, "<p>Plain words.</p>")
    assert blocks == [] and t["summary"]["block_count"] == 1


# --- region text alignment trace ---


def region(eng, html, css=DEJAVU):
    return eng.export_render_time_region_text_alignment_trace(html, css)


def test_region_three_by_three_table(engine):
    cells = "".join("<tr>" + "".join(f"<td>{r}{c}</td>" for c in "abc") + "</tr>" for r in "123")
    t = region(engine, f"<table>{cells}</table>")
    assert list(t) == ["schema", "schema_version", "extractor", "source", "pages", "summary", "warnings",
                       "generated_at_unix_ms"]
    assert (t["schema"], t["schema_version"], t["extractor"], t["source"]) == (
        "quirevane.region_text_alignment_trace.v1", 1, "render_time_commands", "engine_render_time")
    page = t["pages"][0]
    assert list(page) == ["page_index", "page", "text_block_count", "table_row_count", "table_rows",
                          "dense_region_candidates"]
    assert page["table_row_count"] == 3 and page["text_block_count"] == 9
    for i, row in enumerate(page["table_rows"]):
        assert list(row) == ["row_index", "page", "bbox", "cell_count", "char_count", "token_count",
                             "dense_row_risk", "fragmented_cell_count", "cells"]
        assert (row["row_index"], row["page"], row["cell_count"], row["dense_row_risk"]) == (i, 1, 3, False)
        assert [c["text"] for c in row["cells"]] == [f"{i + 1}{c}" for c in "abc"]
        assert (row["char_count"], row["token_count"]) == (6, 3)
        xs = [c["bbox"]["x"] for c in row["cells"]]
        assert xs == sorted(xs)
        assert row["bbox"]["x"] == xs[0]
        assert row["bbox"]["w"] == pytest.approx(row["cells"][-1]["bbox"]["x"] + row["cells"][-1]["bbox"]["w"] - xs[0])
        cell = row["cells"][0]
        assert list(cell) == ["text", "kind", "top_role", "owner", "bbox", "token_count", "char_count",
                              "fragmentation_risk"]
        assert cell["top_role"] == "TD" and cell["fragmentation_risk"] is False
    tops = [r["bbox"]["y"] for r in page["table_rows"]]
    assert tops == sorted(tops)  # y-down: the top row comes first
    assert t["warnings"] == []
    assert t["summary"] == {"page_count": 1, "table_like_page_count": 1, "row_count": 3, "dense_row_risk_count": 0,
                            "fragmented_cell_count": 0, "dense_region_candidate_page_count": 0}


@pytest.mark.parametrize(
    "font_pt, offset_pt, rows",
    [
        (8, 7, 2),  # tolerance 6.4
        (10, 7, 1),  # tolerance 8.0
        (5, 7, 2),  # tolerance 6.0, not 4.0
        (5, 5.5, 1),
    ],
)
def test_region_row_grouping_tolerance(engine, font_pt, offset_pt, rows):
    html = (f"<table style='font-size:{font_pt}pt'><tr><td>top</td>"
            f"<td style='padding-top:{offset_pt}pt'>low</td></tr></table>")
    page = region(engine, html)["pages"][0]
    assert page["table_row_count"] == rows
    assert [c["text"] for r in page["table_rows"] for c in r["cells"]] == ["top", "low"]


def test_region_dense_rows_and_fragmented_cells(engine):
    six = "<tr>" + "".join(f"<td>w{i}</td>" for i in range(6)) + "</tr>"
    frag = "<tr><td>a b c d</td><td>a b c</td></tr>"
    t = region(engine, f"<table>{six}{frag}</table>")
    dense, split = t["pages"][0]["table_rows"]
    assert dense["cell_count"] == 6 and dense["dense_row_risk"] is True
    assert split["dense_row_risk"] is False
    assert [c["fragmentation_risk"] for c in split["cells"]] == [True, False]
    assert split["fragmented_cell_count"] == 1
    s = t["summary"]
    assert (s["dense_row_risk_count"], s["fragmented_cell_count"]) == (1, 1)
    assert t["warnings"] == [{"code": "SEMANTIC_TABLE_ALIGNMENT_DRIFT", "count": 1}]


@pytest.mark.parametrize("draws, candidate", [(24, True), (23, False)])
def test_region_dense_text_page_candidates(engine, draws, candidate):
    t = region(engine, "".join(f"<p>line {i}</p>" for i in range(draws)))
    page = t["pages"][0]
    assert page["text_block_count"] == draws and page["table_rows"] == []
    expected = [{"page": 1, "text_block_count": draws, "kind": "dense_text_page"}] if candidate else []
    assert page["dense_region_candidates"] == expected
    assert t["summary"]["dense_region_candidate_page_count"] == int(candidate)
    assert t["summary"]["table_like_page_count"] == 0


def test_region_table_page_is_never_a_dense_candidate(engine):
    t = region(engine, "<table><tr><td>x</td></tr></table>" + "<p>line</p>" * 30)
    page = t["pages"][0]
    assert page["text_block_count"] == 31 and page["dense_region_candidates"] == []
    assert page["table_row_count"] == 1
