"""PdfEngine batch methods: argument shapes, empty lists, page sizes, hash
files and byte counts."""

import hashlib
import os

import pytest

import _quirevane as q

DOCS = ["<p>first</p>", "<p>second</p>"]
SMALL = "@page { size: 200pt 300pt }"


@pytest.fixture
def engine():
    return q.PdfEngine()


IN_MEMORY = [
    ("render_pdf_batch", lambda e, docs, h=None: e.render_pdf_batch(docs, "", h)),
    ("render_pdf_batch_parallel", lambda e, docs, h=None: e.render_pdf_batch_parallel(docs, "", h)),
    ("render_pdf_batch_with_css", lambda e, docs, h=None: e.render_pdf_batch_with_css([(d, "") for d in docs], h)),
]
TO_FILE = [
    ("render_pdf_batch_to_file", lambda e, docs, p, h=None: e.render_pdf_batch_to_file(docs, "", p, h)),
    ("render_pdf_batch_to_file_parallel", lambda e, docs, p, h=None: e.render_pdf_batch_to_file_parallel(docs, "", p, h)),
    (
        "render_pdf_batch_to_file_parallel_with_page_data",
        lambda e, docs, p, h=None: e.render_pdf_batch_to_file_parallel_with_page_data(docs, "", p, h)[0],
    ),
    (
        "render_pdf_batch_with_css_to_file",
        lambda e, docs, p, h=None: e.render_pdf_batch_with_css_to_file([(d, "") for d in docs], p, h),
    ),
]


@pytest.mark.parametrize("name, call", IN_MEMORY)
def test_in_memory_batches_hash_the_returned_bytes(engine, tmp_path, name, call):
    h = tmp_path / "h"
    pdf = call(engine, DOCS, str(h))
    assert pdf.startswith(b"%PDF") and pdf.rstrip().endswith(b"%%EOF")
    assert h.read_bytes() == hashlib.sha256(pdf).hexdigest().encode()
    # Tuples are sequences too; equal input gives equal bytes.
    assert call(engine, tuple(DOCS)) == pdf


@pytest.mark.parametrize("name, call", TO_FILE)
def test_file_batches_return_the_file_size_and_hash_the_file(engine, tmp_path, name, call):
    out = tmp_path / "out.pdf"
    h = tmp_path / "h"
    n = call(engine, DOCS, str(out), str(h))
    data = out.read_bytes()
    assert n == len(data) and data.startswith(b"%PDF")
    assert h.read_text() == hashlib.sha256(data).hexdigest()


def test_sequential_and_parallel_batches_agree(engine, tmp_path):
    docs = ["<p>document %d</p>" % i for i in range(12)]
    assert engine.render_pdf_batch(docs, "") == engine.render_pdf_batch_parallel(docs, "")
    engine.render_pdf_batch_to_file(docs, "", str(tmp_path / "a.pdf"))
    engine.render_pdf_batch_to_file_parallel(docs, "", str(tmp_path / "b.pdf"))
    assert (tmp_path / "a.pdf").read_bytes() == (tmp_path / "b.pdf").read_bytes()


def test_empty_lists(engine, tmp_path):
    for name, call in IN_MEMORY:
        with pytest.raises(ValueError, match="^no documents provided to merge$"):
            call(engine, [])
    # The streamed sequential batches write a PDF without pages.
    for method, args in [
        (engine.render_pdf_batch_to_file, ([], "")),
        (engine.render_pdf_batch_with_css_to_file, ([],)),
    ]:
        out = tmp_path / (method.__name__ + ".pdf")
        n = method(*args, str(out))
        assert n == out.stat().st_size and out.read_bytes().startswith(b"%PDF")
    for method in [engine.render_pdf_batch_to_file_parallel, engine.render_pdf_batch_to_file_parallel_with_page_data]:
        with pytest.raises(ValueError, match="^no documents provided to merge$"):
            method([], "", str(tmp_path / "p.pdf"), str(tmp_path / "h"))
    assert not (tmp_path / "h").exists()


def test_mixed_page_sizes(engine, tmp_path):
    jobs = [("<p>a</p>", ""), ("<p>b</p>", SMALL)]
    with pytest.raises(ValueError, match="^documents have inconsistent page sizes$"):
        engine.render_pdf_batch_with_css(jobs)
    with pytest.raises(ValueError, match="^io error: mixed page sizes are not supported in a single PDF stream$"):
        engine.render_pdf_batch_with_css_to_file(jobs, str(tmp_path / "x.pdf"), str(tmp_path / "h"))
    assert not (tmp_path / "h").exists()
    # One CSS for all documents: one page size.
    assert engine.render_pdf_batch(DOCS, SMALL).startswith(b"%PDF")


def test_page_data_entries_per_document(tmp_path):
    plain = q.PdfEngine()
    n, data = plain.render_pdf_batch_to_file_parallel_with_page_data(DOCS, "", str(tmp_path / "a.pdf"))
    assert data == [None, None]
    counted = q.PdfEngine(paginated_context={"n": "count"})
    docs = ["<p data-qv='n=1'>a</p>", "<p data-qv='n=1'>b</p><p data-qv='n=1'>c</p>"]
    n, data = counted.render_pdf_batch_to_file_parallel_with_page_data(docs, "", str(tmp_path / "b.pdf"))
    assert n == (tmp_path / "b.pdf").stat().st_size
    assert [d["totals"]["n"]["value"] for d in data] == [1, 2]


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda e: e.render_pdf_batch("<p>x</p>", ""), TypeError, "argument 'html_list': "),
        (lambda e: e.render_pdf_batch([1], ""), TypeError, "argument 'html_list': "),
        (lambda e: e.render_pdf_batch_parallel(5, ""), TypeError, "argument 'html_list': "),
        (lambda e: e.render_pdf_batch_with_css("ab"), TypeError, "argument 'jobs': "),
        (lambda e: e.render_pdf_batch_with_css([["<p>a</p>", ""]]), TypeError, "argument 'jobs': "),
        (lambda e: e.render_pdf_batch_with_css([("<p>a</p>", 1)]), TypeError, "argument 'jobs': "),
        (
            lambda e: e.render_pdf_batch_with_css([("a", "b", "c")]),
            ValueError,
            "expected tuple of length 2, but got tuple of length 3",
        ),
        (lambda e: e.render_pdf_batch(["a"], "", 7), TypeError, "argument 'deterministic_hash': "),
    ],
)
def test_argument_errors(engine, call, error, message):
    with pytest.raises(error) as info:
        call(engine)
    assert type(info.value) is error and str(info.value).startswith(message)


def test_unwritable_path_writes_no_hash(engine, tmp_path):
    with pytest.raises(ValueError, match="^io error: "):
        engine.render_pdf_batch_to_file(DOCS, "", str(tmp_path / "no" / "x.pdf"), str(tmp_path / "h"))
    assert os.listdir(tmp_path) == []
