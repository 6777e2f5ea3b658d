"""PdfEngine option validation: the value parsers' messages, the step order
and the engine build. The normalised values themselves are checked by the
C++ tests of the Python layer, which read the stored settings."""

import base64
import math
import os

import pytest

import _quirevane as q

ICC = "data:,abc"  # three bytes: enough for the option and build checks


def value_error(**kwargs):
    with pytest.raises(ValueError) as info:
        q.PdfEngine(**kwargs)
    assert type(info.value) is ValueError
    return str(info.value)


LENGTH_TYPE = "page_width/page_height must be a number (points) or a string like '8.5in'/'210mm'"
MARGINS_TYPE = (
    "page_margins values must be a number (points) or a dict like "
    "{'top':'20mm','right':'10mm','bottom':'10mm','left':'10mm'}"
)


@pytest.mark.parametrize("text", ["3 furlongs", "1e3", "1,5mm", "1pc", "+", ".", "--5", "", "1.2.3", "5 e m"])
def test_unreadable_length_texts(text):
    assert value_error(page_width=text) == 'Invalid length: "%s"' % text
    assert value_error(margin={"left": text}) == 'Invalid length: "%s"' % text


def test_length_message_quotes_escapes():
    assert value_error(page_width='a"b\\c\n\t\x01') == r'Invalid length: "a\"b\\c\n\t\u{1}"'
    assert value_error(header_x="zwölf") == 'Invalid length: "zwölf"'


@pytest.mark.parametrize(
    "kwargs",
    [{"page_width": []}, {"page_height": {}}, {"footer_x": []}, {"header_y_from_top": b"1"},
     {"header_html_each": "<b>x</b>", "header_html_width": object()}, {"margin": {"top": None}}],
)
def test_lengths_of_the_wrong_type(kwargs):
    assert value_error(**kwargs) == LENGTH_TYPE


@pytest.mark.parametrize(
    "kwargs",
    [
        {"page_width": 500},  # one side alone is ignored
        {"page_width": "8.5in", "page_height": "11in"},
        {"page_width": True, "page_height": 2**70},
        {"page_width": float("inf"), "page_height": float("nan")},
        {"margin": "10mm"},
        {"margin": {"top": "20mm", "other": []}},
        {"margin": 10},
        {"header_html_each": "<b>x</b>", "header_x": "nonsense", "header_each": "Page {page}"},
    ],
)
def test_accepted_lengths(kwargs):
    q.PdfEngine(**kwargs)


def test_margin_of_the_wrong_type():
    assert value_error(margin=[]) == MARGINS_TYPE
    assert value_error(page_margins={1: None}) == MARGINS_TYPE


@pytest.mark.parametrize(
    "page_margins, message",
    [
        ([], "page_margins must be a dict like {1: {'top':'30mm',...}, 2: 24, 'n': {'top':'20mm',...}}"),
        ({-1: 10}, "page_margins keys must be integers (1, 2, ...) or strings ('n'/'each')"),
        ({1.0: 10}, "page_margins keys must be integers (1, 2, ...) or strings ('n'/'each')"),
        ({"-1": 10}, "page_margins key must be an int page number or 'n'/'each', got -1"),
        ({" X ": 10}, "page_margins key must be an int page number or 'n'/'each', got x"),
        ({"": 10}, "page_margins key must be an int page number or 'n'/'each', got "),
        ({"+": 10}, "page_margins key must be an int page number or 'n'/'each', got +"),
        ({"99999999999999999999": 10},
         "page_margins key must be an int page number or 'n'/'each', got 99999999999999999999"),
        # Per-page keys drive the engine's allocation: they are capped.
        ({10**12: 10}, "page_margins page number 1000000000000 exceeds 100000"),
        ({"100001": 10}, "page_margins page number 100001 exceeds 100000"),
        ({100000: 10, "n": 5}, "page_margins page number 100001 exceeds 100000"),
        ({2**64 - 1: 1, "each": 2}, "page_margins page number 18446744073709551615 exceeds 100000"),
    ],
)
def test_page_margins_errors(page_margins, message):
    assert value_error(page_margins=page_margins) == message


def test_page_margins_accepted():
    q.PdfEngine(page_margins={})
    q.PdfEngine(page_margins={1: 10, "1": 12, "N": {"top": "20mm"}, 0: 5, "+3": 1, True: 2, 99999: 4})


def test_page_margins_key_whose_index_mutates_the_dict_is_safe():
    margins = {}

    class Key:
        def __hash__(self):
            return 1

        def __index__(self):
            margins.clear()
            return 3

    margins[Key()] = 10
    margins["n"] = 12
    q.PdfEngine(page_margins=margins)


@pytest.mark.parametrize(
    "version, message",
    [
        (" 2.00 ", "Invalid pdf_version:  2.00 . Expected one of: 1.7, 2.0"),
        ("PDF 2.0", "Invalid pdf_version: PDF 2.0. Expected one of: 1.7, 2.0"),
        (2.0, "pdf_version must be a string like '1.7' or '2.0'"),
        (b"2.0", "pdf_version must be a string like '1.7' or '2.0'"),
    ],
)
def test_pdf_version_errors(version, message):
    assert value_error(pdf_version=version) == message


@pytest.mark.parametrize("version", [" PDF2.0 ", "", "1", "17", "1.7", "pdf17", "PDF1.7", "2", "20", "pdf20", "Pdf2.0"])
def test_pdf_version_spellings(version):
    q.PdfEngine(pdf_version=version)


PROFILE_EXPECTED = (
    "Expected one of: none, pdfa1a, pdfa1b, pdfa2a, pdfa2b, pdfa2u, pdfa3a, pdfa3b, pdfa3u, pdfa4, pdfa4e, "
    "pdfa4f, pdfx4, pdfua1, pdfua2, pdfvt1, wtpdf1r, wtpdf1a, tagged"
)


@pytest.mark.parametrize("profile", ["pdf/a-2b", "pdf/a2b", "pdfa-5", "pdfua_1", "pdf/ua-1a", "wt_1r"])
def test_unknown_profile_spellings(profile):
    assert value_error(pdf_profile=profile) == "Invalid pdf_profile: %s. %s" % (profile, PROFILE_EXPECTED)


def test_profile_must_be_a_string():
    assert value_error(pdf_profile=1).startswith("pdf_profile must be a string like 'pdfua1', 'pdfua2'")


@pytest.mark.parametrize(
    "profile, name",
    [("PDF/A-2U", "pdfa2u"), (" a ", "pdfa2b"), ("pdfa", "pdfa2b"), ("pdf/a", "pdfa2b"), ("pdfa_1a", "pdfa1a"),
     ("pdf/a1b", "pdfa1b"), ("pdf/a-3u", "pdfa3u"), ("PDFA-4E", "pdfa4e"), ("pdf/x-4", "pdfx4"),
     ("vt", "pdfvt1"), ("pdf/vt-1", "pdfvt1")],
)
def test_profiles_needing_an_output_intent(profile, name):
    # Accepted by the option step; the build asks for the output intent.
    assert value_error(pdf_profile=profile) == "invalid configuration: pdf_profile=%s requires output_intent" % name
    q.PdfEngine(pdf_profile=profile, output_intent_icc=ICC)


@pytest.mark.parametrize("profile", ["", "none", "ua", "PDF/UA", "pdfua-2", "wt-1a", "WTPDF_1R", "tagged"])
def test_profiles_without_output_intent(profile):
    q.PdfEngine(pdf_profile=profile)


def test_output_intent_errors(tmp_path):
    assert value_error(output_intent_components=4) == (
        "output intent parameters require output_intent_icc (path or data URI)"
    )
    assert value_error(output_intent_info="i") == (
        "output intent parameters require output_intent_icc (path or data URI)"
    )
    assert value_error(output_intent_icc="data:application/vnd.iccprofile;base64,") == (
        "output_intent_icc resolved to empty bytes"
    )
    assert value_error(output_intent_icc="data:,") == "output_intent_icc resolved to empty bytes"
    assert value_error(output_intent_icc="data:") == "output_intent_icc data URI is missing payload"
    assert value_error(output_intent_icc="data:;base64,YWJ") .startswith(
        "failed to decode base64 output_intent_icc data URI: "
    )
    assert value_error(output_intent_icc=ICC, output_intent_components=0) == (
        "output_intent_components must be one of 1, 3, or 4 (got 0)"
    )
    assert value_error(output_intent_icc=ICC, output_intent_components=2) == (
        "output_intent_components must be one of 1, 3, or 4 (got 2)"
    )
    assert value_error(output_intent_icc=ICC, output_intent_identifier="   ") == (
        "output_intent_identifier cannot be empty"
    )
    missing = str(tmp_path / "missing.icc")
    assert value_error(output_intent_icc=missing) == (
        "failed to read output_intent_icc path %s: No such file or directory (os error 2)" % missing
    )
    # Upper-case DATA: is a file path, not a data URI.
    assert value_error(output_intent_icc="DATA:,abc").startswith("failed to read output_intent_icc path DATA:,abc: ")


@pytest.mark.parametrize("path", ["/dev/zero", "/dev/null", "."])
def test_output_intent_reads_only_regular_files(path):
    # /dev/zero never ends: it must be refused, not read.
    message = value_error(output_intent_icc=path)
    assert message.startswith("failed to read output_intent_icc path %s: not a regular file" % path)


def test_output_intent_accepted(tmp_path):
    icc = tmp_path / "p.icc"
    icc.write_bytes(b"\x00" * 200)
    q.PdfEngine(output_intent_icc=str(icc), pdf_profile="pdfx4", output_intent_components=4)
    payload = base64.b64encode(b"icc bytes").decode()
    q.PdfEngine(output_intent_icc="data:application/vnd.iccprofile;base64," + payload,
                output_intent_identifier=" sRGB ", output_intent_info="", pdf_profile="pdfa2u")
    q.PdfEngine(output_intent_icc="data:text/plain,%41", output_intent_components=1)


@pytest.mark.parametrize("space", ["RGB", " sRGB ", "cmyk"])
def test_color_spaces(space):
    q.PdfEngine(color_space=space)


def test_color_space_error():
    assert value_error(color_space="gray") == "unsupported color_space: gray (expected 'rgb' or 'cmyk')"
    assert value_error(color_space=" Gray ") == "unsupported color_space:  Gray  (expected 'rgb' or 'cmyk')"


def test_band_positions_are_read_without_band_text():
    assert value_error(header_x="nonsense") == 'Invalid length: "nonsense"'
    assert value_error(footer_y_from_bottom="nonsense") == 'Invalid length: "nonsense"'
    assert value_error(header_each="x", footer_x=[]) == LENGTH_TYPE


def test_band_colours_fall_back_but_watermark_colour_fails():
    q.PdfEngine(header_each="x", header_color="red", footer_each="y", footer_color="#12345")
    assert value_error(watermark_text="DRAFT", watermark_color="red") == (
        "Invalid watermark_color: red. Expected '#RRGGBB'."
    )
    assert value_error(watermark_text="DRAFT", watermark_color=" #FF800 ") == (
        "Invalid watermark_color:  #FF800 . Expected '#RRGGBB'."
    )


def test_watermark_option_rules():
    assert value_error(watermark_semantics="bogus") == (
        "Invalid watermark semantics: \"bogus\". Expected 'visual', 'artifact', or 'ocg'."
    )
    q.PdfEngine(watermark_layer="bogus")  # read only with a watermark text, HTML or image
    assert value_error(watermark_image="b.png", watermark_layer="under") == (
        "Invalid watermark layer: \"under\". Expected 'background' or 'overlay'."
    )
    q.PdfEngine(watermark=q.WatermarkSpec("text", "A"), watermark_layer="bogus", watermark_color="red",
                watermark_opacity=float("nan"))
    q.PdfEngine(watermark_text="A", watermark_image="b.png", watermark_layer=" FG ", watermark_semantics="OCG",
                watermark_opacity=2.0, watermark_rotation=-45, watermark_color="#+f+f+f")


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"watermark_opacity": float("nan")}, "watermark_opacity must be a finite number"),
        ({"watermark_opacity": float("inf")}, "watermark_opacity must be a finite number"),
        ({"watermark_opacity": 1e300}, "watermark_opacity must be a finite number"),
        ({"watermark_rotation": float("-inf")}, "watermark_rotation must be a finite number"),
        ({"watermark_rotation": float("nan")}, "watermark_rotation must be a finite number"),
    ],
)
def test_non_finite_watermark_numbers_are_refused(kwargs, message):
    assert value_error(watermark_text="DRAFT", **kwargs) == message
    q.PdfEngine(**kwargs)  # no watermark configured: nothing to refuse


@pytest.mark.parametrize(
    "binding, message",
    [
        ("x", "template_binding must be a dict like {'default_template_id':'tpl-default','by_page_template':"
              "{'Page1':'tpl-a'},'by_feature':{'i9':'tpl-b'},'feature_prefix':'qv.feature.'}"),
        ({"default_template_id": None}, "template_binding.default_template_id must be a string"),
        ({"default_template_id": " "}, "template_binding.default_template_id cannot be empty"),
        ({"feature_prefix": 1}, "template_binding.feature_prefix must be a string"),
        ({"feature_prefix": "\u3000"}, "template_binding.feature_prefix cannot be empty"),
        ({"by_page_template": []}, "template_binding.by_page_template must be a dict[str, str]"),
        ({"by_page_template": {1: "a"}}, "template_binding.by_page_template keys must be strings"),
        ({"by_page_template": {"a": 1}}, "template_binding.by_page_template values must be strings"),
        ({"by_page_template": {"a": " "}}, "template_binding.by_page_template entries cannot be empty"),
        ({"by_feature": None}, "template_binding.by_feature must be a dict[str, str]"),
        ({"by_feature": {"i9": 7}}, "template_binding.by_feature values must be strings"),
        ({"by_feature": {" ": "t"}}, "template_binding.by_feature entries cannot be empty"),
        ({"default_template_id": 5, "by_feature": None}, "template_binding.default_template_id must be a string"),
    ],
)
def test_template_binding_errors(binding, message):
    assert value_error(template_binding=binding) == message


def test_template_binding_accepted():
    q.PdfEngine(template_binding={"by_page_template": {"Page1": "tpl-a"}, "unknown": object()})
    q.PdfEngine(template_binding={})


@pytest.mark.parametrize("op", ["every", " COUNT ", "sum", "sum:0", "sum: +18 ", "Sum:2"])
def test_paginated_context_ops(op):
    q.PdfEngine(paginated_context={"k": op})


@pytest.mark.parametrize("op", ["bogus", "", "sum:", "sum:-1", "sum:19", "sum:4294967296", "sum:1.5"])
def test_paginated_context_bad_ops(op):
    assert value_error(paginated_context={"key": op}) == (
        "Invalid paginated_context op for key key: %s. Expected one of: 'every', 'count', 'sum', 'sum:<scale>'" % op
    )


def test_layout_strategy_and_build_checks():
    assert value_error(layout_strategy="fast") == "invalid layout_strategy 'fast' (expected 'eager' or 'lazy')"
    prefix = "invalid configuration: layout_strategy=lazy requires "
    assert value_error(layout_strategy="lazy") == prefix + "accept_lazy_layout_cost(true)"
    assert value_error(layout_strategy="Lazy ", lazy_max_passes=1) == prefix + "accept_lazy_layout_cost(true)"
    lazy = {"layout_strategy": "lazy", "accept_lazy_layout_cost": True}
    assert value_error(lazy_max_passes=1, **lazy) == prefix + "lazy_max_passes >= 2"
    for budget in (0.0, -1.0, float("inf"), float("nan")):
        assert value_error(lazy_budget_ms=budget, **lazy) == prefix + "lazy_budget_ms > 0"
    q.PdfEngine(lazy_budget_ms=0.001, **lazy)
    q.PdfEngine(layout_strategy="eager", lazy_max_passes=0, lazy_budget_ms=float("nan"))


def test_jit_mode():
    for mode in ["off", " Plan_Only ", "plan-only", "plan", "REPLAY", "plan-and-replay", "plan_and_replay"]:
        q.PdfEngine(jit_mode=mode)
    assert value_error(jit_mode="") == "invalid jit_mode '' (expected off, plan, replay)"
    assert value_error(jit_mode=" Fast ") == "invalid jit_mode 'fast' (expected off, plan, replay)"


@pytest.mark.parametrize(
    "kwargs, message",
    [
        # step 1 before step 16
        ({"page_width": "bad", "jit_mode": "bogus"}, 'Invalid length: "bad"'),
        # step 2 before step 6
        ({"pdf_profile": "bogus", "margin": []}, MARGINS_TYPE),
        # step 7 before step 8
        ({"color_space": "gray", "output_intent_components": 3},
         "output intent parameters require output_intent_icc (path or data URI)"),
        # step 12 before steps 13 and 15
        ({"watermark_semantics": "x", "paginated_context": {"k": "x"}, "layout_strategy": "x"},
         "Invalid watermark semantics: \"x\". Expected 'visual', 'artifact', or 'ocg'."),
        # step 16 before the build
        ({"jit_mode": "x", "layout_strategy": "lazy"}, "invalid jit_mode 'x' (expected off, plan, replay)"),
        # step 10 before step 11
        ({"footer_x": "f", "header_x": "h"}, 'Invalid length: "h"'),
    ],
)
def test_earliest_failing_step_wins(kwargs, message):
    assert value_error(**kwargs) == message


def test_logs_are_opened_by_the_build(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    q.PdfEngine(debug_out="x.log")
    assert not (tmp_path / "x.log").exists()
    q.PdfEngine(perf_out="p.log")
    assert (tmp_path / "p.log").exists()
    q.PdfEngine(debug=True)
    assert (tmp_path / "quirevane_jit.log").exists()
    q.PdfEngine(perf=True)
    assert (tmp_path / "quirevane_perf.log").exists()
    assert not (tmp_path / "x.log").exists()


def test_log_path_with_nul_is_refused(tmp_path, monkeypatch):
    # The system would cut the path at the NUL and create "a" instead.
    monkeypatch.chdir(tmp_path)
    assert value_error(perf_out="a\x00b.log") == "perf_out must not contain a NUL character"
    assert value_error(debug=True, debug_out="a\x00b.log") == "debug_out must not contain a NUL character"
    q.PdfEngine(debug_out="a\x00b.log")  # not used without debug
    assert os.listdir(tmp_path) == []


def test_log_in_missing_directory_fails_the_build(tmp_path):
    missing = tmp_path / "no" / "such"
    message = value_error(debug=True, debug_out=str(missing / "d.log"))
    assert message.startswith("io error: ")
    assert not missing.exists()
    assert value_error(perf_out=str(missing / "p.log")).startswith("io error: ")


def test_fonts_that_cannot_be_read_are_passed_over(tmp_path):
    q.PdfEngine(font_dirs=[str(tmp_path / "none")], font_files=[str(tmp_path / "none.ttf"), "/dev/null"])


def test_watermark_spec_content_is_checked_by_the_engine():
    assert value_error(watermark=q.WatermarkSpec("banner", "x")) == (
        "Invalid watermark kind: \"banner\". Expected 'text', 'html', or 'image'."
    )
    assert value_error(watermark=q.WatermarkSpec("svg", "x")) == (
        "Invalid watermark kind: \"svg\". Expected 'text', 'html', or 'image'."
    )
    assert value_error(watermark=q.WatermarkSpec("text", "x", color="green")) == (
        "Invalid watermark color: \"green\". Expected '#RRGGBB'."
    )
    assert value_error(watermark=q.WatermarkSpec("banner", "x", layer="under")) == (
        "Invalid watermark layer: \"under\". Expected 'background' or 'overlay'."
    )
    assert value_error(watermark=q.WatermarkSpec("text", "x", semantics="loud")) == (
        "Invalid watermark semantics: \"loud\". Expected 'visual', 'artifact', or 'ocg'."
    )
    assert value_error(watermark=q.WatermarkSpec("text", "x", opacity=math.nan)) == (
        "WatermarkSpec opacity must be a finite number"
    )
    assert value_error(watermark=q.WatermarkSpec("text", "x", rotation_deg=math.inf)) == (
        "WatermarkSpec rotation_deg must be a finite number"
    )


def test_watermark_spec_construction():
    q.WatermarkSpec("banner", "", color="red", layer="nowhere")  # content is not checked here
    q.WatermarkSpec("text", "v", semantics=None, font_size=30, opacity=2.5, rotation_deg=True)
    with pytest.raises(TypeError) as info:
        q.WatermarkSpec("text", "v", layer=None)
    assert str(info.value) == "argument 'layer': 'NoneType' object cannot be converted to 'str'"
    with pytest.raises(TypeError, match="^argument 'font_size': "):
        q.WatermarkSpec("text", "v", font_size="30")
    with pytest.raises(TypeError, match="^argument 'opacity': "):
        q.WatermarkSpec("text", "v", opacity=None)
    with pytest.raises(TypeError) as info:
        q.WatermarkSpec(1, "v")
    assert str(info.value) == "argument 'kind': 'int' object cannot be converted to 'str'"
    for spec in [q.WatermarkSpec("IMG", "a.png", opacity=1.7), q.WatermarkSpec(" Html ", "<b>x</b>", "BG", "visual")]:
        q.PdfEngine(watermark=spec)
