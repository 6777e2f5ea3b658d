"""The audit-contract module functions and the two checks of PNG previews."""

import hashlib
import json
import os
import resource
import struct
import zlib

import pytest

import _quirevane as q

REGISTRY_IDS = ["quirevane.audit_registry.v1", "wcag20aa_registry.v1", "section508_html_registry.v1"]


def png_bytes(width, height, rows, colour_type=6):
    """A PNG of 8-bit samples; `rows` is a list of bytes per row (no filter byte)."""

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def rgba_png(path, width, height, background, patches=()):
    """Writes an RGBA PNG of one background colour with rectangles drawn on
    it: patches are (x0, y0, x1, y1, rgba), exclusive ends."""
    rows = []
    for y in range(height):
        row = bytearray(bytes(background) * width)
        for x0, y0, x1, y1, colour in patches:
            if y0 <= y < y1:
                row[x0 * 4 : x1 * 4] = bytes(colour) * (x1 - x0)
        rows.append(bytes(row))
    path.write_bytes(png_bytes(width, height, rows))
    return str(path)


def grey_png(path, width, height, patches=(), background=255):
    """A grey PNG: patches are (x0, y0, x1, y1, value)."""
    rows = []
    for y in range(height):
        row = bytearray([background]) * width
        for x0, y0, x1, y1, value in patches:
            if y0 <= y < y1:
                row[x0:x1] = bytes([value]) * (x1 - x0)
        rows.append(bytes(row))
    path.write_bytes(png_bytes(width, height, rows, colour_type=0))
    return str(path)


WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)


# ---- audit contract -------------------------------------------------------


def test_metadata_matches_registry_texts_and_fingerprint():
    meta = q.audit_contract_metadata()
    assert list(meta) == ["contract_id", "contract_version", "contract_fingerprint", "registries"]
    assert meta["contract_id"] == "quirevane.audit_contract"
    assert meta["contract_version"] == "1"
    assert [r["id"] for r in meta["registries"]] == REGISTRY_IDS
    lines = ["quirevane.audit_contract", "1"]
    for entry in meta["registries"]:
        assert list(entry) == ["id", "hash"]
        text = q.audit_contract_registry(entry["id"])
        assert entry["hash"] == "sha256:" + hashlib.sha256(text.encode()).hexdigest()
        lines += [entry["id"], entry["hash"][len("sha256:") :]]
    expected = hashlib.sha256("\n".join(lines).encode()).hexdigest()
    assert meta["contract_fingerprint"] == "sha256:" + expected
    assert q.audit_contract_metadata() == meta


def test_registry_texts_are_returned_whole():
    lengths = {rid: len(q.audit_contract_registry(rid)) for rid in REGISTRY_IDS}
    assert lengths == {
        "quirevane.audit_registry.v1": 20108,
        "wcag20aa_registry.v1": 48814,
        "section508_html_registry.v1": 7976,
    }
    assert json.loads(q.audit_contract_registry(name="wcag20aa_registry.v1"))["schema"] == "wcag20aa_registry.v1"


@pytest.mark.parametrize("name", ["WCAG20AA_registry.v1", " wcag20aa_registry.v1", "wcag20aa_registry.v1\n", "", "x"])
def test_registry_name_is_compared_exactly(name):
    with pytest.raises(ValueError) as err:
        q.audit_contract_registry(name)
    assert str(err.value) == "unknown audit contract registry: " + name


def test_registry_argument_errors():
    with pytest.raises(TypeError, match=r"^argument 'name': 'int' object cannot be converted to"):
        q.audit_contract_registry(5)
    with pytest.raises(TypeError, match=r"missing 1 required positional argument: 'name'"):
        q.audit_contract_registry()
    with pytest.raises(TypeError, match=r"takes 0 positional arguments but 1 was given"):
        q.audit_contract_metadata(1)


COVERAGE_FUNCTIONS = [q.audit_contract_wcag20aa_coverage, q.audit_contract_section508_html_coverage]


@pytest.mark.parametrize("fn", COVERAGE_FUNCTIONS)
@pytest.mark.parametrize(
    "findings, message",
    [
        (5, "findings must be an iterable of mappings with rule_id/verdict"),
        (None, "findings must be an iterable of mappings with rule_id/verdict"),
        ("ab", "findings entries must be dict-like mappings"),
        ([{"rule_id": "x", "verdict": "pass"}, ("rule_id", "x")], "findings entries must be dict-like mappings"),
    ],
)
def test_coverage_input_errors(fn, findings, message):
    with pytest.raises(ValueError) as err:
        fn(findings)
    assert str(err.value) == message


@pytest.mark.parametrize("fn", COVERAGE_FUNCTIONS)
def test_coverage_iterator_errors_propagate(fn):
    def broken():
        yield {"rule_id": "qv.a11y.images.alt_or_decorative", "verdict": "pass"}
        raise KeyError("boom")

    with pytest.raises(KeyError):
        fn(broken())


RULE = "qv.a11y.images.alt_or_decorative"


def test_wcag_coverage_counts_and_skips():
    base = q.audit_contract_wcag20aa_coverage([])
    assert base["implemented_mapped_entry_evaluated_count"] == 0
    assert base["implemented_mapped_entry_pending_count"] == base["implemented_mapped_entry_count"]
    assert set(base["implemented_mapped_result_counts"].values()) == {0}

    class Sub(dict):
        pass

    skipped = q.audit_contract_wcag20aa_coverage(
        [{"rule_id": "   ", "verdict": "fail"}, {"verdict": "fail"}, {"rule_id": None, "verdict": "fail"},
         {"rule_id": 7, "verdict": "fail"}]
    )
    assert skipped == base
    passed = q.audit_contract_wcag20aa_coverage(iter([Sub(rule_id=RULE, verdict="pass", extra=1)]))
    assert passed["implemented_mapped_entry_evaluated_count"] == 1
    assert passed["implemented_mapped_result_counts"]["pass"] == 1
    # A missing or None verdict is a result with an empty verdict: unknown.
    for finding in ({"rule_id": RULE, "verdict": None}, {"rule_id": RULE}, {"rule_id": RULE, "verdict": "Fail"}):
        counts = q.audit_contract_wcag20aa_coverage([finding])["implemented_mapped_result_counts"]
        assert counts["unknown"] == 1, finding
    # The worst verdict of one rule id wins, whatever the order.
    worst = q.audit_contract_wcag20aa_coverage([{"rule_id": RULE, "verdict": "pass"}, {"rule_id": RULE, "verdict": "fail"}])
    assert worst["implemented_mapped_result_counts"]["fail"] == 1


def test_coverage_key_orders():
    counts = ["pass", "fail", "warn", "manual_needed", "not_applicable", "unknown"]
    wcag = q.audit_contract_wcag20aa_coverage([])
    assert list(wcag) == [
        "registry_id", "registry_version", "wcag_version", "target_level", "total_entries",
        "success_criteria_total", "conformance_requirements_total", "mapped_entry_count",
        "mapped_success_criteria_count", "mapped_conformance_requirement_count",
        "implemented_mapped_entry_count", "implemented_mapped_entry_evaluated_count",
        "implemented_mapped_entry_pending_count", "supporting_only_mapped_entry_count",
        "planned_only_mapped_entry_count", "unmapped_entry_count", "implemented_mapped_result_counts",
    ]
    assert list(wcag["implemented_mapped_result_counts"]) == counts
    s508 = q.audit_contract_section508_html_coverage([{"rule_id": RULE, "verdict": "pass"}])
    assert list(s508) == [
        "registry_id", "registry_version", "profile_id", "total_entries", "specific_entries_total",
        "inherited_wcag_entries_total", "mapped_entry_count", "implemented_mapped_entry_count",
        "implemented_mapped_entry_evaluated_count", "implemented_mapped_entry_pending_count",
        "supporting_only_mapped_entry_count", "planned_only_mapped_entry_count", "unmapped_entry_count",
        "specific_mapped_entry_count", "specific_implemented_mapped_entry_count",
        "specific_implemented_mapped_entry_evaluated_count", "specific_implemented_mapped_entry_pending_count",
        "specific_unmapped_entry_count", "inherited_wcag_registry_id",
        "inherited_wcag_implemented_mapped_entry_count", "inherited_wcag_implemented_mapped_entry_evaluated_count",
        "inherited_wcag_unmapped_entry_count", "implemented_mapped_result_counts",
    ]
    assert list(s508["implemented_mapped_result_counts"]) == counts
    assert s508["inherited_wcag_registry_id"] == wcag["registry_id"]
    assert s508["inherited_wcag_implemented_mapped_entry_evaluated_count"] == 1


def test_function_signatures():
    assert q.audit_contract_metadata.__text_signature__ == "()"
    assert q.audit_contract_registry.__text_signature__ == "(name)"
    assert q.audit_contract_wcag20aa_coverage.__text_signature__ == "(findings)"
    assert q.audit_contrast_render_png.__text_signature__ == "(png_path)"
    assert q.audit_sparse_page_visual_pair.__text_signature__ == "(source_png_path, render_png_path)"
    assert q.audit_contrast_render_png.__doc__ is None


# ---- render contrast ------------------------------------------------------

CONTRAST_KEYS = [
    "schema", "width", "height", "opaque_pixel_count", "ink_pixel_count", "background_luminance",
    "foreground_luminance", "estimated_contrast_ratio", "verdict", "confidence", "message",
]


def text_page(tmp_path, ink, name="page.png", size=(100, 100), ink_box=(10, 10, 20, 20), background=WHITE):
    x0, y0, x1, y1 = ink_box
    return rgba_png(tmp_path / name, size[0], size[1], background, [(x0, y0, x1, y1, ink)])


def test_black_on_white_passes_at_21(tmp_path):
    report = q.audit_contrast_render_png(text_page(tmp_path, BLACK))
    assert list(report) == CONTRAST_KEYS
    assert report["schema"] == "quirevane.contrast.render_seed.v1"
    assert (report["width"], report["height"]) == (100, 100)
    assert (report["opaque_pixel_count"], report["ink_pixel_count"]) == (10000, 100)
    assert report["background_luminance"] == 1.0
    assert report["foreground_luminance"] == 0.0
    assert report["estimated_contrast_ratio"] == pytest.approx(21.0)
    assert (report["verdict"], report["confidence"]) == ("pass", "medium")
    assert report["message"] == "Render-based contrast seed estimate is 21.00:1 (>= 4.5:1)."


@pytest.mark.parametrize(
    "grey, verdict, printed",
    [(119, "warn", "4.48"), (118, "pass", "4.54")],
)
def test_grey_text_threshold(tmp_path, grey, verdict, printed):
    report = q.audit_contrast_render_png(text_page(tmp_path, (grey, grey, grey, 255)))
    assert report["verdict"] == verdict
    assert report["foreground_luminance"] == pytest.approx(0.1845 if grey == 119 else 0.1812, abs=1e-4)
    if verdict == "warn":
        assert report["message"] == (
            f"Render-based contrast seed estimate is {printed}:1 (< 4.5:1); manual confirmation required."
        )
    else:
        assert report["message"] == f"Render-based contrast seed estimate is {printed}:1 (>= 4.5:1)."


def test_transparent_and_single_colour_pages_need_review(tmp_path):
    clear = q.audit_contrast_render_png(rgba_png(tmp_path / "clear.png", 8, 6, (0, 0, 0, 0)))
    assert (clear["width"], clear["height"]) == (8, 6)
    assert (clear["opaque_pixel_count"], clear["ink_pixel_count"], clear["background_luminance"]) == (0, 0, 0.0)
    assert clear["foreground_luminance"] is None and clear["estimated_contrast_ratio"] is None
    assert (clear["verdict"], clear["confidence"]) == ("manual_needed", "low")
    assert clear["message"] == "Render preview PNG has no opaque pixels; contrast could not be estimated."

    flat = q.audit_contrast_render_png(rgba_png(tmp_path / "flat.png", 20, 20, (30, 60, 90, 255)))
    assert (flat["opaque_pixel_count"], flat["ink_pixel_count"]) == (400, 0)
    assert flat["background_luminance"] > 0.0
    assert flat["verdict"] == "manual_needed"
    assert flat["foreground_luminance"] is None
    assert flat["message"] == "Insufficient foreground signal in render preview PNG for contrast estimation."


@pytest.mark.parametrize(
    "size, ink_pixels, verdict",
    [((100, 100), 31, "manual_needed"), ((100, 100), 32, "pass"), ((1000, 1000), 99, "manual_needed"),
     ((1000, 1000), 100, "pass")],
)
def test_ink_signal_minimum(tmp_path, size, ink_pixels, verdict):
    path = text_page(tmp_path, BLACK, size=size, ink_box=(0, 0, ink_pixels, 1))
    report = q.audit_contrast_render_png(path)
    assert report["ink_pixel_count"] == ink_pixels
    assert report["verdict"] == verdict


def test_alpha_one_is_opaque_and_alpha_zero_ignored(tmp_path):
    # Black ink drawn with alpha 1 counts in full; black at alpha 0 not at all.
    path = rgba_png(tmp_path / "alpha.png", 100, 100, WHITE,
                    [(0, 0, 100, 1, (0, 0, 0, 1)), (0, 1, 100, 50, (0, 0, 0, 0))])
    report = q.audit_contrast_render_png(path)
    assert report["opaque_pixel_count"] == 100 * 100 - 49 * 100
    assert report["ink_pixel_count"] == 100
    assert report["estimated_contrast_ratio"] == pytest.approx(21.0)


def test_contrast_failures(tmp_path):
    with pytest.raises(ValueError, match=r"^failed to open render preview PNG: .*\(os error 2\)$"):
        q.audit_contrast_render_png(str(tmp_path / "missing.png"))
    with pytest.raises(ValueError, match=r"^failed to detect render preview image format: .*\(os error 21\)$"):
        q.audit_contrast_render_png(str(tmp_path))
    (tmp_path / "notes.png").write_text("not an image")
    with pytest.raises(ValueError, match=r"^failed to decode render preview image: "):
        q.audit_contrast_render_png(str(tmp_path / "notes.png"))
    good = text_page(tmp_path, BLACK)
    (tmp_path / "cut.png").write_bytes(open(good, "rb").read()[:60])
    with pytest.raises(ValueError, match=r"^failed to decode render preview image: "):
        q.audit_contrast_render_png(str(tmp_path / "cut.png"))
    with pytest.raises(TypeError, match=r"^argument 'png_path': "):
        q.audit_contrast_render_png(tmp_path / "x.png")


def test_files_that_are_not_regular_are_refused(tmp_path):
    # A device would be read without end and a FIFO would block the open.
    fifo = tmp_path / "pipe.png"
    os.mkfifo(fifo)
    for path in ("/dev/zero", str(fifo)):
        with pytest.raises(ValueError, match=r"^failed to open render preview PNG: Invalid argument \(os error 22\)$"):
            q.audit_contrast_render_png(path)
        with pytest.raises(ValueError, match=r"^failed to open preview PNG: Invalid argument \(os error 22\)$"):
            q.audit_sparse_page_visual_pair(path, "/dev/null")


def test_huge_claimed_size_fails_fast(tmp_path):
    # The header claims 10^10 pixels; the data is a few bytes.
    claim = png_bytes(100_000, 100_000, [b"\x00\x00\x00\x00"])
    (tmp_path / "huge.png").write_bytes(claim)
    peak_before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    with pytest.raises(ValueError, match=r"^failed to decode render preview image: "):
        q.audit_contrast_render_png(str(tmp_path / "huge.png"))
    with pytest.raises(ValueError, match=r"^failed to decode preview image: "):
        q.audit_sparse_page_visual_pair(str(tmp_path / "huge.png"), str(tmp_path / "huge.png"))
    # Peak resident size grows by far less than the 40 GB the header claims.
    assert resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - peak_before < 200 * 1024


@pytest.mark.parametrize(
    "name, decoder",
    [("junk.png", "PNG"), ("junk.GIF", "GIF"), ("junk.jpeg", "JPEG"), ("junk.dat", None), ("junk", None)],
)
def test_format_falls_back_to_the_extension(tmp_path, name, decoder):
    # No known signature: the file name's extension picks the decoder.
    (tmp_path / name).write_bytes(b"\x00" * 64)
    with pytest.raises(ValueError) as err:
        q.audit_contrast_render_png(str(tmp_path / name))
    message = str(err.value)
    assert message.startswith("failed to decode render preview image: ")
    if decoder is None:
        assert "unrecognised image format" in message
    else:
        assert decoder in message and "unrecognised" not in message


# ---- sparse page pair -----------------------------------------------------

PAIR_KEYS = [
    "schema", "source_preview_png_path", "render_preview_png_path", "width", "height", "sparse_source_page",
    "header_omission_detected", "source_ink_ratio", "render_ink_ratio", "source_header_ink_ratio",
    "render_header_ink_ratio", "source_header_occupied_cells", "render_header_occupied_cells",
    "missing_header_cell_count", "header_omission_ratio", "verdict", "confidence", "message",
]

# Rows 20..60 and columns 0..120: row bands 1 and 2, column bands 0 to 5,
# so 12 header cells.
HEADER = (0, 20, 120, 60, 0)


def test_header_only_source_against_blank_render_fails(tmp_path):
    source = grey_png(tmp_path / "source.png", 240, 320, [HEADER])
    render = grey_png(tmp_path / "render.png", 240, 320)
    report = q.audit_sparse_page_visual_pair(source, render)
    assert list(report) == PAIR_KEYS
    assert report["schema"] == "quirevane.visual.sparse_page_pair.v1"
    assert (report["source_preview_png_path"], report["render_preview_png_path"]) == (source, render)
    assert (report["width"], report["height"]) == (240, 320)
    assert report["sparse_source_page"] is True
    assert report["source_ink_ratio"] == pytest.approx(40 * 120 / 76800)
    assert report["source_header_ink_ratio"] == pytest.approx(38 * 120 / (58 * 240))
    assert report["render_ink_ratio"] == 0.0 and report["render_header_ink_ratio"] == 0.0
    assert (report["source_header_occupied_cells"], report["render_header_occupied_cells"]) == (12, 0)
    assert (report["missing_header_cell_count"], report["header_omission_ratio"]) == (12, 1.0)
    assert (report["verdict"], report["confidence"], report["header_omission_detected"]) == ("fail", "high", True)
    assert report["message"] == (
        "Sparse-page header omission detected: 12 of 12 source header cells are missing in the render."
    )


def test_identical_and_shifted_headers(tmp_path):
    source = grey_png(tmp_path / "source.png", 240, 320, [HEADER])
    same = q.audit_sparse_page_visual_pair(source, source)
    assert (same["missing_header_cell_count"], same["header_omission_ratio"]) == (0, 0.0)
    assert (same["verdict"], same["header_omission_detected"]) == ("pass", False)
    assert same["message"] == "Sparse-page header cluster is materially preserved in the render preview."

    shifted = grey_png(tmp_path / "shifted.png", 240, 320, [(120, 20, 240, 60, 0)])
    report = q.audit_sparse_page_visual_pair(source, shifted)
    assert report["render_header_ink_ratio"] == pytest.approx(report["source_header_ink_ratio"])
    assert (report["verdict"], report["confidence"], report["header_omission_detected"]) == ("warn", "medium", False)
    assert report["message"] == (
        "Sparse-page header drift detected: 12 of 12 source header cells are missing in the render."
    )


def test_not_applicable_sources(tmp_path):
    blank = grey_png(tmp_path / "blank.png", 240, 320)
    # 64 of 320 rows inked: a ratio of 0.2.
    dense = grey_png(tmp_path / "dense.png", 240, 320, [(0, 100, 240, 164, 0)])
    report = q.audit_sparse_page_visual_pair(dense, blank)
    assert report["source_ink_ratio"] == pytest.approx(0.2)
    assert (report["verdict"], report["sparse_source_page"]) == ("not_applicable", False)
    assert report["message"] == "Source page is not sparse enough for sparse-page header omission diagnostics."
    report = q.audit_sparse_page_visual_pair(blank, dense)
    assert (report["verdict"], report["confidence"], report["sparse_source_page"]) == ("not_applicable", "medium", True)
    assert report["message"] == "Sparse-page source does not contain a prominent header cluster to compare."


def test_ink_threshold_is_grey_245(tmp_path):
    ink = grey_png(tmp_path / "ink.png", 240, 320, [(0, 20, 120, 60, 244)])
    paper = grey_png(tmp_path / "paper.png", 240, 320, [(0, 20, 120, 60, 245)])
    assert q.audit_sparse_page_visual_pair(ink, ink)["source_header_occupied_cells"] == 12
    assert q.audit_sparse_page_visual_pair(paper, paper)["source_header_occupied_cells"] == 0


@pytest.mark.parametrize("size", [(480, 640), (800, 600)])
def test_other_sizes_are_resampled(tmp_path, size):
    w, h = size
    header = (0, 20 * h // 320, 120 * w // 240, 60 * h // 320, 0)
    source = grey_png(tmp_path / "source.png", w, h, [header])
    render = grey_png(tmp_path / "render.png", w, h)
    report = q.audit_sparse_page_visual_pair(source, render)
    assert (report["width"], report["height"]) == (240, 320)
    assert report["verdict"] == "fail"
    assert report["missing_header_cell_count"] == report["source_header_occupied_cells"] >= 12
    assert report["source_ink_ratio"] == pytest.approx(40 * 120 / 76800, abs=0.01)


def test_pair_failures_in_order(tmp_path):
    good = grey_png(tmp_path / "good.png", 240, 320, [HEADER])
    missing = str(tmp_path / "missing.png")
    (tmp_path / "text.png").write_text("plain words")
    text = str(tmp_path / "text.png")
    cases = [
        (missing, text, r"^failed to open preview PNG: .*\(os error 2\)$"),
        (text, missing, r"^failed to decode preview image: "),
        (good, missing, r"^failed to open preview PNG: .*\(os error 2\)$"),
        (good, text, r"^failed to decode preview image: "),
        (good, str(tmp_path), r"^failed to detect preview image format: "),
    ]
    for source, render, pattern in cases:
        with pytest.raises(ValueError, match=pattern):
            q.audit_sparse_page_visual_pair(source, render)
    with pytest.raises(TypeError, match=r"^argument 'render_png_path': "):
        q.audit_sparse_page_visual_pair(good, None)
    with pytest.raises(TypeError, match=r"^argument 'source_png_path': "):
        q.audit_sparse_page_visual_pair(b"x", good)
