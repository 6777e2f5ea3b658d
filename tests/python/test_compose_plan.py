"""PdfEngine.plan_template_compose: catalog checks, the render with template
bindings and the plan built from them."""

import pytest

import _quirevane as q
from pdf_fixtures import raw_pdf

PAGE = "<div style='height:700pt'>page</div>"


def pages_html(n):
    return PAGE * n


def template_pdf(tmp_path, name, pages):
    path = tmp_path / name
    q.PdfEngine().render_pdf_to_file(pages_html(pages), "", str(path))
    return str(path)


def pageless_pdf(tmp_path, name="empty.pdf"):
    path = tmp_path / name
    path.write_bytes(raw_pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"]))
    return str(path)


@pytest.fixture
def bound():
    return q.PdfEngine(template_binding={"default_template_id": "tpl"})


def test_five_pages_on_a_two_page_template(bound, tmp_path):
    two = template_pdf(tmp_path, "two.pdf", 2)
    unused = template_pdf(tmp_path, "one.pdf", 1)
    r = bound.plan_template_compose(pages_html(5), "", [(" tpl ", " " + two), ("spare", unused)])
    assert list(r) == ["ok", "dx", "dy", "page_data", "bindings", "plan", "template_catalog", "metrics"]
    assert r["ok"] is True and r["page_data"] is None
    assert [p["template_page"] for p in r["plan"]] == [0, 1, 0, 1, 0]
    assert [p["overlay_page"] for p in r["plan"]] == [0, 1, 2, 3, 4]
    assert r["plan"][3] == {
        "page_index": 3,
        "page": 4,
        "template_id": "tpl",
        "template_page": 1,
        "overlay_page": 3,
        "dx": 0.0,
        "dy": 0.0,
    }
    assert [b["page_index"] for b in r["bindings"]] == [0, 1, 2, 3, 4]
    assert {b["source"] for b in r["bindings"]} == {"default"}
    assert r["metrics"] == {"pages": 5, "templates": 2, "dx": 0.0, "dy": 0.0}
    catalog = r["template_catalog"]
    assert [t["template_id"] for t in catalog["templates"]] == ["tpl", "spare"]
    assert catalog["templates"][0]["path"] == two  # trimmed
    assert list(catalog["templates"][0]) == [
        "template_id", "path", "pdf_version", "page_count", "encrypted", "file_size_bytes", "warnings", "composition"
    ]
    assert catalog["templates"][1]["composition"] == {"supported": True, "issues": []}
    assert catalog["metrics"] == {
        "templates": 2, "compatible_templates": 2, "incompatible_templates": 0, "total_template_pages": 3
    }


@pytest.mark.parametrize(
    "dx, reported",
    [(0.1, 0.10000000149011612), (3, 3.0), (-2.5, -2.5), (1e300, float("inf"))],
)
def test_offsets_are_narrowed_to_32_bits(bound, tmp_path, dx, reported):
    one = template_pdf(tmp_path, "one.pdf", 1)
    r = bound.plan_template_compose(PAGE, "", [("tpl", one)], dx=dx, dy=0.1)
    assert r["dx"] == reported and r["metrics"]["dx"] == reported and r["plan"][0]["dx"] == reported
    assert r["dy"] == 0.10000000149011612


def test_page_data_with_paginated_context(tmp_path):
    e = q.PdfEngine(template_binding={"default_template_id": "tpl"}, paginated_context={"n": "count"})
    one = template_pdf(tmp_path, "one.pdf", 1)
    r = e.plan_template_compose(pages_html(2), "", [("tpl", one)])
    assert isinstance(r["page_data"], dict)
    assert [p["template_page"] for p in r["plan"]] == [0, 0]


def test_catalog_errors_come_first_and_in_order(tmp_path):
    # This engine's render would fail (no rule binds the page): the catalog
    # is checked before anything is rendered.
    failing = q.PdfEngine(template_binding={"by_page_template": {"Cover": "tpl"}})
    good = template_pdf(tmp_path, "good.pdf", 1)
    empty = pageless_pdf(tmp_path)
    cases = [
        ([], "template catalog cannot be empty"),
        ([("  ", good)], "template catalog item 0 has empty template_id"),
        ([("a", good), (" a ", good)], "duplicate template_id in template catalog: a"),
        ([("a", good), ("b", "\t")], "template catalog item 1 has empty pdf_path"),
        ([("a", str(tmp_path / "missing.pdf")), ("", good)], "PDF_IO_ERROR: "),
        (
            [("tpl", good), (" e ", " " + empty + " ")],
            "template catalog item is not composition-compatible for template_id=e: "
            + empty
            + ' (issues=["PDF_EMPTY_OR_NO_PAGES"])',
        ),
    ]
    for templates, message in cases:
        with pytest.raises(ValueError) as info:
            failing.plan_template_compose(PAGE, "", templates)
        assert str(info.value).startswith(message), templates


def test_bindings_missing_or_unknown(tmp_path):
    one = template_pdf(tmp_path, "one.pdf", 1)
    with pytest.raises(ValueError) as info:
        q.PdfEngine().plan_template_compose(PAGE, "", [("tpl", one)])
    assert str(info.value) == "template compose planning requires template_binding on PdfEngine and non-empty bindings"
    other = q.PdfEngine(template_binding={"default_template_id": "other"})
    with pytest.raises(ValueError) as info:
        other.plan_template_compose(pages_html(2), "", [("tpl", one)])
    assert str(info.value) == "binding references unknown template_id at page 1: other"
    # Ids are compared exactly after the catalog's trim.
    upper = q.PdfEngine(template_binding={"default_template_id": "TPL"})
    with pytest.raises(ValueError, match="^binding references unknown template_id at page 1: TPL$"):
        upper.plan_template_compose(PAGE, "", [("tpl", one)])


def test_binding_rule_failure_is_the_engine_error(tmp_path):
    e = q.PdfEngine(template_binding={"by_page_template": {"Cover": "tpl"}})
    one = template_pdf(tmp_path, "one.pdf", 1)
    with pytest.raises(ValueError, match="no template binding for page"):
        e.plan_template_compose(PAGE, "", [("tpl", one)])


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"templates": "tpl"}, TypeError, "^argument 'templates': "),
        ({"templates": [["tpl", "x.pdf"]]}, TypeError, "^argument 'templates': "),
        ({"templates": [("tpl", 3)]}, TypeError, "^argument 'templates': "),
        ({"templates": 5}, TypeError, "^argument 'templates': "),
        ({"templates": [("tpl",)]}, ValueError, r"^expected tuple of length 2, but got tuple of length 1$"),
        ({"templates": [("a", "b", "c")]}, ValueError, r"^expected tuple of length 2, but got tuple of length 3$"),
        ({"templates": [("", "")], "dx": None}, TypeError, "^argument 'dx': "),
        ({"templates": [("", "")], "dy": "1"}, TypeError, "^argument 'dy': "),
    ],
)
def test_argument_errors_before_the_catalog(bound, kwargs, error, message):
    with pytest.raises(error, match=message):
        bound.plan_template_compose(PAGE, "", **kwargs)


def test_sequence_kinds_and_signature(bound, tmp_path):
    one = template_pdf(tmp_path, "one.pdf", 1)
    r = bound.plan_template_compose(html=PAGE, css="", templates=(("tpl", one),), dy=2)
    assert r["plan"][0]["dy"] == 2.0
    assert q.PdfEngine.plan_template_compose.__text_signature__ == "($self, html, css, templates, dx=0.0, dy=0.0)"
