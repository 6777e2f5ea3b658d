"""The module object, its classes and the argument binder's messages."""

import importlib
import inspect
import sys

import pytest

import _quirevane as q

CLASS_NAMES = ["PdfEngine", "AssetKind", "Asset", "AssetBundle", "WatermarkSpec"]


def test_all_lists_the_classes_first_in_registration_order():
    assert q.__all__[:5] == CLASS_NAMES
    for name in q.__all__:
        assert getattr(q, name).__name__ == name
    assert len(set(q.__all__)) == len(q.__all__)


def test_module_doc_is_empty_string_and_internal_error_is_an_exported_exception():
    assert q.__doc__ == ""
    assert "InternalError" not in q.__all__
    assert issubclass(q.InternalError, Exception)
    assert q.InternalError.__module__ == "_quirevane"


def test_reimport_returns_the_same_module_object():
    first = importlib.import_module("_quirevane")
    del sys.modules["_quirevane"]
    again = importlib.import_module("_quirevane")
    assert again is first
    assert sys.modules["_quirevane"] is first


def test_class_docs_and_text_signatures():
    sig = q.PdfEngine.__text_signature__
    assert sig.startswith("(page_width=None, page_height=None, margin=None")
    assert sig.endswith("perf=False, perf_out=None)")
    assert len(inspect.signature(q.PdfEngine).parameters) == 66
    assert q.PdfEngine.__doc__ == ""
    assert q.AssetBundle.__text_signature__ == "()"
    assert q.AssetBundle.__doc__ == ""
    assert q.WatermarkSpec.__text_signature__ == (
        '(kind, value, layer="overlay", semantics=None, opacity=0.15, rotation_deg=0.0, '
        "font_name=None, font_size=None, color=None)"
    )
    assert q.WatermarkSpec.__doc__ == ""
    for cls in (q.Asset, q.AssetKind):
        assert cls.__doc__ is None
        assert cls.__text_signature__ is None


def test_pdf_engine_signature_defaults_are_python_literals():
    params = inspect.signature(q.PdfEngine).parameters
    expected = {
        "reuse_xobjects": True,
        "svg_raster_fallback": False,
        "watermark_layer": "overlay",
        "watermark_semantics": "artifact",
        "watermark_opacity": 0.15,
        "watermark_rotation": 0.0,
        "lazy_max_passes": 4,
        "lazy_budget_ms": 50.0,
        "perf_out": None,
    }
    for name, default in expected.items():
        assert params[name].default == default
    assert sum(1 for p in params.values() if p.default is not None) == 15
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in params.values())


@pytest.mark.parametrize("cls", [q.Asset, q.AssetKind])
def test_classes_without_constructor(cls):
    with pytest.raises(TypeError, match="^No constructor defined$"):
        cls()


@pytest.mark.parametrize("name", CLASS_NAMES)
def test_classes_are_final_with_bare_names(name):
    cls = getattr(q, name)
    assert cls.__name__ == name and cls.__qualname__ == name
    assert cls.__bases__ == (object,)
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


@pytest.mark.parametrize(
    "make", [lambda: q.PdfEngine(), lambda: q.AssetBundle(), lambda: q.WatermarkSpec("text", "x")]
)
def test_instances_take_no_new_attributes(make):
    obj = make()
    with pytest.raises(AttributeError):
        obj.anything = 1
    assert not hasattr(obj, "__dict__")
    with pytest.raises(TypeError):
        __import__("weakref").ref(obj)


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: q.WatermarkSpec(), "WatermarkSpec.__new__() missing 2 required positional arguments: 'kind' and 'value'"),
        (lambda: q.WatermarkSpec("text"), "WatermarkSpec.__new__() missing 1 required positional argument: 'value'"),
        (lambda: q.WatermarkSpec(value="v"), "WatermarkSpec.__new__() missing 1 required positional argument: 'kind'"),
        (
            lambda: q.WatermarkSpec(*range(10)),
            "WatermarkSpec.__new__() takes from 2 to 9 positional arguments but 10 were given",
        ),
        (lambda: q.AssetBundle(1), "AssetBundle.__new__() takes 0 positional arguments but 1 was given"),
        (lambda: q.AssetBundle(1, 2), "AssetBundle.__new__() takes 0 positional arguments but 2 were given"),
        (
            lambda: q.PdfEngine(*range(67)),
            "PdfEngine.__new__() takes from 0 to 66 positional arguments but 67 were given",
        ),
        (
            lambda: q.PdfEngine(colour_space="rgb"),
            "PdfEngine.__new__() got an unexpected keyword argument 'colour_space'",
        ),
        (
            lambda: q.PdfEngine(500, page_width=600),
            "PdfEngine.__new__() got multiple values for argument 'page_width'",
        ),
        (
            lambda: q.WatermarkSpec("text", "v", kind="x"),
            "WatermarkSpec.__new__() got multiple values for argument 'kind'",
        ),
        (lambda: q.AssetBundle(x=1), "AssetBundle.__new__() got an unexpected keyword argument 'x'"),
    ],
)
def test_binder_messages(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert type(info.value) is TypeError
    assert str(info.value) == message


class _TypeErrorSubclass(TypeError):
    pass


class _Raises:
    def __init__(self, exc):
        self.exc = exc

    def __float__(self):
        raise self.exc


def test_only_exact_type_error_gets_the_argument_prefix():
    with pytest.raises(TypeError) as info:
        q.WatermarkSpec("text", "v", opacity=_Raises(TypeError("boom")))
    assert str(info.value) == "argument 'opacity': boom"

    with pytest.raises(_TypeErrorSubclass, match="^sub$"):
        q.WatermarkSpec("text", "v", opacity=_Raises(_TypeErrorSubclass("sub")))
    with pytest.raises(OverflowError) as overflow:
        q.WatermarkSpec("text", "v", rotation_deg=10**400)
    assert not str(overflow.value).startswith("argument")
    with pytest.raises(UnicodeEncodeError):
        q.WatermarkSpec("\ud800", "v")
    with pytest.raises(ZeroDivisionError):
        q.PdfEngine(watermark_opacity=_Raises(ZeroDivisionError("own")))


def test_prefixed_type_error_keeps_the_cause():
    class RaisesWithCause:
        def __float__(self):
            raise TypeError("outer") from KeyError("root")

    with pytest.raises(TypeError) as info:
        q.PdfEngine(lazy_budget_ms=RaisesWithCause())
    assert str(info.value) == "argument 'lazy_budget_ms': outer"
    assert isinstance(info.value.__cause__, KeyError)


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"watermark_layer": None}, "argument 'watermark_layer': 'NoneType' object cannot be converted to 'str'"),
        ({"debug": None}, "argument 'debug': 'NoneType' object cannot be converted to 'bool'"),
        ({"debug": 1}, "argument 'debug': 'int' object cannot be converted to 'bool'"),
        ({"document_lang": 5}, "argument 'document_lang': 'int' object cannot be converted to 'str'"),
        ({"font_dirs": ["a", 1]}, "argument 'font_dirs': 'int' object cannot be converted to 'str'"),
        ({"font_files": {"a"}}, "argument 'font_files': 'set' object cannot be converted to 'Sequence'"),
        ({"paginated_context": []}, "argument 'paginated_context': 'list' object cannot be converted to 'dict'"),
        (
            {"paginated_context": {"k": 1}},
            "argument 'paginated_context': 'int' object cannot be converted to 'str'",
        ),
        ({"watermark": "x"}, "argument 'watermark': 'str' object cannot be converted to 'WatermarkSpec'"),
        (
            {"watermark": q.AssetBundle()},
            "argument 'watermark': 'AssetBundle' object cannot be converted to 'WatermarkSpec'",
        ),
    ],
)
def test_conversion_messages(kwargs, message):
    with pytest.raises(TypeError) as info:
        q.PdfEngine(**kwargs)
    assert str(info.value) == message


@pytest.mark.parametrize(
    "kwargs, prefix",
    [
        ({"font_dirs": "fonts"}, "argument 'font_dirs': "),
        ({"header_font_size": "9"}, "argument 'header_font_size': "),
        ({"lazy_max_passes": 2.0}, "argument 'lazy_max_passes': "),
        ({"output_intent_components": "3"}, "argument 'output_intent_components': "),
    ],
)
def test_conversion_type_errors_are_prefixed(kwargs, prefix):
    with pytest.raises(TypeError) as info:
        q.PdfEngine(**kwargs)
    assert str(info.value).startswith(prefix)


@pytest.mark.parametrize(
    "kwargs",
    [{"lazy_max_passes": -1}, {"lazy_max_passes": 2**64}, {"output_intent_components": 256},
     {"output_intent_components": -1}, {"output_intent_components": 10**30}],
)
def test_integers_out_of_range_raise_overflow_without_prefix(kwargs):
    with pytest.raises(OverflowError) as info:
        q.PdfEngine(**kwargs)
    assert not str(info.value).startswith("argument")


def test_accepted_value_kinds():
    q.PdfEngine(font_dirs=("a", "b"), font_files=[], watermark_opacity=1, header_font_name=None,
                lazy_max_passes=True, debug=False)
    np = pytest.importorskip("numpy")
    q.PdfEngine(shape_text=np.bool_(True), unicode_support=np.bool_(False))


def test_first_wrong_option_in_table_order_is_reported():
    with pytest.raises(TypeError, match="^argument 'font_dirs': "):
        q.PdfEngine(debug=1, font_dirs="x")


def test_import_from_a_second_interpreter_fails_and_keeps_the_first():
    si = pytest.importorskip("_xxsubinterpreters")
    interp = si.create()
    try:
        with pytest.raises(si.RunFailedError, match="ImportError"):
            si.run_string(interp, "import _quirevane")
    finally:
        si.destroy(interp)
    q.PdfEngine()


@pytest.mark.parametrize("make", [lambda: q.PdfEngine(), lambda: q.AssetBundle(), lambda: q.WatermarkSpec("t", "v")])
def test_instances_are_not_copied_or_pickled(make):
    import copy
    import pickle

    obj = make()
    for operation in (copy.copy, copy.deepcopy, pickle.dumps):
        with pytest.raises(TypeError):
            operation(obj)


def test_constructor_called_on_another_class_is_refused():
    with pytest.raises(TypeError):
        q.PdfEngine.__new__(q.WatermarkSpec)
    with pytest.raises(TypeError):
        object.__new__(q.PdfEngine)


def test_import_emits_no_warning():
    import subprocess

    result = subprocess.run([sys.executable, "-W", "error", "-c", "import _quirevane"], capture_output=True,
                            text=True, env={**__import__("os").environ})
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""
