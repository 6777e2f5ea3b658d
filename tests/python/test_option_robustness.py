"""Every option of the constructors, given values of every common Python
type, fails only with TypeError, ValueError or OverflowError (or builds):
never a crash, an internal error or another exception."""

import inspect

import pytest

import _quirevane as q


class Opaque:
    pass


VALUES = [
    None, 7, -1, 0, 2.5, float("nan"), float("inf"), 10**400, [], [None], ["a", 1], {}, {1: None}, {"k": "v"},
    b"x", bytearray(b"12"), object(), Opaque(), "", " ", "\ud800", "\x00", "1e309", (1, 2), {"top": []}, True,
]

ALLOWED = (TypeError, ValueError, OverflowError)


def attempt(make):
    try:
        make()
    except ALLOWED:
        pass


@pytest.mark.parametrize("name", list(inspect.signature(q.PdfEngine).parameters))
def test_pdf_engine_option_values(name, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)  # a log option must not write into the tree
    for value in VALUES:
        attempt(lambda: q.PdfEngine(**{name: value}))
        attempt(lambda: q.PdfEngine(watermark_text="w", header_each="h", footer_each="f", **{name: value}))


@pytest.mark.parametrize("name", list(inspect.signature(q.WatermarkSpec).parameters))
def test_watermark_spec_field_values(name):
    for value in VALUES:
        fields = {"kind": "text", "value": "v", name: value}
        spec = None
        try:
            spec = q.WatermarkSpec(**fields)
        except ALLOWED:
            continue
        attempt(lambda: q.PdfEngine(watermark=spec))


def test_positional_values_of_every_type(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    for value in VALUES:
        attempt(lambda: q.PdfEngine(*([value] * 66)))
        attempt(lambda: q.AssetBundle(value))
